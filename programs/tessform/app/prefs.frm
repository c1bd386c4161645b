// The viewer's preferences form, built into the program.  The program reads the
// values of the items below (on any page but the first, so that an upgrade carries
// them over); the submission program reads the mail, browser and off-line settings.
// prefs_version names the form's release: a newer program replaces an older form.
// Every page leads to every page of settings and saves the form.
version = "4.0.1";
bgcolor = ["235", "235", "235"];
absoluteconvert = "off";
ignoresaveformat = "off";
INTRO = new page
{
     label = "Preferences";
     prefs_version = "4.1.5.1";
     HEADING = new label { value = "Viewer preferences"; fontinfo = ["Helvetica", "14", "bold"]; }
     TEXT = new label { value = "Change the settings on the pages below (each page leads to the others), then save this form.\nThey take effect when the viewer reads them again."; size = ["60", "2"]; }
     I_TO_PRINTING = new button { value = "Printing"; type = "pagedone"; url = ["#PRINTING.global"]; }
     I_TO_GENERAL = new button { value = "General"; type = "pagedone"; url = ["#GENERAL.global"]; }
     I_TO_NETWORK = new button { value = "Mail and network"; type = "pagedone"; url = ["#NETWORK.global"]; }
     I_SAVE = new button { value = "Save and close"; type = "save"; }
}
PRINTING = new page
{
     label = "Printing";
     P_HEADING = new label { value = "Printing"; fontinfo = ["Helvetica", "12", "bold"]; }
     FIT_PAGE_RADIO = new radio { group = "FIT"; label = "Fit each page on one sheet"; value = "on"; }
     TILE_ONE_RADIO = new radio { group = "FIT"; label = "Tile pages, one sheet across"; value = "off"; }
     TILE_ALL_RADIO = new radio { group = "FIT"; label = "Tile pages over as many sheets as needed"; value = "off"; }
     R2C_CHECK = new check { label = "Print radio buttons as check boxes"; value = "off"; }
     RADIOEMPTY_CHECK = new check { label = "Show radio buttons empty"; value = "off"; }
     NO_SCROLL_CHECK = new check { label = "Print fields without scroll bars"; value = "off"; }
     SINGLE_FIELD_LINE_CHECK = new check { label = "Print one-line fields as a line"; value = "off"; }
     PRINT_FORM_BORDER_CHECK = new check { label = "Print the form's border"; value = "on"; }
     ONEJOBFORALLPAGES_CHECK = new check { label = "Print all pages as one job"; value = "on"; }
     BLACKANDWHITE_CHECK = new check { label = "Print in black and white"; value = "off"; }
     INTEGRALDOTRATIO_CHECK = new check { label = "Scale by whole dot ratios"; value = "off"; }
     P_TO_PRINTING = new button { value = "Printing"; type = "pagedone"; url = ["#PRINTING.global"]; }
     P_TO_GENERAL = new button { value = "General"; type = "pagedone"; url = ["#GENERAL.global"]; }
     P_TO_NETWORK = new button { value = "Mail and network"; type = "pagedone"; url = ["#NETWORK.global"]; }
     P_SAVE = new button { value = "Save and close"; type = "save"; }
}
GENERAL = new page
{
     label = "General";
     G_HEADING = new label { value = "General"; fontinfo = ["Helvetica", "12", "bold"]; }
     MMDDYY_RADIO = new radio { group = "DATE"; label = "Dates as month/day/year"; value = "on"; }
     DDMMYY_RADIO = new radio { group = "DATE"; label = "Dates as day/month/year"; value = "off"; }
     YYMMDD_RADIO = new radio { group = "DATE"; label = "Dates as year/month/day"; value = "off"; }
     BOUNDARY_CHECK = new check { label = "Show item boundaries"; value = "off"; }
     DEBUG_CHECK = new check { label = "Check forms when they open (form debugger)"; value = "off"; }
     PREDICTIVE_CHECKING_CHECK = new check { label = "Check input while typing"; value = "off"; }
     RED_GAMMA_FIELD = new field { label = "Red gamma"; size = ["6", "1"]; value = "1.0"; }
     GREEN_GAMMA_FIELD = new field { label = "Green gamma"; size = ["6", "1"]; value = "1.0"; }
     BLUE_GAMMA_FIELD = new field { label = "Blue gamma"; size = ["6", "1"]; value = "1.0"; }
     IMAGE_PIXELS_FIELD = new field { label = "Largest image decoded (million pixels)"; size = ["6", "1"]; value = "25"; }
     FORM_IMAGE_PIXELS_FIELD = new field { label = "Image pixels decoded per form (millions)"; size = ["6", "1"]; value = "100"; }
     G_TO_PRINTING = new button { value = "Printing"; type = "pagedone"; url = ["#PRINTING.global"]; }
     G_TO_GENERAL = new button { value = "General"; type = "pagedone"; url = ["#GENERAL.global"]; }
     G_TO_NETWORK = new button { value = "Mail and network"; type = "pagedone"; url = ["#NETWORK.global"]; }
     G_SAVE = new button { value = "Save and close"; type = "save"; }
}
NETWORK = new page
{
     label = "Mail and network";
     N_HEADING = new label { value = "Mail and network"; fontinfo = ["Helvetica", "12", "bold"]; }
     MAIL_HOST_FIELD = new field { label = "Mail server"; size = ["40", "1"]; value = ""; }
     RETURN_ADDRESS_FIELD = new field { label = "Your mail address"; size = ["40", "1"]; value = ""; }
     CERT_FILTER_FIELD = new field { label = "Certificate filter"; size = ["40", "1"]; value = ""; }
     BROWSER_PATH_FIELD = new field { label = "Web browser"; size = ["40", "1"]; value = ""; }
     OFF_LINE_CHECK = new check { label = "Work off-line (queue submissions)"; value = "off"; }
     MAPI_CHECK = new check { label = "Mail through the desktop's mail program"; value = "off"; }
     OVERRIDE_NETSCAPE_SOCKETS_CHECK = new check { label = "Never upload through the browser"; value = "off"; }
     OVERRIDE_INTERNETEXPLORER_SOCKETS_CHECK = new check { label = "Never upload through the system's internet layer"; value = "off"; }
     URL_WINDOW_DISPLAY_TIME = new field { label = "Seconds the submission window stays up"; size = ["6", "1"]; value = "12"; }
     N_TO_PRINTING = new button { value = "Printing"; type = "pagedone"; url = ["#PRINTING.global"]; }
     N_TO_GENERAL = new button { value = "General"; type = "pagedone"; url = ["#GENERAL.global"]; }
     N_TO_NETWORK = new button { value = "Mail and network"; type = "pagedone"; url = ["#NETWORK.global"]; }
     N_SAVE = new button { value = "Save and close"; type = "save"; }
}
