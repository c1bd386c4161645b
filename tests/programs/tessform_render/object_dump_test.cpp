// Everything a page's objects hold after a build, written out in full and compared with
// the dumps kept beside the forms (tests/data/object_dumps/*.dump): positions, sizes and
// placement marks, fonts, colours (as kept and as shown), texts, the options each object
// found, cells, the colour list and the errors the build reported.  The dumps were
// written by the viewer's layout before its reading of options was made leaner, so a
// change that lays a page out differently, however slightly, shows here.
//
// The forms are those of tests/data that the viewer reads and those kept with the dumps
// (every option the viewer reads, the same under the rules before 3.2, and two pages of
// the layout benchmark's form).  PWS_OBJECT_DUMPS=<folder> test_tessform_render
// --gtest_filter=ObjectDumps.* writes the dumps into that folder instead of comparing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "tess_err.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"

using namespace tessform;

namespace {

// A text as a quoted line: control bytes and the quote as escapes.
std::string escaped(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A node an object keeps: its code (an option's tells which), or "-" for none.
std::string node_of(PWSObject *node) {
    if (!node) return "-";
    char code[16];
    std::snprintf(code, sizeof code, "%04X", static_cast<uint16_t>(UFLGetRefCode(node)));
    return code;
}

std::string rect_text(const LayoutRect &r) {
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %d %d fixed %d%d%d%d%d%d", r.x, r.y, r.width, r.height, r.leftFixed,
                  r.rightFixed, r.topFixed, r.bottomFixed, r.widthFixed, r.heightFixed);
    return line;
}

std::string font_text(const TFontRecord &f) {
    std::ostringstream out;
    out << escaped(f.face) << " " << f.size << " " << f.weight << " " << f.italic << " " << f.underline << " info "
        << node_of(f.infoNode) << " owned " << f.owned;
    if (f.handle)
        out << " made " << escaped(f.handle->desc.face) << " " << f.handle->desc.pixelHeight << " "
            << f.handle->desc.weight << " " << f.handle->desc.italic << f.handle->desc.underline
            << f.handle->desc.symbolCharset << f.handle->desc.fixedPitch;
    else
        out << " made -";
    return out.str();
}

std::string colours_text(const TColourRecord &c) {
    char line[200];
    std::snprintf(line, sizeof line, "font %08X bg %08X border %08X print %08X %08X", c.font, c.bg, c.border,
                  c.printFont, c.printBg);
    return std::string(line) + " nodes " + node_of(c.fontNode) + " " + node_of(c.bgNode);
}

void dump_object(std::ostringstream &out, TFormObject *o, const std::string &indent) {
    const std::string in = indent + "  ";
    out << indent << "object " << escaped(o->name) << " " << NodeTypeName(o->itemNode) << " code " << o->typeCode
        << " owns name " << o->ownsName << "\n";
    out << in << "layout " << rect_text(o->layout) << " saved " << rect_text(o->savedLayout) << "\n";
    const TSizeRecord &s = o->size;
    out << in << "size " << s.width << " " << s.height << " given " << s.widthGiven << s.heightGiven << " pixels "
        << s.pixelWidth << " " << s.pixelHeight << " control " << s.controlWidth << " line " << s.charHeight
        << " glyph " << s.glyph << "\n";
    out << in << "font " << font_text(o->font) << "\n";
    out << in << "colours " << colours_text(o->colours) << " border width " << o->borderWidth << "\n";
    const TLabelRecord &l = o->label;
    out << in << "label " << node_of(l.node) << " window " << (l.window != nullptr) << " border width "
        << l.borderWidth << " pixels " << l.pixelWidth << " " << l.pixelHeight << "\n";
    out << in << "label font " << font_text(l.font) << "\n";
    out << in << "label colours " << colours_text(l.colours) << "\n";
    const TFormObject::Colours shown = o->GetColours();
    char line[200];
    std::snprintf(line, sizeof line, "shown font %08X bg %08X label %08X %08X active %d", shown.font, shown.bg,
                  shown.labelFont, shown.labelBg, shown.active);
    out << in << line << "\n";
    out << in << "codes justify " << o->justify << " visible " << o->visible << " scroll " << o->scrollHoriz << " "
        << o->scrollVert << " wrap " << o->wordWrap << " edit " << o->editState << " action " << o->actionKind
        << " control " << o->controlId << "\n";
    out << in << "state toolbar " << o->state.inToolbar << " moved " << o->state.moved << " rebuilding "
        << o->state.rebuilding << " failed " << o->state.creationFailed << " spell " << o->state.spellVisited
        << " deferred " << o->state.controlDeferred << "\n";
    out << in << "nodes value " << node_of(o->valueNode) << " active " << node_of(o->activeNode) << " group "
        << node_of(o->groupNode) << " format " << node_of(o->formatNode) << " editstate "
        << node_of(o->editStateNode) << " edge " << node_of(o->edgeNode) << " image data "
        << node_of(o->imageDataNode) << "\n";
    out << in << "edges " << o->edgeLeft << " " << o->edgeTop << " " << o->edgeRight << " " << o->edgeBottom
        << " delay " << o->delaySeconds << " " << o->delayRepeat << " " << o->delayStart << "\n";
    out << in << "image " << o->hasImage << " " << o->imageWidth << " " << o->imageHeight << " tablet "
        << (o->tabletImage != nullptr) << "\n";
    out << in << "value " << escaped(o->GetValueText()) << "\n";
    out << in << "label text " << escaped(o->GetLabelText()) << "\n";
    out << in << "shown text " << escaped(o->GetDisplayText()) << "\n";
    out << in << "help " << escaped(o->helpText) << " radio " << escaped(o->radioGroup) << " transmit "
        << escaped(o->transmitFile) << "\n";
    for (const std::string &r : o->requests) out << in << "request " << escaped(r) << "\n";
    out << in << "parent " << (o->parent ? escaped(o->parent->name) + " " + std::to_string(o->parent->typeCode)
                                         : std::string("-"))
        << " cells " << o->cellCount << " widest " << o->widestCell << " total " << o->totalCellHeight << "\n";
    for (TFormObject *c = o->firstCell; c; c = c->nextInGroup) dump_object(out, c, in);
}

// The page's objects in full: the form level, the toolbar's, the page's and the kept
// actions, then the colour list in its order.
std::string dump_page(TPageObjects &objects) {
    std::ostringstream out;
    out << "toolbar name " << escaped(objects.ToolbarName() ? objects.ToolbarName() : "") << " version "
        << objects.FormVersion() << "\n";
    out << "form level\n";
    dump_object(out, &objects.formLevel(), "");
    for (const auto *list : {&objects.toolbarItems(), &objects.pageItems(), &objects.actions()}) {
        out << (list == &objects.toolbarItems() ? "toolbar" : list == &objects.pageItems() ? "page" : "actions")
            << " " << list->size() << "\n";
        for (TFormObject *o : *list) dump_object(out, o, "");
    }
    TColorList &colours = objects.Colors();
    out << "colour list " << colours.count() << "\n";
    for (int i = 0; i < colours.count(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "  %08X %d\n", colours.at(i).colour, colours.at(i).uses);
        out << line;
    }
    return out.str();
}

class ObjectDumps : public rendertest::RenderTest {
protected:
    // Every page of the form built with prefs, each dumped with the errors its build
    // reported.
    std::string dump_form(const std::filesystem::path &path, const TRenderPrefs &prefs, bool printOnly) {
        PWSObject *form = UFLReadForm(path.string().c_str(), 0);
        if (!form) return "unread\n";
        forms_.push_back(form);
        std::string out;
        for (PWSObject *page = UFLGetNext(UFLGetChildren(form)); page; page = UFLGetNext(page)) {
            TEClearError(theGlobalSystem);
            const int32_t before = TEGetErrorSeed();
            TPageObjects objects(&metrics_, &messages_, prefs);
            objects.printOnly = printOnly;
            const bool built = objects.Build(form, page);
            const int32_t reports = TEGetErrorSeed() - before;
            out += "# page " + NodeName(page) + (built ? "" : " not built") + "\n";
            out += "reports " + std::to_string(reports);
            if (reports > 0) {
                const pwstest::Record r = pwstest::last_record(TE_ERROR);
                out += " last " + std::to_string(r.location) + " " + std::to_string(r.message) + " " + escaped(r.text);
            }
            out += "\n" + dump_page(objects);
        }
        return out;
    }
};

struct DumpCase {
    const char *form;  // under tests/data
    const char *dump;  // under tests/data/object_dumps
    bool singleFixedFont, blackAndWhite, printOnly;
};

const DumpCase kCases[] = {
    {"object_dumps/options.frm", "options.dump", false, false, false},
    {"object_dumps/options.frm", "options_fixed_bw_print.dump", true, true, true},
    {"object_dumps/options_old.frm", "options_old.dump", false, false, false},
    {"object_dumps/bench_pages.frm", "bench_pages.dump", false, false, false},
    {"forms/order.frm", "forms_order.dump", false, false, false},
    {"forms/old_claim.frm", "forms_old_claim.dump", false, false, false},
    {"forms/invoice.xfdl", "forms_invoice.dump", false, false, false},
    {"controls/every_item.frm", "controls_every_item.dump", false, false, false},
    {"controls/every_item.frm", "controls_every_item_bw.dump", false, true, false},
    {"ufdl/items.frm", "ufdl_items.dump", false, false, false},
    {"ufdl/versions300.frm", "ufdl_versions300.dump", false, false, false},
    {"ufdl/computes.frm", "ufdl_computes.dump", false, false, false},
    {"ufdl/comments.frm", "ufdl_comments.dump", false, false, false},
    {"xfdl/order_form.xfdl", "xfdl_order_form.dump", false, false, false},
    {"xfdl/computes.xfdl", "xfdl_computes.dump", false, false, false},
    {"xfdl/comments.xfdl", "xfdl_comments.dump", false, false, false},
    {"built_options/form.frm", "built_options_form.dump", false, false, false},
    {"built_options/form.saved.xfdl", "built_options_form_saved.dump", false, false, false},
};

TEST_F(ObjectDumps, EveryFormLaysOutAsItsDumpSays) {
    const char *writeTo = std::getenv("PWS_OBJECT_DUMPS");
    for (const DumpCase &c : kCases) {
        TRenderPrefs prefs;
        prefs.singleFixedFont = c.singleFixedFont;
        prefs.blackAndWhitePrinting = c.blackAndWhite;
        const std::string dump = dump_form(std::filesystem::path(PWS_TEST_DATA) / c.form, prefs, c.printOnly);
        if (writeTo) {
            std::ofstream(std::filesystem::path(writeTo) / c.dump, std::ios::binary) << dump;
            continue;
        }
        std::ifstream in(std::filesystem::path(PWS_TEST_DATA) / "object_dumps" / c.dump, std::ios::binary);
        ASSERT_TRUE(in) << c.dump;
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(dump, expected.str()) << c.form << " against " << c.dump;
    }
}

// A page built a second time (its nodes' rows and its options' elements already made
// by the first build) holds the same as the first build.
TEST_F(ObjectDumps, ASecondBuildHoldsTheSame) {
    for (const char *name : {"object_dumps/options.frm", "object_dumps/bench_pages.frm"}) {
        PWSObject *form = UFLReadForm((std::string(PWS_TEST_DATA) + "/" + name).c_str(), 0);
        ASSERT_NE(form, nullptr) << name;
        forms_.push_back(form);
        for (PWSObject *page = UFLGetNext(UFLGetChildren(form)); page; page = UFLGetNext(page)) {
            TPageObjects first(&metrics_, &messages_);
            ASSERT_TRUE(first.Build(form, page));
            const std::string once = dump_page(first);
            TPageObjects second(&metrics_, &messages_);
            ASSERT_TRUE(second.Build(form, page));
            EXPECT_EQ(dump_page(second), once) << name << " page " << NodeName(page);
        }
    }
}

}  // namespace
