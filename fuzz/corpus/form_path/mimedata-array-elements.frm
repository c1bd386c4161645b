version = "4.0.0";
P1 = new page {
  D = new data { mimedata = ["i.teger", "range", "1"]; }
}
