// The form object: reading options (page global over form global, first wins and the
// duplicate error), default colours by type and version, font styles, print colours,
// justification, node user data and the tablet's data item.
#include "render_fixture.h"

using namespace tessform;

namespace {

class FormObject : public rendertest::RenderTest {};

// An option is looked for on the page first and then on the form, each option by itself: p1
// replaces the background and still gets the form's font colour. Colours are 0x00BBGGRR, so "red"
// is 0x0000FF, and "green" is the full 0x00FF00.
TEST_F(FormObject, PageGlobalOverridesFormGlobal) {
    PWSObject *form = read(R"(
bgcolor = "blue";
fontcolor = "red";
p1 = new page
{
     bgcolor = "green";
     f1 = new field { value = "x"; }
}
p2 = new page
{
     f2 = new field { value = "y"; }
})");
    TPageObjects &first = build(form);
    EXPECT_EQ(first.formLevel().colours.bg, 0x00FF00u);  // the page wins
    EXPECT_EQ(first.formLevel().colours.font, 0x0000FFu);  // the form global still applies
    // The item inherits the form level's font colour.
    EXPECT_EQ(item(first, "f1")->colours.font, 0x0000FFu);
    // The same option on page and form is an override. Only a second one on the same node counts
    // as a duplicate, as the next test shows.
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 0u);  // nothing was a duplicate
    // A page without options of its own takes every global option from the form.
    pages_.push_back(std::make_unique<TPageObjects>(&metrics_, &messages_));
    // The form's first child comes before p1, so two steps from it reach p2. Landing on p1 would
    // give green below, not blue.
    PWSObject *p2 = UFLGetNext(UFLGetNext(UFLGetChildren(form)));
    ASSERT_TRUE(pages_.back()->Build(form, p2));
    EXPECT_EQ(pages_.back()->formLevel().colours.bg, 0xFF0000u);
    EXPECT_EQ(pages_.back()->formLevel().colours.font, 0x0000FFu);
}

TEST_F(FormObject, DuplicateOptionFirstWinsWithOneError) {
    PWSObject *form = page_form(R"(f1 = new field { bgcolor = "red"; value = "v"; })");
    PWSObject *f1 = UFLDereference(form, "p1.f1", 0, 0x20000u);
    ASSERT_NE(f1, nullptr);
    // The second bgcolor is added to the node after reading, so f1 carries "red" first and "blue"
    // second.
    ASSERT_NE(UFLCreate(f1, 1, nullptr, "blue", nullptr, "bgcolor"), nullptr);
    // The error history is emptied here so that the record checked below can only come from the
    // build.
    TEClearError(theGlobalSystem);
    TPageObjects &page = build(form);
    EXPECT_EQ(item(page, "f1")->colours.bg, 0x0000FFu);
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_TF_OBJECT_CREATION_FAILED);
    EXPECT_EQ(r.location, PWS_FN_TFormObjectReadOptions);
    // The message names the item and the option, and the error is told although the build goes on
    // with the first value.
    EXPECT_EQ(r.text, "Duplicate option in f1.bgcolor");
}

