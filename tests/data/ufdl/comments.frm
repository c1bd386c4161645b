// A form with comments in every place the reader keeps them, for the round trips.
/* and a block comment before the version */
version = "4.1.0";
title = "Comments everywhere"; // the title's own
/* and the title's too */

// after the title

formid = [ /* the first element's own */
          "A-1", // the second element's own
          "B-2",

          // after the third element
          ["C-3", /* the nested element's own */ "D-4"]]; // the array's own

// after the array

P1 = new page
{ // the page's own
     label = "Page one"; // a page option's own

     /* after the page option */

     F1 = new field
     {
          /* the item's own */
          value = "1";

          // after the value
          // and another

     }

     // after the item

     F3 = new field
     {
          value<"11"> = F1.value +. "1"; // the computed value's own

          // after the computed value

     }
}

// after the page

P2 = new page
{
     B1 = new button { // the button's own
          value = "Go";
     } // after the button
} // after the last page
