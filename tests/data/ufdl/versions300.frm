version = "3.0.0";
p1 = new page
{
     f1 = new field { value = a + b; }
     f2 = new field { value = [x = y, "2"]; }
     long = new field { value = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat."; }
     nospace = new field { value = "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\t\x01\x7F\xC3\xA9\xE9end"; }
     empty = new field { value = ""; }
}