// The defaults depend on the item type and on the form's version, and only some follow the form
// level. Buttons are grey, and fields, lists and popups white, whatever the pane's colour; boxes
// and spacers take the pane's. A radio turns from the pane's colour to white between 3.0.0 and
// 3.2.0, and a label becomes transparent with 4.0.1.
TEST_F(FormObject, DefaultColoursByTypeAndVersion) {
    const char *items = R"(
     b = new button { value = "B"; }
     l = new label { value = "L"; }
     r = new radio { group = "g"; }
     c = new check { value = "on"; }
     f = new field { value = "F"; }
     li = new list { group = "g2"; }
     po = new popup { group = "g3"; }
     bx = new box { size = ["4", "2"]; }
     sp = new spacer { size = ["1", "1"]; })";
    const std::string globals = "bgcolor = [\"255\", \"240\", \"200\"];\nfontcolor = [\"0\", \"0\", \"128\"];\n";
    // The option texts give red, green, blue, while the stored value has blue highest: 255, 240,
    // 200 becomes 0xC8F0FF and 0, 0, 128 becomes 0x800000.
    const uint32_t pane = 0xC8F0FFu, font = 0x800000u;
    const struct {
        const char *version, *name;
        uint32_t bg, fg;
    } rows[] = {
        {"4.0.1", "b", 0xC0C0C0u, font},         {"4.0.1", "l", pane | kTransparent, font},
        {"4.0.1", "r", 0xFFFFFFu, 0x0000FFu},    {"4.0.1", "c", 0xFFFFFFu, 0x0000FFu},
        {"4.0.1", "f", 0xFFFFFFu, font},         {"4.0.1", "li", 0xFFFFFFu, font},
        {"4.0.1", "po", 0xFFFFFFu, font},        {"4.0.1", "bx", pane, font},
        {"4.0.1", "sp", pane, font},             {"4.0.0", "l", pane, font},
        {"3.2.0", "r", 0xFFFFFFu, 0x0000FFu},    {"3.0.0", "r", pane, 0x0000FFu},
        {"3.0.0", "c", 0xFFFFFFu, 0x0000FFu},    {"3.0.0", "b", 0xC0C0C0u, font},
    };
    for (const auto &row : rows) {
        TPageObjects &page = build(page_form(items, row.version, globals));
        TFormObject *o = item(page, row.name);
        ASSERT_NE(o, nullptr) << row.name;
        EXPECT_EQ(o->DefaultBgColor(), row.bg) << row.version << " " << row.name;
        EXPECT_EQ(o->DefaultFontColor(), row.fg) << row.version << " " << row.name;
        // No item here sets bgcolor, so the colour it ends up with has to be its default.
        EXPECT_EQ(o->colours.bg, row.bg) << row.version << " " << row.name;
    }
    // The form level itself: white on black by default.
    TPageObjects &plain = build(page_form("f = new field {}", "4.0.0"));
    EXPECT_EQ(plain.formLevel().colours.bg, 0xFFFFFFu);
    EXPECT_EQ(plain.formLevel().colours.font, 0x000000u);
}

TEST_F(FormObject, ALabelOfFourZeroOneIsTransparentOverThePane) {
    TPageObjects &page = build(page_form(R"(l = new label { value = "x"; })", "4.0.1", "bgcolor = \"red\";\n"));
    TFormObject *l = item(page, "l");
    // The lower 24 bits still hold the pane's red and the top byte 0xFE marks it transparent. Code
    // that wants the plain colour has to mask that byte off, and IsOpaque has to be asked before
    // painting.
    EXPECT_EQ(l->GetBgColor(), 0xFE0000FFu);
    EXPECT_FALSE(IsOpaque(l->GetBgColor()));
}

