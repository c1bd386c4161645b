version = "4.0.0";
P1 = new page {
  A = new field { size = [ae = "1", "2"]; }
}
