// A sample order form of our own: a toolbar, labels, fields, buttons, a line and a
// check, placed by default and by itemlocation.
version = "4.0.1";
bgcolor = ["255", "255", "240"];
order = new page
{
     label = "Order form";
     bar = new toolbar { bgcolor = ["200", "200", "200"]; }
     home = new button { value = "Home"; itemlocation = [["within", "bar"]]; }
     title = new label { value = "Order"; fontinfo = ["Helvetica", "12", "bold"]; }
     name = new field { label = "Name"; size = ["20", "1"]; }
     qty = new field { label = "Qty"; size = ["4", "1"]; itemlocation = [["after", "name"]]; }
     note = new field { size = ["30", "3"]; scrollvert = "always"; itemlocation = [["below", "name"]]; }
     ok = new button { value = "OK"; itemlocation = [["below", "note"], ["offset", "10", "0"]]; }
     cancel = new button { value = "Cancel"; itemlocation = [["after", "ok"]]; }
     rule = new line { size = ["40", "0"]; thickness = "2"; itemlocation = [["absolute", "0", "200"]]; }
     agree = new check { label = "I agree"; }
}
