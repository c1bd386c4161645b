/*
 * tp_viewer_package.cpp - the compute package "viewer" of the viewer program (see
 * tp_viewer_package.h).
 */
#include "tessform/print/tp_viewer_package.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "formcore_slots.h"
#include "pw_text_layout.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "ufl_node.h"
#include "tessform/print/tp_settings.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_form_object.h"
#include "tp_ids.h"

namespace tessform {

namespace {

// Gives form computes one function, MeasureHeight, whose answer is an item's text height written
// as a decimal string. RegisterViewerPackage builds a function call object, puts
// ViewerPackageCallback in its evaluate slot and registers it; the callback filters what arrives
// and passes evaluations to viewer_item_height. That resolves the item, asks g_viewers for the
// form's viewers and has MeasureItemHeight lay the text out. g_viewers is the only state kept
// between calls, and while it is null an evaluation gives back the calling option's text.
constexpr const char *kPackage = "viewer";
constexpr uint32_t kMeasureHeightId = 1;
// Check the parameters: the manager refuses calls that do not match "S,SO".
constexpr uint32_t kCheckParameters = 0x20;
constexpr uint32_t kFunctionVersion = 0x01000000;
constexpr int32_t kFunctionCallLevel = 2;

ViewersOfForm g_viewers = nullptr;

std::string literal_of(PWSObject *node) { return NodeValue(node); }

// MeasureHeight(unit, item): the height as a decimal text in result, or the calling
// option's text when no viewer measures the item.
int16_t viewer_item_height(PWSObject *form, PWSObject *node, PWSObject **arguments, int32_t count,
                           PWSObject *result) {
    if (!form || !node || !result || !arguments || count < 1) return -1;
    const std::string unit = literal_of(arguments[0]);
    if (unit != "pixels" && unit != "chars") return -1;
    // Climbs from the calling option to the item that holds it: nodes deeper than item level are
    // passed over, and running out of parents fails the call.
    PWSObject *item = UFLGetParent(node);
    while (item && UFLGetDepth(item) > FN_DEPTH_ITEM) item = UFLGetParent(item);
    if (!item) return -1;
    const std::string named = count > 1 ? literal_of(arguments[1]) : std::string();
    if (!named.empty()) {
        // A name with a dot is a reference resolved from the form; a plain one is looked for
        // beside the calling item. A name that finds nothing fails the call instead of measuring
        // the calling item.
        if (named.find('.') != std::string::npos)
            item = UFLDereference(form, named.c_str(), 0, UFL_SCOPE_ITEM);
        else
            item = ChildNamed(UFLGetParent(item), named.c_str());
        if (!item) return -1;
    }
    int32_t height = -1;
    // The first viewer with an object on the item decides, even if its measurement is -1; later
    // viewers are not tried then.
    for (TRenderHost *viewer : g_viewers ? g_viewers(form) : std::vector<TRenderHost *>()) {
        if (TFormObject *object = ObjectOnNode(item, viewer->ViewerId())) {
            height = MeasureItemHeight(object, unit == "pixels");
            break;
        }
    }
    std::string text;
    if (height >= 0) {
        text = std::to_string(height);
    } else {
        // Unmeasured: the value stays as it was.
        text = literal_of(node);
    }
    return UFLSetLiteral(result, text.c_str()) == 0 ? 0 : -1;
}

// Command 1 evaluates, 2 to 5 are acknowledged without any work, and the rest are refused. The
// function is chosen by its id; its name is only required to be present.
int16_t ViewerPackageCallback(PWSObject *, const char *package, const char *function, uint32_t functionId,
                              PWSObject *, int32_t command, PWSObject *form, PWSObject *node, void **, void **,
                              PWSObject **arguments, int32_t count, PWSObject *result) {
    if (!package || !function || std::strcmp(package, kPackage) != 0) return -1;
    if (command >= 2 && command <= 5) return 0;
    if (command != 1 || functionId != kMeasureHeightId) return -1;
    return viewer_item_height(form, node, arguments, count, result);
}

}  // namespace

void SetViewersOfForm(ViewersOfForm viewers) { g_viewers = viewers; }

int32_t MeasureItemHeight(TFormObject *item, bool pixels) {
    if (!item || item->typeCode == FL_ITEM_GLOBAL || item->typeCode == FL_ITEM_ACTION || !item->GetFont() ||
        !item->viewer || !item->viewer->Display())
        return -1;
    int dx = 0, dy = 0;
    item->ContentInsets(&dx, &dy);
    // Both side insets and one more pixel come off: a width of 100 with dx 3 leaves 93 for
    // wrapping. The layout call raises a result of zero or less to 1.
    const int width = item->layout.width - 2 * dx - 1;
    unsigned flags = pwgui::kTextCalcRect | pwgui::kTextWordBreak | pwgui::kTextExpandTabs |
                     pwgui::kTextExternalLeading | pwgui::kTextNoPrefix;
    flags |= item->justify == kJustifyRight ? pwgui::kTextRight : item->justify == kJustifyCenter ? pwgui::kTextCenter : pwgui::kTextLeft;
    pwgui::TextLayout layout;
    if (!pwgui::LayoutText(*item->viewer->Display(), item->GetFont()->desc, item->GetValueText(),
                           pwgui::Rect{0, 0, width > 0 ? width : 1, 0}, flags, &layout))
        return -1;
    const int textHeight = layout.bounds.height;
    if (pixels) return textHeight + 2 * dy + item->label.pixelHeight;
    // The floor of 1 keeps the divisions below from dividing by zero.
    const int cell = item->size.charHeight > 0 ? item->size.charHeight : 1;
    int rows = textHeight / cell;
    // Rounds to the nearest row: with a cell of 16, a text height of 40 leaves 8 and gives 3 rows,
    // while 39 leaves 7 and gives 2.
    if (textHeight % cell >= cell / 2) ++rows;
    return rows < 1 ? 1 : rows;
}

int16_t RegisterViewerPackage(PWSObject *extension, PWSObject *registry) {
    const uint32_t id = PWS_FN_RegisterViewerPackage;
    if (!extension || !registry) return PWS_BAD_ARGS(id);
    PWSObject *object = PWSObject_AllocateObject(PWS_IFACE_FunctionCall, PWS_VERSION_1_1, PWS_VEPV_PRIVATE, 0);
    if (!object) return PWS_PASSED_UP(id, -1);
    // The cast hides the signature from the compiler, so a change to the callback's parameters
    // must be matched by hand to what the slot's callers pass.
    object->vepv->tables[kFunctionCallLevel]->procs[PWS_SLOT_FunctionCallEvaluate] =
        reinterpret_cast<PWSProc>(&ViewerPackageCallback);
    PWSObject *handler = FCMGetDefaultListener();
    int16_t s = handler ? PWXRegisterInterface(registry, object, PWS_IFACE_FunctionCall, PWS_VERSION_1_1,
                                               PWS_VERSION_1_1, PWS_VERSION_1_0, 0, nullptr, 0, handler)
                        : -1;
    // Nothing is in the registry yet at this point, so deleting the object is the whole cleanup.
    if (s != 0) {
        PWSObject_DeleteObject(object);
        return PWS_PASSED_UP(id, s);
    }
    PWSObject *manager = nullptr;
    int16_t quality = 0;
    s = PWXLookupInterface(registry, PWS_IFACE_FunctionCallManager, PWS_VERSION_1_1, 0, nullptr, 0, &quality,
                           &manager);
    // A lookup that succeeds is not enough: without a manager, or with less than a full match,
    // registration fails too.
    if (s == 0 && (!manager || quality != PWX_MATCH_FULL)) s = -1;
    if (s == 0)
        s = FCMRegisterFunctionCall(object, kPackage, "MeasureHeight", kMeasureHeightId, kCheckParameters, "S,SO",
                                    kFunctionVersion, "Return height of item in pixels or chars");
    if (s != 0) {
        // Deregistered before it is deleted, so the registry is not left holding a dead object.
        PWXDeregisterInterface(registry, object);
        PWSObject_DeleteObject(object);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

}  // namespace tessform
