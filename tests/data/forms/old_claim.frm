// A sample form of our own in the 3.0.0 language: the old default font (14 points
// bold) and the old sizes and paddings.
version = "3.0.0";
claim = new page
{
     head = new label { value = "Claim"; }
     who = new field { }
     box1 = new box { size = ["10", "2"]; }
     tick = new check { }
}
second = new page
{
     only = new button { value = "Go"; }
}
