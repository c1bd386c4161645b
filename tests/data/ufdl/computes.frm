// Computes of every shape, arrays with named and tagged elements, and comments of both kinds.
version = "4.1.0";
saveformat = "application/zyr_form";
#include "common.frm"

calc = new page
{
     a = new field { value = "8"; }
     b = new field { value = "2"; }
     c = new field { value<"6"> = a.value - b.value - "0"; }
     d = new field { value<"256"> = "2" ^ "3" ^ "1"; }
     e = new field { value<""> = a.value < b.value ? "yes" : "no"; }
     f = new field { value<"-1"> = - a.value ^ "0"; }
     g = new field { value<"10"> = ((a.value + b.value)); }
     h = new field { value<"y"> = !(a.value == b.value) && a.value != "" || b.value >= "1" ? "y" : "n"; }
     i = new field { value<"8 2"> = a.value +. " " +. b.value; }
     j = new field { value<"0"> = a.value % b.value; }
     k = new field { value = calc.a.value->b; }
     l = new field { value<"4"> = strlen("a \"quoted\"\tword"); }
     m = new field { value<"1"> = system.toggle(a.value, "8", "2"); }
     n = new field { value = math.abs(); }
     o = new field
     {
          /* before the first statement */
          format = ["integer", range = ["1", "10"], message<"too big"> = "too " +. "big"];
          value = "5"; /* after, same line */
          // after, next line
     }
     p = new field { value = [<"3"> = a.value, "plain", name = "x", [ "1", ["2", "3"] ]]; }
}
// the end of the form
