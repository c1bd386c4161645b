// Items of every kind that gets navigation or state options, on pages of their own and
// on the form's global page, with formats whose checks reformat the values and a state
// the form computes itself.
version = "4.0.0";
bgcolor = ["255", "255", "240"];
first = new page
{
     label = "First page";
     go = new action
     {
          type = "refresh";
          delay = ["repeat", "60"];
     }
     bar = new toolbar
     {
          bgcolor = ["200", "200", "200"];
     }
     home = new button
     {
          value = "Home";
     }
     title = new label
     {
          value = "Orders";
     }
     amount = new field
     {
          label = "Amount";
          value = "1250.00";
          format = ["dollar", "optional"];
     }
     name = new field
     {
          label = "Name";
          value = "  J\xC3\xBCrgen M\xC3\xBCller ";
          format = ["string", "optional"];
     }
     total = new field
     {
          value<"1250.00"> = amount.value +. "0";
          format = ["dollar"];
     }
     agree = new check
     {
          label = "I agree";
          value = "on";
     }
     pick = new popup
     {
          label = "Colour";
          group = "colours";
          value = "red";
     }
     red = new cell
     {
          value = "Red";
          group = "colours";
     }
     blue = new cell
     {
          value = "Blue";
          group = "colours";
     }
     size = new list
     {
          group = "colours";
     }
     kind = new combobox
     {
          group = "colours";
          value = "Blue";
     }
     yes = new radio
     {
          group = "answer";
          value = "on";
     }
     no = new radio
     {
          group = "answer";
     }
     pad = new tablet
     {
          size = ["10", "10"];
     }
     rule = new line
     {
          size = ["40", "0"];
     }
     watched = new button
     {
          value = "Watched";
          focused<"on"> = amount.value == "" ? "off" : "on";
     }
}
second = new page
{
     only = new field
     {
          value = "alone";
     }
}
third = new page
{
     a = new field
     {
          value = "1";
     }
     b = new button
     {
          value = "2";
     }
     c = new label
     {
          value = "3";
     }
}
