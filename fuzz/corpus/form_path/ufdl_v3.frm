version = "3.0.0";
page1 = new page { f = new field { value = "line one\nline two"; } }
