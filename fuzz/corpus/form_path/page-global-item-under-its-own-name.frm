version = "4.0.0";
P1 = new page {
  G = new global { value = "1"; }
  A = new field { value = "2"; }
}
