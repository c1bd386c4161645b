// The shared records of the module, at the bottom.