// A text matches when it begins with the whole style word, in either case: "BOLDface" is bold and
// "underlined" is underline, but "ital" is too short to be italic.
TEST_F(FormObject, FontinfoStyleWordsByPrefix) {
    TPageObjects &page = build(page_form(R"(
     a = new label { value = "A"; fontinfo = ["Times", "12", "BOLDface", "ital", "underlined"]; }
     b = new label { value = "B"; fontinfo = ["courier", "0", "italic", "plain"]; }
     c = new label { value = "C"; fontinfo = ["Helvetica"]; })",
                                         "4.0.0"));
    TFormObject *a = item(page, "a");
    EXPECT_EQ(a->font.face, "Times New Roman");
    EXPECT_EQ(a->font.size, 12);
    EXPECT_EQ(a->font.weight, 700);
    EXPECT_EQ(a->font.italic, 0);  // "ital" is not "italic"
    EXPECT_EQ(a->font.underline, 1);
    EXPECT_EQ(a->GetFont()->desc.pixelHeight, 20);
    // 12 points at 4.0.0 are 12 * 5 / 3 = 20 pixels, and the character height used for sizing is
    // the same 20.
    EXPECT_EQ(a->size.charHeight, 20);
    TFormObject *b = item(page, "b");
    EXPECT_EQ(b->font.face, "Courier New");
    EXPECT_EQ(b->font.size, 8);  // below 1: the version's default
    EXPECT_EQ(b->font.weight, 400);
    // "plain" sets the normal weight and does not take back the "italic" before it.
    EXPECT_EQ(b->font.italic, 1);
    TFormObject *c = item(page, "c");
    EXPECT_EQ(c->font.face, "Arial");
    EXPECT_EQ(c->font.size, 8);
    // The old versions' defaults: 14 points bold.
    TPageObjects &old = build(page_form(R"(d = new label { value = "D"; fontinfo = ["Helvetica"]; })", "3.0.0"));
    EXPECT_EQ(item(old, "d")->font.size, 14);
    EXPECT_EQ(item(old, "d")->font.weight, 700);
    // At 3.0.0 the size is not scaled by 5 / 3, so 14 points are 14 pixels.
    EXPECT_EQ(old.formLevel().GetFont()->desc.pixelHeight, 14);
}

TEST_F(FormObject, ItemsInheritTheFormLevelFont) {
    TPageObjects &page = build(page_form(R"(f = new field { value = "x"; })", "4.0.0",
                                         "fontinfo = [\"Courier\", \"10\", \"bold\"];\n"));
    TFormObject *f = item(page, "f");
    EXPECT_EQ(f->GetFont(), page.formLevel().GetFont());
    // The item borrows the form level's handle and holds no use of its own. The flag has to stay
    // false in that case, or the item would give back a use it never took.
    EXPECT_FALSE(f->font.owned);
    EXPECT_EQ(f->GetFont()->desc.face, "Courier New");
    EXPECT_EQ(f->GetFont()->desc.weight, 700);
    // Without labelfontinfo the form level's label font is its item font.
    EXPECT_EQ(page.formLevel().GetLabelFont(), page.formLevel().GetFont());
}

// From 4.0.1 on an item prints in its own background and font colour. Printing in black and white
// then turns the red background white and the blue text black, with the two exceptions checked at
// the end.
TEST_F(FormObject, PrintColoursAndBlackAndWhite) {
    const char *items = R"(f = new field { bgcolor = "red"; fontcolor = "blue"; }
     l = new label { value = "x"; fontcolor = "white"; })";
    TPageObjects &newer = build(page_form(items, "4.0.1"));
    EXPECT_EQ(item(newer, "f")->colours.printBg, 0x0000FFu);
    EXPECT_EQ(item(newer, "f")->colours.printFont, 0xFF0000u);
    TPageObjects &older = build(page_form(items, "4.0.0"));
    // At 4.0.0 the field's red does not reach the paper: printBg holds all bits set, which is not
    // a plain 24-bit colour, so it must not be read as white.
    EXPECT_EQ(item(older, "f")->colours.printBg, 0xFFFFFFFFu);
    TRenderPrefs bw;
    bw.blackAndWhitePrinting = true;
    TPageObjects &mono = build(page_form(items, "4.0.1"), bw);
    EXPECT_EQ(item(mono, "f")->colours.printBg, 0xFFFFFFu);
    EXPECT_EQ(item(mono, "f")->colours.printFont, 0x000000u);
    EXPECT_EQ(item(mono, "l")->colours.printFont, 0xFFFFFFu);  // white stays white
    EXPECT_FALSE(IsOpaque(item(mono, "l")->colours.printBg));  // transparent stays transparent
}

