// The layout benchmark's form, two pages of its 50 (the second with another font,
// colour and groups), for the object dumps.
version = "4.0.1";
bgcolor = ["255", "255", "240"];
P0 = new page
{
     I0 = new label { value = "Heading I0 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I1 = new field { label = "Field I1"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I2 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I1"]]; bgcolor = "light yellow"; }
     I3 = new button { value = "Press I3"; itemlocation = [["below", "I2"], ["offset", "10", "0"]]; }
     I4 = new check { label = "Check I4"; value = "on"; }
     cI5a = new cell { group = "gI5"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI5b = new cell { group = "gI5"; value = "Second"; }
     I5 = new list { group = "gI5"; size = ["10", "2"]; }
     I6 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I5"], ["expandr2r", "I2"]]; }
     I7 = new line { size = ["40", "0"]; thickness = "2"; }
     I8 = new label { value = "Heading I8 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I9 = new field { label = "Field I9"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I10 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I9"]]; bgcolor = "light yellow"; }
     I11 = new button { value = "Press I11"; itemlocation = [["below", "I10"], ["offset", "10", "0"]]; }
     I12 = new check { label = "Check I12"; value = "on"; }
     cI13a = new cell { group = "gI13"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI13b = new cell { group = "gI13"; value = "Second"; }
     I13 = new list { group = "gI13"; size = ["10", "2"]; }
     I14 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I13"], ["expandr2r", "I10"]]; }
     I15 = new line { size = ["40", "0"]; thickness = "2"; }
     I16 = new label { value = "Heading I16 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I17 = new field { label = "Field I17"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I18 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I17"]]; bgcolor = "light yellow"; }
     I19 = new button { value = "Press I19"; itemlocation = [["below", "I18"], ["offset", "10", "0"]]; }
     I20 = new check { label = "Check I20"; value = "on"; }
     cI21a = new cell { group = "gI21"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI21b = new cell { group = "gI21"; value = "Second"; }
     I21 = new list { group = "gI21"; size = ["10", "2"]; }
     I22 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I21"], ["expandr2r", "I18"]]; }
     I23 = new line { size = ["40", "0"]; thickness = "2"; }
     I24 = new label { value = "Heading I24 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I25 = new field { label = "Field I25"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I26 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I25"]]; bgcolor = "light yellow"; }
     I27 = new button { value = "Press I27"; itemlocation = [["below", "I26"], ["offset", "10", "0"]]; }
     I28 = new check { label = "Check I28"; value = "on"; }
     cI29a = new cell { group = "gI29"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI29b = new cell { group = "gI29"; value = "Second"; }
     I29 = new list { group = "gI29"; size = ["10", "2"]; }
     I30 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I29"], ["expandr2r", "I26"]]; }
     I31 = new line { size = ["40", "0"]; thickness = "2"; }
     I32 = new label { value = "Heading I32 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I33 = new field { label = "Field I33"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I34 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I33"]]; bgcolor = "light yellow"; }
     I35 = new button { value = "Press I35"; itemlocation = [["below", "I34"], ["offset", "10", "0"]]; }
     I36 = new check { label = "Check I36"; value = "on"; }
     cI37a = new cell { group = "gI37"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI37b = new cell { group = "gI37"; value = "Second"; }
     I37 = new list { group = "gI37"; size = ["10", "2"]; }
     I38 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I37"], ["expandr2r", "I34"]]; }
     I39 = new line { size = ["40", "0"]; thickness = "2"; }
     I40 = new label { value = "Heading I40 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I41 = new field { label = "Field I41"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I42 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I41"]]; bgcolor = "light yellow"; }
     I43 = new button { value = "Press I43"; itemlocation = [["below", "I42"], ["offset", "10", "0"]]; }
     I44 = new check { label = "Check I44"; value = "on"; }
     cI45a = new cell { group = "gI45"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI45b = new cell { group = "gI45"; value = "Second"; }
     I45 = new list { group = "gI45"; size = ["10", "2"]; }
     I46 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I45"], ["expandr2r", "I42"]]; }
     I47 = new line { size = ["40", "0"]; thickness = "2"; }
     I48 = new label { value = "Heading I48 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I49 = new field { label = "Field I49"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I50 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I49"]]; bgcolor = "light yellow"; }
     I51 = new button { value = "Press I51"; itemlocation = [["below", "I50"], ["offset", "10", "0"]]; }
     I52 = new check { label = "Check I52"; value = "on"; }
     cI53a = new cell { group = "gI53"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI53b = new cell { group = "gI53"; value = "Second"; }
     I53 = new list { group = "gI53"; size = ["10", "2"]; }
     I54 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I53"], ["expandr2r", "I50"]]; }
     I55 = new line { size = ["40", "0"]; thickness = "2"; }
     I56 = new label { value = "Heading I56 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I57 = new field { label = "Field I57"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I58 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I57"]]; bgcolor = "light yellow"; }
     I59 = new button { value = "Press I59"; itemlocation = [["below", "I58"], ["offset", "10", "0"]]; }
     I60 = new check { label = "Check I60"; value = "on"; }
     cI61a = new cell { group = "gI61"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI61b = new cell { group = "gI61"; value = "Second"; }
     I61 = new list { group = "gI61"; size = ["10", "2"]; }
     I62 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I61"], ["expandr2r", "I58"]]; }
     I63 = new line { size = ["40", "0"]; thickness = "2"; }
     I64 = new label { value = "Heading I64 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I65 = new field { label = "Field I65"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I66 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I65"]]; bgcolor = "light yellow"; }
     I67 = new button { value = "Press I67"; itemlocation = [["below", "I66"], ["offset", "10", "0"]]; }
     I68 = new check { label = "Check I68"; value = "on"; }
     cI69a = new cell { group = "gI69"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI69b = new cell { group = "gI69"; value = "Second"; }
     I69 = new list { group = "gI69"; size = ["10", "2"]; }
     I70 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I69"], ["expandr2r", "I66"]]; }
     I71 = new line { size = ["40", "0"]; thickness = "2"; }
     I72 = new label { value = "Heading I72 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I73 = new field { label = "Field I73"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I74 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I73"]]; bgcolor = "light yellow"; }
     I75 = new button { value = "Press I75"; itemlocation = [["below", "I74"], ["offset", "10", "0"]]; }
     I76 = new check { label = "Check I76"; value = "on"; }
     cI77a = new cell { group = "gI77"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI77b = new cell { group = "gI77"; value = "Second"; }
     I77 = new list { group = "gI77"; size = ["10", "2"]; }
     I78 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I77"], ["expandr2r", "I74"]]; }
     I79 = new line { size = ["40", "0"]; thickness = "2"; }
     I80 = new label { value = "Heading I80 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I81 = new field { label = "Field I81"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I82 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I81"]]; bgcolor = "light yellow"; }
     I83 = new button { value = "Press I83"; itemlocation = [["below", "I82"], ["offset", "10", "0"]]; }
     I84 = new check { label = "Check I84"; value = "on"; }
     cI85a = new cell { group = "gI85"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI85b = new cell { group = "gI85"; value = "Second"; }
     I85 = new list { group = "gI85"; size = ["10", "2"]; }
     I86 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I85"], ["expandr2r", "I82"]]; }
     I87 = new line { size = ["40", "0"]; thickness = "2"; }
     I88 = new label { value = "Heading I88 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I89 = new field { label = "Field I89"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I90 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I89"]]; bgcolor = "light yellow"; }
     I91 = new button { value = "Press I91"; itemlocation = [["below", "I90"], ["offset", "10", "0"]]; }
     I92 = new check { label = "Check I92"; value = "on"; }
     cI93a = new cell { group = "gI93"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI93b = new cell { group = "gI93"; value = "Second"; }
     I93 = new list { group = "gI93"; size = ["10", "2"]; }
     I94 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I93"], ["expandr2r", "I90"]]; }
     I95 = new line { size = ["40", "0"]; thickness = "2"; }
     I96 = new label { value = "Heading I96 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Helvetica", "12", "bold"]; }
     I97 = new field { label = "Field I97"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I98 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I97"]]; bgcolor = "light yellow"; }
     I99 = new button { value = "Press I99"; itemlocation = [["below", "I98"], ["offset", "10", "0"]]; }
}
P1 = new page
{
     I0 = new label { value = "Heading I0 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I1 = new field { label = "Field I1"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I2 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I1"]]; bgcolor = "light blue"; }
     I3 = new button { value = "Press I3"; itemlocation = [["below", "I2"], ["offset", "10", "0"]]; }
     I4 = new check { label = "Check I4"; value = "on"; }
     cI5a = new cell { group = "hI5"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI5b = new cell { group = "hI5"; value = "Second"; }
     I5 = new list { group = "hI5"; size = ["10", "2"]; }
     I6 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I5"], ["expandr2r", "I2"]]; }
     I7 = new line { size = ["40", "0"]; thickness = "2"; }
     I8 = new label { value = "Heading I8 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I9 = new field { label = "Field I9"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I10 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I9"]]; bgcolor = "light blue"; }
     I11 = new button { value = "Press I11"; itemlocation = [["below", "I10"], ["offset", "10", "0"]]; }
     I12 = new check { label = "Check I12"; value = "on"; }
     cI13a = new cell { group = "hI13"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI13b = new cell { group = "hI13"; value = "Second"; }
     I13 = new list { group = "hI13"; size = ["10", "2"]; }
     I14 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I13"], ["expandr2r", "I10"]]; }
     I15 = new line { size = ["40", "0"]; thickness = "2"; }
     I16 = new label { value = "Heading I16 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I17 = new field { label = "Field I17"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I18 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I17"]]; bgcolor = "light blue"; }
     I19 = new button { value = "Press I19"; itemlocation = [["below", "I18"], ["offset", "10", "0"]]; }
     I20 = new check { label = "Check I20"; value = "on"; }
     cI21a = new cell { group = "hI21"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI21b = new cell { group = "hI21"; value = "Second"; }
     I21 = new list { group = "hI21"; size = ["10", "2"]; }
     I22 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I21"], ["expandr2r", "I18"]]; }
     I23 = new line { size = ["40", "0"]; thickness = "2"; }
     I24 = new label { value = "Heading I24 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I25 = new field { label = "Field I25"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I26 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I25"]]; bgcolor = "light blue"; }
     I27 = new button { value = "Press I27"; itemlocation = [["below", "I26"], ["offset", "10", "0"]]; }
     I28 = new check { label = "Check I28"; value = "on"; }
     cI29a = new cell { group = "hI29"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI29b = new cell { group = "hI29"; value = "Second"; }
     I29 = new list { group = "hI29"; size = ["10", "2"]; }
     I30 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I29"], ["expandr2r", "I26"]]; }
     I31 = new line { size = ["40", "0"]; thickness = "2"; }
     I32 = new label { value = "Heading I32 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I33 = new field { label = "Field I33"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I34 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I33"]]; bgcolor = "light blue"; }
     I35 = new button { value = "Press I35"; itemlocation = [["below", "I34"], ["offset", "10", "0"]]; }
     I36 = new check { label = "Check I36"; value = "on"; }
     cI37a = new cell { group = "hI37"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI37b = new cell { group = "hI37"; value = "Second"; }
     I37 = new list { group = "hI37"; size = ["10", "2"]; }
     I38 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I37"], ["expandr2r", "I34"]]; }
     I39 = new line { size = ["40", "0"]; thickness = "2"; }
     I40 = new label { value = "Heading I40 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I41 = new field { label = "Field I41"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I42 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I41"]]; bgcolor = "light blue"; }
     I43 = new button { value = "Press I43"; itemlocation = [["below", "I42"], ["offset", "10", "0"]]; }
     I44 = new check { label = "Check I44"; value = "on"; }
     cI45a = new cell { group = "hI45"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI45b = new cell { group = "hI45"; value = "Second"; }
     I45 = new list { group = "hI45"; size = ["10", "2"]; }
     I46 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I45"], ["expandr2r", "I42"]]; }
     I47 = new line { size = ["40", "0"]; thickness = "2"; }
     I48 = new label { value = "Heading I48 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I49 = new field { label = "Field I49"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I50 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I49"]]; bgcolor = "light blue"; }
     I51 = new button { value = "Press I51"; itemlocation = [["below", "I50"], ["offset", "10", "0"]]; }
     I52 = new check { label = "Check I52"; value = "on"; }
     cI53a = new cell { group = "hI53"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI53b = new cell { group = "hI53"; value = "Second"; }
     I53 = new list { group = "hI53"; size = ["10", "2"]; }
     I54 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I53"], ["expandr2r", "I50"]]; }
     I55 = new line { size = ["40", "0"]; thickness = "2"; }
     I56 = new label { value = "Heading I56 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I57 = new field { label = "Field I57"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I58 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I57"]]; bgcolor = "light blue"; }
     I59 = new button { value = "Press I59"; itemlocation = [["below", "I58"], ["offset", "10", "0"]]; }
     I60 = new check { label = "Check I60"; value = "on"; }
     cI61a = new cell { group = "hI61"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI61b = new cell { group = "hI61"; value = "Second"; }
     I61 = new list { group = "hI61"; size = ["10", "2"]; }
     I62 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I61"], ["expandr2r", "I58"]]; }
     I63 = new line { size = ["40", "0"]; thickness = "2"; }
     I64 = new label { value = "Heading I64 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I65 = new field { label = "Field I65"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I66 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I65"]]; bgcolor = "light blue"; }
     I67 = new button { value = "Press I67"; itemlocation = [["below", "I66"], ["offset", "10", "0"]]; }
     I68 = new check { label = "Check I68"; value = "on"; }
     cI69a = new cell { group = "hI69"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI69b = new cell { group = "hI69"; value = "Second"; }
     I69 = new list { group = "hI69"; size = ["10", "2"]; }
     I70 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I69"], ["expandr2r", "I66"]]; }
     I71 = new line { size = ["40", "0"]; thickness = "2"; }
     I72 = new label { value = "Heading I72 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I73 = new field { label = "Field I73"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I74 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I73"]]; bgcolor = "light blue"; }
     I75 = new button { value = "Press I75"; itemlocation = [["below", "I74"], ["offset", "10", "0"]]; }
     I76 = new check { label = "Check I76"; value = "on"; }
     cI77a = new cell { group = "hI77"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI77b = new cell { group = "hI77"; value = "Second"; }
     I77 = new list { group = "hI77"; size = ["10", "2"]; }
     I78 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I77"], ["expandr2r", "I74"]]; }
     I79 = new line { size = ["40", "0"]; thickness = "2"; }
     I80 = new label { value = "Heading I80 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I81 = new field { label = "Field I81"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I82 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I81"]]; bgcolor = "light blue"; }
     I83 = new button { value = "Press I83"; itemlocation = [["below", "I82"], ["offset", "10", "0"]]; }
     I84 = new check { label = "Check I84"; value = "on"; }
     cI85a = new cell { group = "hI85"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI85b = new cell { group = "hI85"; value = "Second"; }
     I85 = new list { group = "hI85"; size = ["10", "2"]; }
     I86 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I85"], ["expandr2r", "I82"]]; }
     I87 = new line { size = ["40", "0"]; thickness = "2"; }
     I88 = new label { value = "Heading I88 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I89 = new field { label = "Field I89"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I90 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I89"]]; bgcolor = "light blue"; }
     I91 = new button { value = "Press I91"; itemlocation = [["below", "I90"], ["offset", "10", "0"]]; }
     I92 = new check { label = "Check I92"; value = "on"; }
     cI93a = new cell { group = "hI93"; value = "First choice vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; }
     cI93b = new cell { group = "hI93"; value = "Second"; }
     I93 = new list { group = "hI93"; size = ["10", "2"]; }
     I94 = new box { size = ["30", "2"]; itemlocation = [["alignl2l", "I93"], ["expandr2r", "I90"]]; }
     I95 = new line { size = ["40", "0"]; thickness = "2"; }
     I96 = new label { value = "Heading I96 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; fontinfo = ["Times", "14", "bold"]; }
     I97 = new field { label = "Field I97"; value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; size = ["20", "1"]; }
     I98 = new field { value = "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"; itemlocation = [["after", "I97"]]; bgcolor = "light blue"; }
     I99 = new button { value = "Press I99"; itemlocation = [["below", "I98"], ["offset", "10", "0"]]; }
}
