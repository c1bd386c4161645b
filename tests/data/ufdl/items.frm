// A form of every item type, written for the UFDL round-trip tests.
version = "4.0.0";
bgcolor = ["240", "240", "255"];
formid = ["Travel claim", "TC-7", "2026"]; // on the same line

/* A page comment
   over two lines */
claim = new page
{
     label = "Claim";
     toolbar1 = new toolbar { bgcolor = ["200", "200", "200"]; }
     title = new label
     {
          value = "Travel expense claim";
          fontinfo = ["Helvetica", "14", "bold", "underline"];
     }
     box1 = new box { size = ["40", "12"]; }
     line1 = new line { size = ["40", "0"]; thickness = "2"; }
     spacer1 = new spacer { size = ["1", "2"]; }
     help1 = new help { value = "Enter the amounts in your own currency."; }
     name = new field
     {
          label = "Name";
          value = "Zoë Ångström"; // UTF-8 text
          format = ["string", "mandatory"];
          help = "help1";
     }
     city = new field { value = "S\xE3o Paulo"; } // an older form's Latin-1 escape
     note = new field { value = "東京 → 北京, 10 €"; }
     amount = new field { value = "12.50"; format = ["dollar", "comma_delimit"]; }
     rate = new field { value = "2"; }
     total = new field
     {
          value = amount.value * rate.value;
          format = ["dollar"];
     }
     choice = new check { value = "on"; }
     yes = new radio { group = "answer"; value = "off"; }
     no = new radio { group = "answer"; value = "on"; }
     colours = new list { group = "colour"; label = "Colour"; }
     red = new cell { group = "colour"; value = "Red"; }
     blue = new cell { group = "colour"; value = "Blue"; }
     pick = new popup { group = "colour"; label = "Pick one"; }
     combo = new combobox { group = "colour"; value = "Red"; }
     send = new button
     {
          type = "done";
          url = ["http://127.0.0.1/submit"];
          transmitformat = "application/zyr_form";
     }
     act = new action { type = "refresh"; delay = ["once", "10"]; }
     sig = new signature { signer = "nobody"; }
     sign = new button { type = "signature"; signature = "sig"; }
     pad = new tablet { size = ["20", "5"]; }
     stash = new data { filename = "a.txt"; mimetype = "text/plain"; mimedata = "SGVsbG8sIHdvcmxkIQ=="; }
     report1 = new report { value = "none"; }
     inc = new include { value = "none"; }
}