// Without a justify option buttons and popups get 2, the same value that "center" gives, and
// fields get 1.
TEST_F(FormObject, JustificationDefaultsAndScrolling) {
    TPageObjects &page = build(page_form(R"(
     b = new button { value = "B"; }
     p = new popup { group = "g"; }
     f = new field { value = "F"; }
     c = new field { justify = "center"; scrollhoriz = "always"; }
     w = new field { scrollhoriz = "wordwrap"; scrollvert = "fixed"; })",
                                         "4.1.0"));
    EXPECT_EQ(item(page, "b")->justify, 2);
    EXPECT_EQ(item(page, "p")->justify, 2);
    EXPECT_EQ(item(page, "f")->justify, 1);
    TFormObject *c = item(page, "c");
    EXPECT_EQ(c->justify, 2);
    EXPECT_EQ(c->scrollHoriz, 2);
    // wordWrap is on for "always" as well, so neither it nor scrollHoriz tells "always" and
    // "wordwrap" apart.
    EXPECT_TRUE(c->wordWrap);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 0u);  // no duplicate
    EXPECT_EQ(item(page, "w")->scrollHoriz, 2);
    EXPECT_TRUE(item(page, "w")->wordWrap);
    EXPECT_EQ(item(page, "w")->scrollVert, 3);
}

TEST_F(FormObject, OptionsOfEveryKind) {
    TPageObjects &page = build(page_form(R"(
     a = new action { type = "submit"; delay = ["repeat", "-7"]; url = ["http://a.example/x", "", "http://b.example/y"]; }
     b = new button { type = "bogus"; editstate = "readonly"; borderwidth = "3"; visible = "off"; }
     r = new field { editstate = "readonly"; }
     f = new field { editstate = "writeonly"; size = ["12", "3"]; boundingbox = ["1", "2", "3", "4"]; }
     ln = new line { size = ["0", "3"]; thickness = "2"; }
     li = new list { group = "g"; columnwidth = "9"; visiblerows = "4"; })",
                                         "4.0.0"));
    ASSERT_EQ(page.actions().size(), 1u);
    // Actions are reached through their own list on the page, in contrast to the other items here,
    // which are found by name.
    TFormObject *a = page.actions()[0];
    EXPECT_EQ(a->actionKind, 5);
    EXPECT_TRUE(a->delayRepeat);
    // "-7" ends as -1: the number given for a negative delay is not kept.
    EXPECT_EQ(a->delaySeconds, -1);
    // The empty text between the two addresses is dropped, so the list holds two requests and not
    // three.
    EXPECT_EQ(a->requests, (std::vector<std::string>{"http://a.example/x", "http://b.example/y"}));
    TFormObject *b = item(page, "b");
    EXPECT_EQ(b->actionKind, 0);  // an unknown type leaves the kind
    EXPECT_EQ(b->editState, 0);  // not an option of buttons: passed over
    EXPECT_EQ(item(page, "r")->editState, 1);
    EXPECT_EQ(b->borderWidth, 3);
    EXPECT_EQ(b->visible, 0);
    TFormObject *f = item(page, "f");
    EXPECT_EQ(f->editState, 2);
    EXPECT_EQ(f->size.width, 12);
    EXPECT_EQ(f->size.height, 3);
    // Each edge gets its own decimal digit: 1 + 20 + 300 + 4000 = 4321. Two swapped edges would
    // change the sum, so this one check fixes the order left, top, right, bottom.
    EXPECT_EQ(f->edgeLeft + 10 * f->edgeTop + 100 * f->edgeRight + 1000 * f->edgeBottom, 4321);
    TFormObject *ln = item(page, "ln");
    EXPECT_TRUE(ln->size.widthGiven);  // a line's 0 beside a given height counts as given
    EXPECT_TRUE(ln->size.heightGiven);
    // A line's thickness is kept in borderWidth, the same field that borderwidth fills for the
    // button above.
    EXPECT_EQ(ln->borderWidth, 2);
    TFormObject *li = item(page, "li");
    // A list's columnwidth and visiblerows end up in size.width and size.height, where the size
    // option puts its numbers for the field.
    EXPECT_EQ(li->size.width, 9);
    EXPECT_EQ(li->size.height, 4);
}

