// options.frm under the rules of forms before 3.2 (the same items, version 3.0.0), for
// the object dumps.
version = "3.0.0";
bgcolor = ["250", "250", "235"];
fontinfo = ["Times", "11", "italic"];
boundingbox = ["3", "4", "5", "6"];
bordercolor = ["10", "20", "30"];

p1 = new page
{
     label = "Options";
     fontcolor = ["40", "0", "0"];
     tools = new toolbar { bgcolor = ["210", "210", "210"]; }
     logo = new label { value = "Tools"; itemlocation = [["within", "tools"]]; labelbgcolor = "light blue"; }
     find = new button { value = "Find"; itemlocation = [["within", "tools"], ["after", "logo"]]; type = "link"; url = ["http://127.0.0.1/a", "", "http://127.0.0.1/b"]; }
     heading = new label
     {
          value = "A heading\r\nover two lines\nand a third";
          fontinfo = ["Courier", "14", "bold", "underline"];
          fontcolor = "dark green";
          bgcolor = "transparent";
          justify = "center";
          borderwidth = "2";
     }
     small = new label { value = "tiny text"; fontinfo = ["Arial", "4"]; printfontcolor = ["0", "0", "0"]; printbgcolor = "white"; }
     labelled = new field { label = "Printed"; value = "p"; printlabelbgcolor = "yellow"; printlabelfontcolor = ["9", "9", "9"]; }
     pic = new data { mimetype = "image/bmp"; mimedata = "Qk1GAAAAAAAAADYAAAAoAAAAAgAAAAIAAAABABgAAAAAABAAAAATCwAAEwsAAAAAAAAAAAAAAAD/AP8AAAD/AAD///8AAA=="; }
     broken = new data { mimetype = "image/bmp"; mimedata = "x"; }
     shown = new label { image = "pic"; }
     press = new button { image = "pic"; size = ["9", "1"]; value = "not shown"; }
     missing = new label { image = "broken"; }
     help1 = new help { value = "Help for the name field."; }
     help2 = new help { value = "Hidden help"; active = "off"; }
     name = new field
     {
          label = "Name";
          labelfontinfo = ["Helvetica", "9", "bold"];
          labelfontcolor = "blue";
          labelbgcolor = ["255", "255", "200"];
          labelborderwidth = "1";
          labelbordercolor = "red";
          value = "Ada Lovelace";
          help = "help1";
          size = ["25", "1"];
          format = ["string", "mandatory"];
          editstate = "readonly";
     }
     note = new field
     {
          label = "Note";
          value = "right\nside";
          help = "help2";
          justify = "right";
          scrollhoriz = "always";
          scrollvert = "always";
          size = ["20", "3"];
          itemlocation = [["after", "name"], ["offset", "5", "-3"]];
     }
     wrap = new field { value = "words that wrap"; scrollhoriz = "wordwrap"; scrollvert = "fixed"; editstate = "writeonly"; columnwidth = "12"; visiblerows = "2"; }
     wide = new field { value = ""; size = ["5"]; label = "A label far wider than its field"; justify = "left"; scrollhoriz = "never"; }
     bad = new field { value = "abc"; format = ["integer"]; }
     empty = new field { value = ""; format = ["integer", "mandatory"]; }
     hidden = new field { value = "x"; visible = "off"; active = "off"; }
     twice = new field { value = "first"; value = "second"; bgcolor = "red"; bgcolor = "green"; size = ["3", "1"]; size = ["9", "9"]; }
     check1 = new check { label = "Agree"; value = "on"; bgcolor = "yellow"; labelfontcolor = ["0", "128", "0"]; }
     check2 = new check { label = "Inactive"; value = "off"; active = "off"; size = ["2", "2"]; }
     r1 = new radio { label = "One"; group = "g1"; value = "on"; itemlocation = [["below", "check2"], ["alignl2l", "check1"]]; }
     r2 = new radio { label = "Two"; group = "g1"; value = "off"; itemlocation = [["after", "r1"]]; }
     pick = new popup { label = "Pick"; group = "colours"; value = "c2"; size = ["12", "1"]; justify = "left"; }
     c1 = new cell { group = "colours"; value = "Red"; label = "Red colour"; }
     c2 = new cell { group = "colours"; value = "Green"; type = "select"; fontcolor = "green"; }
     c3 = new cell { group = "colours"; value = ""; active = "off"; }
     c4 = new cell { group = "links"; value = "Link"; type = "link"; url = ["http://127.0.0.1/c"]; }
     combo = new combobox { label = "Combo"; group = "colours"; value = "Green"; }
     combo2 = new combobox { group = "links"; value = "typed"; size = ["8", "1"]; fontinfo = ["Times", "16"]; }
     list1 = new list { label = "List"; group = "colours"; size = ["4", "1"]; borderwidth = "3"; }
     list2 = new list { group = "links"; itemlocation = [["after", "list1"], ["extent", "30", "20"]]; }
     list3 = new list { group = "nothing"; }
     between = new box { size = ["2", "2"]; itemlocation = [["alignhorizbetween", "list1", "list2"], ["alignvertbetween", "list1", "list2"]]; }
     stretch = new box { size = ["5", "1"]; itemlocation = [["below", "list1"], ["expandr2r", "list2"], ["expandb2b", "list2"]]; bgcolor = ["0", "0", "64"]; bordercolor = "white"; }
     place = new box { itemlocation = [["absolute", "400", "20"], ["extent", "50"]]; }
     above = new label { value = "above"; itemlocation = [["above", "place"], ["alignc2c", "place"]]; }
     before = new label { value = "before"; itemlocation = [["before", "place"], ["aligntoc", "place"], ["nonsense", "place"], ["after", "nobody"]]; }
     thick = new line { size = ["0", "5"]; thickness = "6"; fontcolor = "blue"; }
     thin = new line { size = ["10"]; thickness = "x"; }
     gap = new spacer { label = "spaced"; }
     pad = new tablet { size = ["10", "3"]; }
     go = new button { value = "Go"; type = "submit"; url = ["http://127.0.0.1/go"]; transmitformat = "application/x-www-form-urlencoded"; delay = ["repeat", "5"]; }
     off = new button { value = "Off"; active = "off"; size = ["6", "1"]; }
     done = new action { type = "done"; delay = ["once", "3"]; }
     show = new action { type = "display"; url = ["http://127.0.0.1/d"]; }
     save = new action { type = "save"; }
     plain = new action { }
}

p2 = new page
{
     bgcolor = ["200", "255", "200"];
     fontinfo = ["Helvetica", "10"];
     title = new label { value = "Second page"; fontinfo = ["Palatino", "20", "bold", "italic"]; }
     name2 = new field { label = "Again"; value = "page two"; size = ["10", "1"]; labelfontinfo = ["Courier", "8"]; }
     choice = new popup { group = "colours"; label = "From page one"; }
     c9 = new cell { group = "colours"; value = "Own cell"; }
     sym = new label { value = "abc"; fontinfo = ["Symbol", "12"]; }
}
