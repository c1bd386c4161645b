// Our own sample form with an item of every type the viewer shows, for the item
// controls' screenshot test: each control must stand where the page layout puts it.
version = "4.0.1";
bgcolor = ["230", "230", "240"];

p1 = new page
{
     label = "Every item";
     title = new label
     {
          value = "Every kind of item";
          fontinfo = ["Helvetica", "12", "bold"];
     }
     help1 = new help { value = "Your name as on your passport."; }
     name = new field
     {
          label = "Name";
          value = "Ada";
          help = "help1";
          size = ["30", "1"];
     }
     phone = new field
     {
          label = "Telephone";
          value = "(555) 123-4567";
          format = ["string", template = "(###) ###-####"];
          size = ["20", "1"];
     }
     notes = new field
     {
          label = "Notes";
          value = "First line\nSecond line";
          size = ["30", "3"];
          scrollvert = "always";
     }
     agree = new check { label = "Agree"; value = "on"; }
     off = new check { label = "Disabled"; value = "off"; active = "off"; }
     yes = new radio { label = "Yes"; group = "answer"; value = "on"; }
     no = new radio { label = "No"; group = "answer"; value = "off"; }
     colour = new popup { label = "Colour"; group = "colours"; value = "red"; size = ["15", "1"]; }
     fruit = new combobox { label = "Fruit"; group = "fruits"; value = "pear"; size = ["15", "1"]; }
     size = new list { label = "Size"; group = "sizes"; value = "m"; size = ["15", "3"]; }
     red = new cell { group = "colours"; value = "Red"; }
     blue = new cell { group = "colours"; value = "Blue"; }
     pear = new cell { group = "fruits"; value = "Pear"; }
     plum = new cell { group = "fruits"; value = "Plum"; }
     s = new cell { group = "sizes"; value = "Small"; }
     m = new cell { group = "sizes"; value = "Medium"; }
     l = new cell { group = "sizes"; value = "Large"; }
     rule = new line { size = ["40", "0"]; thickness = "2"; }
     gap = new spacer { size = ["1", "1"]; }
     frame = new box { size = ["20", "2"]; bgcolor = ["200", "220", "255"]; }
     sign = new tablet { size = ["20", "4"]; fontcolor = ["0", "0", "255"]; }
     send = new button
     {
          value = "Send";
          type = "select";
          size = ["10", "1"];
     }
     tick = new action { type = "select"; delay = ["once", "0"]; }
}