// The objects ask a kept answer whether an option is read on an item type: it must be
// the form library's for every pair of codes, the first time and from what it kept.
TEST_F(FormObject, OptionValidityAnswersAsTheFormLibrary) {
    // One object serves both passes, so the second pass is answered from what the first one
    // stored. Made inside the loop, it would leave the kept answers untested.
    TOptionValidity validity;
    int allowed = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t type = FL_ITEM_ACTION; type < FL_ITEM_ACTION + 0x40u; ++type)
            for (uint32_t code = 0x3FF0; code < 0x4110; ++code) {
                // The library answers 0 for an allowed option, hence the comparison before it is
                // set against Valid's true.
                const bool library = UFLValidOption(nullptr, type, nullptr, code) == 0;
                ASSERT_EQ(validity.Valid(nullptr, type, static_cast<uint16_t>(code)), library)
                    << "pass " << pass << " item " << std::hex << type << " option " << code;
                allowed += library;
            }
    // Without this the test would also pass if both sides refused each pair. The sum runs over
    // both passes, so an allowed pair counts twice and more than 200 means more than 100 different
    // pairs.
    EXPECT_GT(allowed, 200);  // the pairs the vocabulary allows were asked
}

// Both pages are built from one form, so f1 and f2 sit on the same node. The viewer id picks the
// object, which lets several views share a form.
TEST_F(FormObject, NodesLeadToTheirObjectsPerViewer) {
    PWSObject *form = page_form(R"(f = new field { value = "x"; })");
    TPageObjects &one = build(form);
    TPageObjects &two = build(form);
    TFormObject *f1 = item(one, "f");
    TFormObject *f2 = item(two, "f");
    EXPECT_EQ(ObjectOnNode(f1->itemNode, one.ViewerId()), f1);
    EXPECT_EQ(ObjectOnNode(f1->itemNode, two.ViewerId()), f2);
    EXPECT_EQ(f1->FromNode(f1->itemNode), f1);
    one.Clear();
    // Clear takes only its own viewer's entry off the node. From here on the node is read through
    // f2, because f1 belonged to the cleared page.
    EXPECT_EQ(ObjectOnNode(f2->itemNode, one.ViewerId()), nullptr);
    EXPECT_EQ(ObjectOnNode(f2->itemNode, two.ViewerId()), f2);
}

// A tablet adds its data item and image option only when its first ink is written
// into the form: a tablet nobody drew on leaves the form as it was.
TEST_F(FormObject, ATabletGetsADataItemAndImageOptionOnceInkIsWritten) {
    PWSObject *form = page_form(R"(t = new tablet { size = ["10", "5"]; }
     tData1 = new data { mimetype = "image/bmp"; })");
    TRenderPrefs prefs;
    // The page is made by hand here because printOnly has to be set before Build runs.
    pages_.push_back(std::make_unique<TPageObjects>(&metrics_, &messages_, prefs));
    pages_.back()->printOnly = true;
    ASSERT_TRUE(pages_.back()->Build(form));
    EXPECT_EQ(UFLDereference(form, "p1.tData2", 0, 0x20000u), nullptr);  // a print-only view changes nothing
    TPageObjects &shown = build(form);
    EXPECT_EQ(UFLDereference(form, "p1.tData2", 0, 0x20000u), nullptr);  // no ink yet
    TFormObject *tablet = shown.FindItemObject("t");
    ASSERT_NE(tablet, nullptr);
    // This call makes the data item and points the tablet's image option at it. tData1 is already
    // taken by the form, so the new item becomes tData2.
    tablet->EnsureTabletData();
    PWSObject *made = UFLDereference(form, "p1.tData2", 0, 0x20000u);
    ASSERT_NE(made, nullptr);  // the first free name
    char *value = nullptr;
    // The result 0 means the option was found; value is then checked by itself before it is
    // compared.
    ASSERT_EQ(UFLGetLiteralByRef(form, "p1.t.image", 0, &value), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "tData2");
    // The tablet's change to the form is made without telling the user anything.
    EXPECT_TRUE(messages_.shown().empty());
}

}  // namespace
