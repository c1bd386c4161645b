version = "4.0.0";
title = "Orders";
P1 = new page {
  label = "First";
  A = new field { value = "2"; fOrmat = ["integer", "range", "1", "99"]; }
  B = new field { value = "3"; size = ["10", "1"]; }
 rbum = new field { value = A.value + B.value; }
  D = new data { mimedata = "SGVsˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆˆOOOOOOOOOOÿÿÿÿÿÿe\nliˆˆˆˆbG8="; }
}
