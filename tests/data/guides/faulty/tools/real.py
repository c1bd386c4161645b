print("real")
