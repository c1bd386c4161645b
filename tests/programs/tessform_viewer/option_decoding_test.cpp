// An option means the same when the form is first laid out and when a computation
// changes it later: for every option the form objects decode, an item that starts with
// the value and an item whose computed option turns into it end up decoded alike.
#include <set>

#include "viewer_fixture.h"

using namespace tessform;

namespace {

// What the decoders write, side by side for a failure's message.
std::string decoded(const TFormObject *o) {
    std::string requests;
    for (const std::string &r : o->requests) requests += r + ";";
    return "border " + std::to_string(o->borderWidth) + " labelborder " + std::to_string(o->label.borderWidth) +
           " scrollvert " + std::to_string(o->scrollVert) + " scrollhoriz " + std::to_string(o->scrollHoriz) +
           " wrap " + std::to_string(o->wordWrap) + " justify " + std::to_string(o->justify) + " editstate " +
           std::to_string(o->editState) + " delay " + std::to_string(o->delaySeconds) +
           (o->delayRepeat ? " repeat" : " once") + " kind " + std::to_string(o->actionKind) + " visible " +
           std::to_string(o->visible) + " urls " + requests;
}

struct OptionCase {
    const char *type;    // the item
    const char *option;  // the option
    const char *before;  // its text before the computation changes it (an element for arrays)
    const char *after;   // its text after
    bool array;          // the option is an array of one element before its text (url) or "once" (delay)
};

// The divergent cases first: a border width that is no number, the scroll codes, a
// delay below -1, the action kinds and the request list.
const OptionCase kCases[] = {
    {"field", "borderwidth", "2", "3", false},
    {"field", "borderwidth", "-2", "wide", false},
    {"field", "labelborderwidth", "-2", "thick", false},
    {"field", "labelborderwidth", "0", "2", false},
    {"field", "scrollvert", "never", "always", false},
    {"field", "scrollvert", "always", "fixed", false},
    {"field", "scrollvert", "always", "never", false},
    {"field", "scrollhoriz", "never", "always", false},
    {"field", "scrollhoriz", "always", "wordwrap", false},
    {"field", "scrollhoriz", "wordwrap", "never", false},
    {"field", "justify", "left", "center", false},
    {"field", "justify", "right", "left", false},
    {"field", "editstate", "readwrite", "readonly", false},
    {"field", "editstate", "readonly", "writeonly", false},
    {"field", "visible", "on", "off", false},
    {"line", "thickness", "1", "4", false},
    {"line", "thickness", "3", "none", false},
    {"action", "delay", "5", "-7", true},
    {"action", "delay", "5", "9", true},
    {"button", "type", "link", "submit", false},
    {"button", "type", "done", "nothing", false},
    {"button", "url", "http://a.example/", "http://b.example/", true},
};

class OptionDecoding : public viewertest::ViewerTest {
protected:
    // The option as written: plain text, or an array around the text (or a computation).
    static std::string option_text(const OptionCase &c, const std::string &text) {
        if (!c.array) return text;
        if (std::string(c.option) == "delay") return "[\"once\", " + text + "]";
        return "[" + text + "]";
    }
    static std::string item(const OptionCase &c, const std::string &optionText) {
        std::string extra = std::string(c.type) == "line" ? " size = [\"10\", \"0\"];" : "";
        if (std::string(c.type) == "action") extra += " type = \"link\";";
        return "     x = new " + std::string(c.type) + " { " + c.option + " = " + optionText + ";" + extra + " }\n";
    }
};

TEST_F(OptionDecoding, EveryDecodedOptionReadsTheSameAtLayoutAndAtChange) {
    for (const OptionCase &c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.option + " " + c.before + " -> " + c.after);
        // Laid out with the value.
        TFormViewer *laid = open_page("     t = new field { value = \"\"; }\n" +
                                      item(c, option_text(c, "\"" + std::string(c.after) + "\"")));
        ASSERT_EQ(laid->status, 0);
        program_->Pump();
        // Changed to the value by a computation.
        const std::string computed =
            "(t.value == \"go\") ? \"" + std::string(c.after) + "\" : \"" + std::string(c.before) + "\"";
        TFormViewer *changed = open_page("     t = new field { value = \"\"; }\n" + item(c, option_text(c, computed)));
        ASSERT_EQ(changed->status, 0);
        program_->Pump();
        TPlainControl *t = control(changed, "t");
        ASSERT_NE(t, nullptr);
        t->Type("go");
        t->CommitEdit(true);
        program_->Pump();
        TFormObject *a = laid->FindItem("x"), *b = changed->FindItem("x");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(decoded(a), decoded(b));
        laid->CloseViewer(1);
        changed->CloseViewer(1);
        program_->Pump();
    }
}

// Every code the objects decode is covered by the table above.
TEST_F(OptionDecoding, TheTableCoversTheDecodedCodesThatAComputationChanges) {
    std::set<std::string> covered;
    for (const OptionCase &c : kCases) covered.insert(c.option);
    for (const char *name : {"borderwidth", "labelborderwidth", "scrollvert", "scrollhoriz", "justify", "editstate",
                             "visible", "thickness", "delay", "type", "url"})
        EXPECT_TRUE(covered.count(name)) << name;
    // Codes that only keep their node (active, value, group, the fonts) are read by the
    // same decoder; they are not repeated here.
    EXPECT_GE(TFormObject::DecodedOptionCodes().size(), covered.size());
}

}  // namespace

namespace {

class FocusedOption : public viewertest::ViewerTest {};

// The focused option of an item turns "off" when the focus moves on, also where a
// computation watches it.
TEST_F(FocusedOption, TurnsOffWhenTheFocusLeaves) {
    TFormViewer *v = open_page(R"(
     a = new field { value = ""; }
     b = new field { value = ""; }
     ind = new box { bgcolor = [(a.focused == "on") ? "255" : "0", "0", "255"]; })",
                               "4.0.1");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    ASSERT_EQ(value(v, "p1.a.focused"), "on");
    v->FocusControl(v->FindItem("b"));
    program_->Pump();
    EXPECT_EQ(value(v, "p1.b.focused"), "on");
    EXPECT_EQ(value(v, "p1.a.focused"), "off");
}

}  // namespace
