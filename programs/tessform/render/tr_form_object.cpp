// The form object: an item's options read once from the form (and again when a
// computation changes them), its fonts and colours, its size and place.  The object owns
// its fonts and name only where it says so (font.owned, label.font.owned, ownsName) and
// releases just those when it goes.
#include "tessform/render/tr_form_object.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tr_ids.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {
namespace {

// Only the prefix is compared, so "BoldItalic" counts as "bold". The text must not be null.
bool begins_nocase(const char *text, const char *prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Action kinds by the type option's value (mail has no value of its own).
int32_t action_kind(std::string_view type) {
    static const struct {
        const char *text;
        ActionKind kind;
    } kinds[] = {
        {"cancel", kActionCancel},   {"link", kActionLink},         {"replace", kActionReplace},
        {"done", kActionDone},       {"submit", kActionSubmit},     {"print", kActionPrint},
        {"save", kActionSave},       {"select", kActionSelect},     {"enclose", kActionEnclose},
        {"extract", kActionExtract}, {"remove", kActionRemove},     {"display", kActionDisplay},
        {"pagedone", kActionPageDone}, {"signature", kActionSignature},
    };
    // The match is exact and case matters. An unknown value gives kActionNone, which the
    // constructor of a cell then replaces with the default for the form's version.
    for (const auto &k : kinds)
        if (type == k.text) return k.kind;
    return kActionNone;
}

// These names go to the validity check together with the code. A code not listed here gives null.
const char *type_name_of(uint32_t code) {
    switch (code) {
    case FL_ITEM_ACTION: return "action";
    case FL_ITEM_BOX: return "box";
    case FL_ITEM_BUTTON: return "button";
    case FL_ITEM_CELL: return "cell";
    case FL_ITEM_CHECK: return "check";
    case FL_ITEM_COMBOBOX: return "combobox";
    case FL_ITEM_DATA: return "data";
    case FL_ITEM_FIELD: return "field";
    case FL_ITEM_GLOBAL: return "global";
    case FL_ITEM_HELP: return "help";
    case FL_ITEM_LABEL: return "label";
    case FL_ITEM_LINE: return "line";
    case FL_ITEM_LIST: return "list";
    case FL_ITEM_POPUP: return "popup";
    case FL_ITEM_RADIO: return "radio";
    case FL_ITEM_SPACER: return "spacer";
    case FL_ITEM_TABLET: return "tablet";
    case FL_ITEM_TOOLBAR: return "toolbar";
    default: return nullptr;
    }
}

// Which field a first-wins option sets, so a second one is known as a duplicate.
bool already(TOptionSet &seen, uint16_t code) {
    // Returns true from the second call on for the same code. The set lives for one walk over the
    // options, so a new walk starts counting afresh.
    if (seen.Has(code)) return true;
    seen.Add(code);
    return false;
}

// An option's text, read the first time it is asked for: most options an object passes
// over, or reads through its node or elements, never need it.  The text is the option's
// own where it has no elements; its data() ends in a zero byte.
class LazyOptionText {
public:
    explicit LazyOptionText(PWSObject *option) : option_(option) {}
    std::string_view operator()() {
        // A flag of its own records the read, because an empty text is a valid result and could
        // not tell "not read yet" from "read and empty".
        if (!read_) {
            text_ = OptionTextView(option_, room_);
            read_ = true;
        }
        return text_;
    }

private:
    PWSObject *option_;
    // Holds the text when it is not the option's own, so a view handed out must not outlive this
    // object. Whoever keeps the text copies it, as the radio group does.
    std::string room_;
    std::string_view text_;
    bool read_ = false;
};

}  // namespace

bool TOptionValidity::Valid(const char *itemType, uint32_t typeCode, uint16_t code) {
    // The subtraction is unsigned, so a code below FL_ITEM_ACTION wraps to a huge number and fails
    // the range test instead of indexing before the table.
    const uint32_t type = typeCode - FL_ITEM_ACTION;
    const bool kept = type < kItemTypes;
    if (kept && allowed_[type].Has(code)) return true;
    if (UFLValidOption(itemType, typeCode, nullptr, code) != 0) return false;
    // Only permissions are remembered. A refused code is asked about again each time, and an item
    // type outside the table is never remembered at all.
    if (kept) allowed_[type].Add(code);
    return true;
}

// The property holds a bare pointer under the viewer's number, so each viewer finds its own object
// on a shared node. This is why an object must detach before it is destroyed.
TFormObject *ObjectOnNode(PWSObject *node, uint32_t viewerId) {
    uintptr_t value = 0;
    if (!node || UFLGetProperty(node, kViewerPropertyOwner, viewerId, &value) != 0) return nullptr;
    return reinterpret_cast<TFormObject *>(value);
}

TFormObject::TFormObject(TRenderHost *v) : viewer(v) {}

TFormObject::TFormObject(TRenderHost *v, PWSObject *form, PWSObject *page, PWSObject *item, uint32_t type)
    : viewer(v), formNode(form), pageNode(page), itemNode(item), typeCode(type) {
    // The inherited values must stand before the options are read, since options are laid over
    // them and some duplicate checks compare with them. Without an item the object stays at these
    // defaults, attached to no node.
    CopyFromParent();
    if (!itemNode) return;
    ReadOptions(viewer->PreviousRect(state.inToolbar));
}

// The caller works out the owner's two colours once for all cells, because each query can run a
// format check. The assertion holds the caller to passing the current values.
TFormObject::TFormObject(TRenderHost *v, TFormObject *owner, PWSObject *cell, uint32_t ownerFont, uint32_t ownerBg)
    : viewer(v), parent(owner) {
    assert(ownerFont == owner->GetFontColor() && ownerBg == owner->GetBgColor());
    formNode = owner->formNode;
    pageNode = UFLGetParent(cell);
    itemNode = cell;
    state.inToolbar = owner->state.inToolbar;
    typeCode = static_cast<uint16_t>(UFLGetRefCode(cell));
    font.face = owner->font.face;
    font.size = owner->font.size;
    font.weight = owner->font.weight;
    font.italic = owner->font.italic;
    font.underline = owner->font.underline;
    // The cell borrows the owner's handle without a use of its own, so the owner has to outlive
    // its cells or delete them first. A fontinfo option of the cell replaces it with an owned one.
    SetFont(font, owner->font.handle, false);
    label.font.face = owner->label.font.face;
    label.font.size = owner->label.font.size;
    label.font.weight = owner->label.font.weight;
    label.font.italic = owner->label.font.italic;
    label.font.underline = owner->label.font.underline;
    SetFont(label.font, owner->label.font.handle, false);
    borderWidth = 0;
    justify = owner->justify;
    // A cell's defaults are its owner's colours (DefaultBgColor, DefaultFontColor and
    // DefaultLabelFontColor of a cell).
    colours.bg = ownerBg;
    colours.font = ownerFont;
    label.colours.border = 0;
    label.colours.bg = DefaultLabelBgColor();
    label.colours.font = ownerFont;
    // A cell found on another page than its owner's is named by its full reference, since the bare
    // name would be looked up on the wrong page. Setting ownsName keeps ReadOptions from
    // overwriting it with the node's name.
    if (pageNode != owner->pageNode) {
        char *reference = nullptr;
        if (UFLGetReference(cell, &reference) == 0 && reference) {
            name = reference;
            ownsName = true;
        }
        cp_free(reference);
    }
    ReadOptions(LayoutRect{});
    // A cell without a type option, or with an unknown one, selects from 3.2.0 on and links before
    // that.
    if (actionKind == kActionNone) actionKind = FormVersionAtLeast(kVersion320) ? kActionSelect : kActionLink;
}

TFormObject::~TFormObject() {
    // The cells go first, as they point at this object and borrow its font handles. Detaching
    // comes next, while the viewer and the nodes it works through are still set.
    DeleteCells();
    DetachFromNode();
    ReleaseFonts();
    if (tabletImage) IMGFreeImage(&tabletImage);
}

void TFormObject::ReleaseFonts() {
    SetFont(font, nullptr, false);
    SetFont(label.font, nullptr, false);
}

void TFormObject::SetFont(TFontRecord &record, TFontHandle handle, bool owned) {
    assert(&record == &font || &record == &label.font);
    // Each acquisition holds its own use of the cache entry, even of the same one.
    if (record.owned) ReleaseFont(record.handle);
    // A caller acquires the new font before calling this, so replacing a font by an equal one
    // takes its count from 1 to 2 and back to 1, and the cache entry survives the change.
    record.handle = handle;
    // A null handle is never marked as owned, which is the rule CheckInvariants tests first.
    record.owned = owned && handle;
}

void TFormObject::CheckInvariants() const {
    assert(!font.owned || font.handle);
    assert(!label.font.owned || label.font.handle);
    // The range checks rest on the order of the enumerators, so a new value must be added between
    // the two named ends or the end tested here must move.
    assert(visible >= kVisibleOff && visible <= kVisibleDefault);
    assert(editState >= kEditReadWrite && editState <= kEditWriteOnly);
    assert(justify >= kJustifyDefault && justify <= kJustifyRight);
    assert(scrollHoriz >= kScrollDefault && scrollHoriz <= kScrollNever);
    assert(scrollVert >= kScrollDefault && scrollVert <= kScrollFixed);
    assert(actionKind >= kActionNone && actionKind <= kActionSignature);
    assert(label.pixelWidth >= 0 && label.pixelHeight >= 0);
    assert(cellCount >= 0);
    // A given dimension may be 0, because a line option can state a 0 that counts as given.
    assert(!size.widthGiven || size.width >= 0);
    assert(!size.heightGiven || size.height >= 0);
}

void TFormObject::CopyFromParent() {
    // The form level is the parent of every item that is not a cell. It can be null, so each use
    // below is guarded.
    parent = viewer->FormLevel();
    // Whether the item stands in the toolbar must be settled before the default colours further
    // down, because the pane colour is asked for by this flag.
    const char *toolbar = viewer->ToolbarName();
    if (toolbar && itemNode) {
        PWSObject *location = FindOption(itemNode, FL_OPTION_ITEMLOCATION);
        PWSObject *entry = location ? UFLGetChildren(location) : nullptr;
        const char *words[2] = {"", ""};
        const size_t count = ForEachElement(entry, [&words](size_t i, const char *word) {
            if (i < 2) words[i] = word;
        });
        // Only the first element of the location is looked at: with a toolbar named TB1 it must
        // read "within" and then "TB1". Fewer than two words leave the flag false.
        state.inToolbar = count >= 2 && std::strcmp(words[0], "within") == 0 && std::strcmp(words[1], toolbar) == 0;
    }
    if (parent) {
        font.face = parent->font.face;
        font.size = parent->font.size;
        font.weight = parent->font.weight;
        font.italic = parent->font.italic;
        font.underline = parent->font.underline;
        colours.border = parent->colours.border;
        label.font.face = parent->label.font.face;
        label.font.size = parent->label.font.size;
        label.font.weight = parent->label.font.weight;
        label.font.italic = parent->label.font.italic;
        label.font.underline = parent->label.font.underline;
        SetFont(font, parent->font.handle, false);
        SetFont(label.font, parent->font.handle, false);
    }
    // This and the default colours depend on both the parent and the type code, so they can only
    // be worked out once the parent is known.
    borderWidth = InheritedBorderWidth();
    colours.font = DefaultFontColor();
    colours.bg = DefaultBgColor();
    // The marker says that no option has given a print colour yet. ApplyOption uses it to spot
    // duplicates, and AfterOptions fills it in from 4.0.1 on.
    colours.printFont = colours.printBg = kNotSetColour;
    label.colours.printFont = label.colours.printBg = kNotSetColour;
    label.colours.border = 0;
    label.colours.bg = DefaultLabelBgColor();
    label.colours.font = DefaultLabelFontColor();
    visible = kVisibleDefault;
    // Only the input types listed take over the form level's bounding box. A boundingbox option of
    // the item itself replaces these values later.
    if (parent && parent->edgeNode) {
        switch (typeCode) {
        case FL_ITEM_BUTTON: case FL_ITEM_CHECK: case FL_ITEM_COMBOBOX: case FL_ITEM_FIELD:
        case FL_ITEM_LIST: case FL_ITEM_POPUP: case FL_ITEM_RADIO: case FL_ITEM_TABLET:
            edgeNode = parent->edgeNode;
            edgeLeft = parent->edgeLeft;
            edgeTop = parent->edgeTop;
            edgeRight = parent->edgeRight;
            edgeBottom = parent->edgeBottom;
            break;
        default:
            break;
        }
    }
}

void TFormObject::InitFormLevel(PWSObject *form, PWSObject *page) {
    // Both calls must come before the nodes are replaced: detaching finds the chain through the
    // old item and form nodes, and the old fonts still need their uses given back.
    DetachFromNode();
    ReleaseFonts();
    formNode = form;
    // Without a page the form's second child is taken, as its first child holds the form's global
    // item. The page's first child then serves as this object's item.
    pageNode = page ? page : (form ? UFLGetNext(UFLGetChildren(form)) : nullptr);
    itemNode = pageNode ? UFLGetChildren(pageNode) : nullptr;
    typeCode = FL_ITEM_GLOBAL;
    parent = nullptr;
    // The same object serves form after form, so each node pointer is cleared; one left over would
    // point into the previous form and suppress a fresh read.
    valueNode = activeNode = groupNode = label.node = colours.fontNode = colours.bgNode = nullptr;
    font.infoNode = label.font.infoNode = formatNode = editStateNode = edgeNode = nullptr;
    label.colours.fontNode = label.colours.bgNode = nullptr;
    // With these flags cleared, the colour getters work out the defaults again instead of
    // returning the last form's colours.
    fontColorSet_ = bgColorSet_ = labelFontColorSet_ = labelBgColorSet_ = false;
    optionsRead_ = false;
    locationNode_ = nullptr;
    edgeLeft = edgeTop = edgeRight = edgeBottom = 0;
    imageDataNode = nullptr;
    hasImage = false;
    imageWidth = imageHeight = 0;
    helpText.clear();
    requests.clear();
    actionKind = kActionNone;
    justify = kJustifyDefault;
    visible = kVisibleDefault;
    scrollVert = scrollHoriz = kScrollDefault;
    editState = kEditReadWrite;
    wordWrap = false;
    const uint32_t version = GetFormVersion();
    font.face = "Helvetica";
    font.size = DefaultFontSize(version);
    font.weight = DefaultFontWeight(version);
    font.italic = font.underline = 0;
    borderWidth = 1;
    colours.border = 0;
    colours.printFont = colours.printBg = kNotSetColour;
    colours.font = DefaultFontColor();
    colours.bg = DefaultBgColor();
    // The form level owns this use of the font, while items borrow the handle. A fontinfo option
    // read below swaps it through SetFont, which gives this use back.
    SetFont(font,
            AcquireFont(viewer->Prefs().singleFixedFont, font.face.c_str(), font.size, font.weight, 0, 0,
                        viewer->Display(), version),
            true);
    label.font.weight = font.weight;
    label.colours.bg = DefaultLabelBgColor();
    label.colours.font = DefaultLabelFontColor();
    // The label border starts as not set so that the step after the options can tell whether one
    // was given and otherwise take the item's border colour.
    label.colours.border = label.colours.printBg = label.colours.printFont = kNotSetColour;
    ReadOptions(LayoutRect{});
    // The label defaults follow the form's own colours, which the options may just have changed,
    // so they are worked out a second time unless an option set them.
    if (!labelFontColorSet_) label.colours.font = DefaultLabelFontColor();
    if (!labelBgColorSet_) label.colours.bg = DefaultLabelBgColor();
    // Without a labelfontinfo option the label shares the form font as it stands after the
    // options. The handle is borrowed, so only the form font's use is counted.
    if (!label.font.infoNode) {
        label.font.face = font.face;
        label.font.size = font.size;
        label.font.italic = font.italic;
        SetFont(label.font, font.handle, false);
    }
    if (label.colours.border == kNotSetColour) label.colours.border = colours.border;
    MeasureCharHeight();    CheckInvariants();
}

uint32_t TFormObject::GetFormVersion() const { return viewer ? viewer->FormVersion() : 0; }
bool TFormObject::FormVersionAtLeast(uint32_t version) const { return GetFormVersion() >= version; }
// The stored state counts only in a viewer that may modify the form. In any other, or without a
// viewer, even a writable item reads as read-only.
int TFormObject::GetEditState() const { return viewer && viewer->Modifiable() ? editState : kEditReadOnly; }

TFormObject *TFormObject::FromNode(PWSObject *node) const { return ObjectOnNode(node, viewer->ViewerId()); }

// Passing a null object clears the node's entry, which happens when the last object of a chain
// leaves.
void TFormObject::AttachUserData(PWSObject *node, TFormObject *object) {
    if (node) UFLSetProperty(node, kViewerPropertyOwner, viewer->ViewerId(), reinterpret_cast<uintptr_t>(object));
}

void TFormObject::DetachFromNode() {
    // The image is let go first, since finding it needs the viewer and the image data node. It is
    // also safe to repeat, because LeaveImage clears its own flag.
    LeaveImage();
    if (!viewer) return;
    // The form level is also attached to the form's global item.
    PWSObject *formGlobal =
        typeCode == FL_ITEM_GLOBAL && !parent && formNode ? UFLGetChildren(UFLGetChildren(formNode)) : nullptr;
    for (PWSObject *node : {itemNode, formGlobal}) {
        // When the page's global item and the form's are the same node, it is handled once only.
        if (!node || (node == formGlobal && node == itemNode)) continue;
        // The head knows it is one: its node need not be asked.
        TFormObject *head = node == itemNode && headOnNode_ ? this : FromNode(node);
        if (head == this) {
            // A departing head hands the node to its successor. With no successor this stores
            // null, so later lookups find nothing.
            AttachUserData(node, nextOnNode);
            if (nextOnNode) nextOnNode->headOnNode_ = true;
        } else {
            // The chain is linked one way only, so a member further down is found by walking from
            // the head to the object that points at it.
            for (TFormObject *o = head; o; o = o->nextOnNode)
                if (o->nextOnNode == this) {
                    o->nextOnNode = nextOnNode;
                    break;
                }
        }
    }
    nextOnNode = nullptr;
    headOnNode_ = false;
}

void TFormObject::MeasureCharHeight() {
    int w = 0, h = 0;
    // Zero columns and one row are asked for because only the returned line height matters; the
    // width and height written are thrown away. Without a font the height is 0.
    size.charHeight = font.handle ? MeasureFontCell(0, 1, font.handle, &w, &h, viewer->Display()) : 0;
}

void TFormObject::ReadOptions(const LayoutRect &previous) {
    // A cell on another page already holds its full reference as its name, which must not be
    // replaced by the short one.
    if (!ownsName) name = NodeName(itemNode);
    // The head of the node's chain of this viewer's objects becomes the next.
    TFormObject *head = FromNode(itemNode);
    // Several objects of one viewer can stand on a node, chained with the newest first. The test
    // keeps a second reading by the head from linking the object to itself, which would make the
    // chain endless.
    if (head != this) {
        nextOnNode = head;
        if (head) head->headOnNode_ = false;
        AttachUserData(itemNode, this);
        headOnNode_ = true;
    }
    const char *itemType = type_name_of(typeCode);
    TOptionSet seen;
    TOptionSet pageGlobal;  // codes the page's global item gives (form level)
    const TOptionSet &applied = AppliedOptionCodes();
    const bool formLevel = typeCode == FL_ITEM_GLOBAL && !parent;
    PWSObject *formGlobal = formLevel && formNode ? UFLGetChildren(UFLGetChildren(formNode)) : nullptr;
    // When the object already stands on the form's global item, clearing this keeps the same
    // options from being walked twice.
    if (formGlobal == itemNode) formGlobal = nullptr;
    PWSObject *option = itemNode ? UFLGetChildren(itemNode) : nullptr;
    bool inFormGlobal = false;
    // A page global without options never reaches the switch at the foot of the loop, so the walk
    // starts on the form's global item at once.
    if (!option && formGlobal) {
        AttachUserData(formGlobal, this);
        option = UFLGetChildren(formGlobal);
        inFormGlobal = true;
    }
    while (option) {
        const uint16_t code = static_cast<uint16_t>(UFLGetRefCode(option));
        // The page's codes are noted so that the form's global item can only add to them. If both
        // give a bgcolor, the page's is applied and the form's is skipped without a duplicate
        // message.
        if (!inFormGlobal && formLevel) pageGlobal.Add(code);
        // Only the first location is kept. Location options are then skipped below, as they are
        // worked out by the layout and not by ApplyOption.
        if (code == FL_OPTION_ITEMLOCATION && !inFormGlobal && !locationNode_) locationNode_ = option;
        bool skip = code == FL_OPTION_ITEMLOCATION || (inFormGlobal && pageGlobal.Has(code));
        if (!skip && code == kOptionUnknown) {
            // An option is named by its identifier.
            if (formLevel && NodeName(option) == "pwv_settings") viewer->ReadSettings(UFLGetParent(option));
            skip = true;
        }
        // An option nothing here reads (most of an item's built ones) is passed over
        // without asking whether the item may have it.
        if (!skip && !applied.Has(code)) skip = true;
        // The validity check comes last because it can cost a library call, and the cheaper tests
        // have dropped most options by now.
        if (!skip && !viewer->optionValidity.Valid(itemType, typeCode, code)) skip = true;
        if (!skip) ApplyOption(option, code, seen);
        option = UFLGetNext(option);
        // When the page's options run out, the walk goes on once through the form's global item.
        // The flag set here both ends this switching and turns on the skipping of codes already
        // given.
        if (!option && formGlobal && !inFormGlobal) {
            AttachUserData(formGlobal, this);
            option = UFLGetChildren(formGlobal);
            inFormGlobal = true;
        }
    }
    // From here on a missing value or label node means the item has none, so the getters stop
    // searching for it. It must be set before AfterOptions, which asks for colours.
    optionsRead_ = true;
    AfterOptions();
    // The layout needs the final font, border and image sizes, so it follows AfterOptions. A cell
    // is laid out without a previous rectangle, and the form level is not laid out at all.
    if (!formLevel && typeCode != FL_ITEM_CELL) Layout(previous);
    else if (typeCode == FL_ITEM_CELL) Layout(LayoutRect{});
    CheckInvariants();
}

const TOptionSet &TFormObject::AppliedOptionCodes() {
    // The set is built on first use and shared by all objects. It must name the same codes as the
    // cases in ApplyOption: one missing here is silently passed over, and one without a case there
    // reaches the assertion.
    static const TOptionSet codes = [] {
        TOptionSet set;
        for (uint16_t code :
             {FL_OPTION_ACTIVE, FL_OPTION_EDITSTATE, FL_OPTION_FONTINFO, FL_OPTION_LABELFONTINFO, FL_OPTION_GROUP,
              FL_OPTION_SCROLLVERT, FL_OPTION_TYPE, FL_OPTION_URL, FL_OPTION_VALUE, FL_OPTION_BGCOLOR,
              FL_OPTION_BORDERCOLOR, FL_OPTION_BORDERWIDTH, FL_OPTION_LABELBORDERWIDTH, FL_OPTION_DELAY,
              FL_OPTION_THICKNESS, FL_OPTION_COLUMNWIDTH, FL_OPTION_FONTCOLOR, FL_OPTION_FORMAT, FL_OPTION_HELP,
              FL_OPTION_IMAGE, FL_OPTION_JUSTIFY, FL_OPTION_LABEL, FL_OPTION_LABELBGCOLOR,
              FL_OPTION_LABELBORDERCOLOR, FL_OPTION_LABELFONTCOLOR, FL_OPTION_SCROLLHORIZ, FL_OPTION_SIZE,
              FL_OPTION_VISIBLEROWS, FL_OPTION_BOUNDINGBOX, FL_OPTION_PRINTBGCOLOR, FL_OPTION_PRINTLABELBGCOLOR,
              FL_OPTION_PRINTFONTCOLOR, FL_OPTION_PRINTLABELFONTCOLOR, FL_OPTION_VISIBLE})
            set.Add(code);
        return set;
    }();
    return codes;
}

// Lays one option over the inherited values. Each case decides whether the option is the first to
// set its field; a later one is reported at the end and changes nothing.
void TFormObject::ApplyOption(PWSObject *option, uint16_t code, TOptionSet &seen) {
    LazyOptionText t(option);
    bool duplicate = false;
    const bool formLevel = typeCode == FL_ITEM_GLOBAL && !parent;
    const bool fieldLike = typeCode == FL_ITEM_FIELD || typeCode == FL_ITEM_COMBOBOX;
    switch (code) {
    case FL_OPTION_ACTIVE:
    case FL_OPTION_EDITSTATE:
    case FL_OPTION_FONTINFO:
    case FL_OPTION_LABELFONTINFO:
    case FL_OPTION_GROUP:
    case FL_OPTION_SCROLLVERT:
    case FL_OPTION_TYPE:
    case FL_OPTION_URL:
    case FL_OPTION_VALUE:
        // First wins: a second one is a duplicate.
        if (!(duplicate = already(seen, code))) DecodeOption(code, option);
        break;
    case FL_OPTION_BGCOLOR:
        if (!(duplicate = already(seen, code))) {
            // Keeping the node and the flag marks the colour as given, so GetBgColor stops
            // replacing it with the default for the type.
            colours.bgNode = option;
            bgColorSet_ = true;
            colours.bg = ParseColor(colours.bg, t().data());
        }
        break;
    case FL_OPTION_BORDERCOLOR:
        // Whether a colour was given is told from its value: it starts at 0 on the form level and
        // at the parent's colour elsewhere, so one that has moved away from that start makes this
        // option a duplicate.
        if ((formLevel && colours.border != 0) || (!formLevel && parent && colours.border != parent->colours.border))
            duplicate = true;
        else
            colours.border = ParseColor(colours.border, t().data());
        break;
    case FL_OPTION_BORDERWIDTH:
    case FL_OPTION_LABELBORDERWIDTH:
    case FL_OPTION_DELAY:
    case FL_OPTION_THICKNESS:
        // These are simply overwritten: the last one read counts, and no duplicate is reported.
        DecodeOption(code, option);
        break;
    case FL_OPTION_COLUMNWIDTH:
        // The size option sets the same flag, so whichever of the two comes first fixes the width
        // and the other is reported.
        if (size.widthGiven)
            duplicate = true;
        else if (IsNumericText(t()) && std::atol(t().data()) > 0) {
            // The check above lets only numbers over 0 through. For "0" or "abc" the width stays
            // open, and a later option may still give it.
            size.width = static_cast<int32_t>(std::atol(t().data()));
            size.widthGiven = true;
        }
        break;
    case FL_OPTION_FONTCOLOR:
        if (!(duplicate = already(seen, code))) {
            colours.fontNode = option;
            fontColorSet_ = true;
            colours.font = ParseColor(colours.font, t().data());
        }
        break;
    case FL_OPTION_FORMAT:
        if (!(duplicate = already(seen, code))) formatNode = option;
        break;
    case FL_OPTION_HELP:
        if (!(duplicate = already(seen, code))) {
            // The option's text names a help item on the same page. If that item is missing or its
            // active option is "off", the help text stays empty and the viewer is told there is
            // none.
            PWSObject *help = FindItem(pageNode, std::string(t()));
            PWSObject *active = FindOption(help, FL_OPTION_ACTIVE);
            if (help && !(active && NodeValue(active) == "off")) helpText = NodeValue(FindOption(help, FL_OPTION_VALUE));
            viewer->HelpItem(this, !helpText.empty());
        }
        break;
    case FL_OPTION_IMAGE:
        if (hasImage) {
            duplicate = true;
        } else {
            hasImage = true;
            // The picture is found through the image option's reference. A null result still
            // leaves hasImage set, and ReadImages deals with the missing data.
            imageDataNode = UFLDereference(itemNode, "image->mimedata", 0, 0x10000u);
        }
        break;
    case FL_OPTION_JUSTIFY:
        // The first value other than the default wins, and a later one is dropped without a
        // message.
        if (justify == kJustifyDefault) DecodeOption(code, option);
        break;
    case FL_OPTION_LABEL:
        if (!(duplicate = already(seen, code))) label.node = option;
        break;
    case FL_OPTION_LABELBGCOLOR:
        if (!(duplicate = already(seen, code))) {
            label.colours.bgNode = option;
            labelBgColorSet_ = true;
            label.colours.bg = ParseColor(label.colours.bg, t().data());
        }
        break;
    case FL_OPTION_LABELBORDERCOLOR:
        // Both 0 and the not-set marker count as open: items start the label border at 0, and the
        // form level starts it with the marker.
        if (label.colours.border == 0 || label.colours.border == kNotSetColour)
            label.colours.border = ParseColor(label.colours.border, t().data());
        else
            duplicate = true;
        break;
    case FL_OPTION_LABELFONTCOLOR:
        if (!(duplicate = already(seen, code))) {
            label.colours.fontNode = option;
            labelFontColorSet_ = true;
            label.colours.font = ParseColor(label.colours.font, t().data());
        }
        break;
    case FL_OPTION_SCROLLHORIZ: {
        // A centred or right-justified field read earlier has already forced scrollHoriz to never.
        // The first scrollhoriz option then finds it changed without being a duplicate, so no
        // message is given for it.
        const bool byJustify = fieldLike && (justify == kJustifyCenter || justify == kJustifyRight);
        if (scrollHoriz == kScrollDefault && !already(seen, code)) {
            DecodeOption(code, option);
        } else if (!byJustify) {
            duplicate = true;
        }
        break;
    }
    case FL_OPTION_SIZE: {
        // One dimension set earlier by columnwidth or visiblerows is enough to make the whole size
        // option a duplicate.
        if (size.widthGiven || size.heightGiven) {
            duplicate = true;
            break;
        }
        const char *given[2] = {"", ""};
        const size_t count = ForEachElement(option, [&given](size_t i, const char *value) {
            if (i < 2) given[i] = value;
        });
        // An element that is missing reads as an empty text and so as 0, which leaves that
        // dimension open.
        const long w = std::atol(given[0]);
        const long h = std::atol(given[1]);
        if (w > 0) {
            size.width = static_cast<int32_t>(w);
            size.widthGiven = true;
        }
        if (h > 0) {
            size.height = static_cast<int32_t>(h);
            size.heightGiven = true;
        }
        if (typeCode == FL_ITEM_LINE) {
            // A line's 0 counts as given beside a given other dimension.
            if (size.heightGiven && count > 0 && w == 0) size.widthGiven = true;
            if (size.widthGiven && count > 1 && h == 0) size.heightGiven = true;
        }
        break;
    }
    case FL_OPTION_VISIBLEROWS:
        if (size.heightGiven)
            duplicate = true;
        else if (IsNumericText(t()) && std::atol(t().data()) > 0) {
            size.height = static_cast<int32_t>(std::atol(t().data()));
            size.heightGiven = true;
        }
        break;
    case FL_OPTION_BOUNDINGBOX:
        // On the form level the first box wins, so the page's stands. Any other item replaces the
        // box it inherited from the form level.
        if (!formLevel || !edgeNode) {
            edgeNode = option;
            const char *sides[] = {"left", "top", "right", "bottom"};
            int32_t *widths[] = {&edgeLeft, &edgeTop, &edgeRight, &edgeBottom};
            std::vector<std::string> e = OptionElements(option);
            for (int i = 0; i < 4; ++i) {
                PWSObject *named = ElementNamed(option, sides[i]);
                // A side given by name goes before one given by position, and a side given neither
                // way is 0. Two unnamed elements "10" and "5" set left to 10 and top to 5, with
                // right and bottom 0.
                std::string v = named ? NodeValue(named) : (static_cast<size_t>(i) < e.size() ? e[i] : "");
                *widths[i] = static_cast<int32_t>(std::atol(v.c_str()));
            }
        }
        break;
    case FL_OPTION_PRINTBGCOLOR:
    case FL_OPTION_PRINTLABELBGCOLOR:
    case FL_OPTION_PRINTFONTCOLOR:
    case FL_OPTION_PRINTLABELFONTCOLOR: {
        uint32_t &target = code == FL_OPTION_PRINTBGCOLOR        ? colours.printBg
                           : code == FL_OPTION_PRINTLABELBGCOLOR ? label.colours.printBg
                           : code == FL_OPTION_PRINTFONTCOLOR    ? colours.printFont
                                                                 : label.colours.printFont;
        // The marker, not the set of seen codes, tells whether the colour was given. This works
        // because AfterOptions fills the print colours only when the walk is over.
        if (target != kNotSetColour)
            duplicate = true;
        else
            target = ParseColor(target, t().data());
        break;
    }
    case FL_OPTION_VISIBLE:
        // A visible option on a global item has no effect, and a repeated one is not reported.
        if (typeCode == FL_ITEM_GLOBAL) break;
        if (!(duplicate = already(seen, code))) DecodeOption(code, option);
        break;
    default:
        assert(!"the walk passes on only the options read here (AppliedOptionCodes)");
        break;
    }
    if (duplicate) {
        char message[512];
        // The text is cut to the buffer when the names are long; it always ends in a zero byte.
        std::snprintf(message, sizeof message, "Duplicate option in %s.%s", name.c_str(), NodeName(option).c_str());
        PWS_FAIL_TEXT(PWS_FN_TFormObjectReadOptions, PWS_MSG_TF_OBJECT_CREATION_FAILED, message);
    }
}

namespace {

// A width option: a number of 0 or more; anything else gives the width the item has
// without the option.
int32_t read_width(std::string_view text, int32_t without) {
    // "3" gives 3 and "0" gives 0, while "abc" gives the fallback. The number is read from data(),
    // so the view has to end in a zero byte, as an option's text does.
    return IsNumericText(text) && std::atol(text.data()) >= 0 ? static_cast<int32_t>(std::atol(text.data())) : without;
}

}  // namespace

// The width an item has without an option of its own, also used when its option holds no valid
// number. The type decides first: labels, spacers and boxes before 3.2.0 have none, checks and
// radios have 1, and the rest take the parent's.
int32_t TFormObject::InheritedBorderWidth() const {
    if (typeCode == FL_ITEM_LABEL || typeCode == FL_ITEM_SPACER ||
        (typeCode == FL_ITEM_BOX && !FormVersionAtLeast(kVersion320)))
        return 0;
    if (typeCode == FL_ITEM_CHECK || typeCode == FL_ITEM_RADIO) return 1;
    return parent ? parent->borderWidth : 0;
}

// These are the codes for which DecodeOption returns true, so a case added there belongs here as
// well.
const std::vector<uint16_t> &TFormObject::DecodedOptionCodes() {
    static const std::vector<uint16_t> codes = {
        FL_OPTION_ACTIVE,     FL_OPTION_BORDERWIDTH, FL_OPTION_DELAY,       FL_OPTION_EDITSTATE,
        FL_OPTION_FONTINFO,   FL_OPTION_GROUP,       FL_OPTION_JUSTIFY,     FL_OPTION_LABELBORDERWIDTH,
        FL_OPTION_LABELFONTINFO, FL_OPTION_SCROLLHORIZ, FL_OPTION_SCROLLVERT, FL_OPTION_THICKNESS,
        FL_OPTION_TYPE,       FL_OPTION_URL,         FL_OPTION_VALUE,       FL_OPTION_VISIBLE};
    return codes;
}

// Writes the option's meaning into the fields whatever they held, without looking for duplicates;
// ApplyOption does that before it calls. This lets a changed option be decoded again later. False
// means the code is not handled here.
bool TFormObject::DecodeOption(uint16_t code, PWSObject *option) {
    LazyOptionText t(option);
    const bool fieldLike = typeCode == FL_ITEM_FIELD || typeCode == FL_ITEM_COMBOBOX;
    // A centred or right-justified field wraps its words and never scrolls sideways,
    // whichever of justify and scrollhoriz is read last.
    auto wrapWhenJustified = [&] {
        if (fieldLike && (justify == kJustifyCenter || justify == kJustifyRight)) {
            scrollHoriz = kScrollNever;
            wordWrap = true;
        }
    };
    switch (code) {
    case FL_OPTION_ACTIVE:
        activeNode = option;
        return true;
    case FL_OPTION_BORDERWIDTH:
        borderWidth = read_width(t(), InheritedBorderWidth());
        return true;
    case FL_OPTION_LABELBORDERWIDTH:
        label.borderWidth = read_width(t(), 0);
        return true;
    case FL_OPTION_THICKNESS:
        // A line keeps its thickness in the border width. On any other item the option is accepted
        // and changes nothing.
        if (typeCode == FL_ITEM_LINE) borderWidth = read_width(t(), InheritedBorderWidth());
        return true;
    case FL_OPTION_DELAY: {
        std::vector<std::string> e = OptionElements(option);
        // The old delay is cleared first, so a malformed option leaves none. The elements "repeat"
        // and "30" give a repeating delay of 30 seconds, and a number below -1 is raised to -1.
        delaySeconds = 0;
        delayRepeat = false;
        if (e.size() >= 2 && (e[0] == "repeat" || e[0] == "once") && IsNumericText(e[1])) {
            delayRepeat = e[0] == "repeat";
            delaySeconds = std::max<int32_t>(-1, static_cast<int32_t>(std::atol(e[1].c_str())));
        }
        return true;
    }
    case FL_OPTION_EDITSTATE:
        editStateNode = option;
        // Any text but the two known ones, an empty one included, makes the item writable.
        editState = t() == "readonly" ? kEditReadOnly : t() == "writeonly" ? kEditWriteOnly : kEditReadWrite;
        return true;
    case FL_OPTION_FONTINFO:
        font.infoNode = option;
        ReadFontInfo(option, false);
        return true;
    case FL_OPTION_LABELFONTINFO:
        label.font.infoNode = option;
        ReadFontInfo(option, true);
        return true;
    case FL_OPTION_GROUP:
        groupNode = option;
        // The group text is kept only for radios, and copied, because the view ends with this
        // call. Cells are gathered later through the group node instead.
        if (typeCode == FL_ITEM_RADIO) radioGroup.assign(t());
        return true;
    case FL_OPTION_JUSTIFY:
        justify = t() == "center"  ? kJustifyCenter
                  : t() == "left"  ? kJustifyLeft
                  : t() == "right" ? kJustifyRight
                                 : kJustifyDefault;
        wrapWhenJustified();
        return true;
    case FL_OPTION_SCROLLHORIZ:
        scrollHoriz = t() == "never" || t() == "wordwrap" ? kScrollNever
                      : t() == "always"                   ? kScrollAlways
                                                          : kScrollDefault;
        // This resets wordWrap for each option read, so the justify rule must run after it;
        // otherwise a plain "never" on a centred field would switch the wrapping off.
        wordWrap = t() == "wordwrap";
        wrapWhenJustified();
        return true;
    case FL_OPTION_SCROLLVERT:
        scrollVert = t() == "never"    ? kScrollNever
                     : t() == "always" ? kScrollAlways
                     : t() == "fixed"  ? kScrollFixed
                                     : kScrollDefault;
        return true;
    case FL_OPTION_TYPE:
        actionKind = action_kind(t());
        return true;
    case FL_OPTION_URL:
        ReadUrl(option);
        return true;
    case FL_OPTION_VALUE:
        valueNode = option;
        return true;
    case FL_OPTION_VISIBLE:
        if (typeCode != FL_ITEM_GLOBAL) visible = t() == "off" ? kVisibleOff : kVisibleOn;
        return true;
    default:
        return false;
    }
}

void TFormObject::ReadScrollOptions() {
    // The justify rule leaves marks in these fields, so they go back to their defaults before the
    // three options are read again. Otherwise a field changed from centred to left would go on
    // wrapping.
    scrollVert = scrollHoriz = kScrollDefault;
    wordWrap = false;
    for (uint16_t code : {FL_OPTION_JUSTIFY, FL_OPTION_SCROLLHORIZ, FL_OPTION_SCROLLVERT})
        if (PWSObject *option = FindOption(itemNode, code)) DecodeOption(code, option);
}

void TFormObject::ReadUrl(PWSObject *option) {
    requests.clear();
    PWSObject *child = UFLGetChildren(option);
    if (!child) {
        // An option without elements is taken as one address only before 4.2.0; from then on it
        // gives no request.
        if (!FormVersionAtLeast(kVersion420)) {
            std::string own = NodeValue(option);
            if (!own.empty()) requests.push_back(own);
        }
        return;
    }
    for (; child; child = UFLGetNext(child)) {
        std::string url = NodeValue(child);
        // Empty addresses are left out, so the list can be shorter than the number of elements.
        if (!url.empty()) requests.push_back(url);
    }
}

// Returns -1 when a style word is unknown or no font could be made, else 0. With an unknown word
// the font is still set from the rest of the description.
int TFormObject::ReadFontInfo(PWSObject *option, bool forLabel) {
    const uint32_t version = GetFormVersion();
    int size = DefaultFontSize(version), weight = DefaultFontWeight(version), italic = 0, underline = 0;
    int result = 0;
    // The face, the size, then the style words; an option without elements is a face.
    const char *faceText = nullptr, *sizeText = nullptr;
    // Later words override earlier ones: "bold" followed by "plain" gives 400. Empty words are
    // passed over, and words are known by their beginning in any case.
    const size_t count = ForEachElement(option, [&](size_t i, const char *e) {
        if (i == 0)
            faceText = e;
        else if (i == 1)
            sizeText = e;
        else if (begins_nocase(e, "bold"))
            weight = 700;
        else if (begins_nocase(e, "plain"))
            weight = 400;
        else if (begins_nocase(e, "italic"))
            italic = 1;
        else if (begins_nocase(e, "underline"))
            underline = 1;
        else if (*e)
            result = -1;
    });
    if (count == 0) faceText = NodeLiteral(option);
    if (sizeText) {
        size = static_cast<int>(std::atol(sizeText));
        // Text that is no number reads as 0 and so takes the default too: 8 from 3.2.0 on, 14
        // before.
        if (size < 1) size = DefaultFontSize(version);
    }
    // The size must be final before the face is mapped, as sizes of 5 or less turn most faces into
    // "Small Fonts".
    const std::string face = MapFontFace(faceText, size);
    TFontHandle made = AcquireFont(viewer->Prefs().singleFixedFont, face.c_str(), size, weight, italic, underline,
                                   viewer->Display(), version);
    if (!made) {
        ReleaseFont(made);  // the description's use of the cache entry
        return -1;
    }
    TFontRecord &target = forLabel ? label.font : font;
    // The record is touched only once a font is in hand, so after a failure the item keeps the
    // font and the description it had.
    target.face = face;
    target.size = size;
    target.weight = weight;
    target.italic = italic;
    target.underline = underline;
    SetFont(target, made, true);
    // The character height follows the item's own font, so a label font does not change it.
    if (!forLabel) MeasureCharHeight();
    return result;
}

void TFormObject::AfterOptions() {
    const bool formLevel = typeCode == FL_ITEM_GLOBAL && !parent;
    // From 4.0.1 on, a print colour not given takes the screen colour. On older forms it stays not
    // set, and the black-and-white step below leaves it so.
    if (FormVersionAtLeast(kVersion401)) {
        if (colours.printBg == kNotSetColour) colours.printBg = colours.bg;
        if (label.colours.printBg == kNotSetColour) label.colours.printBg = label.colours.bg;
        if (colours.printFont == kNotSetColour) colours.printFont = colours.font;
        if (label.colours.printFont == kNotSetColour) label.colours.printFont = label.colours.font;
    }
    // Backgrounds other than black turn white and fonts other than white turn black: grey 0xC0C0C0
    // behind red text prints as black on white. White on black is kept, and colours that are not
    // opaque are left alone.
    if (viewer->Prefs().blackAndWhitePrinting) {
        for (uint32_t *bg : {&colours.printBg, &label.colours.printBg})
            if (*bg != kNotSetColour && IsOpaque(*bg) && (*bg & 0x00FFFFFFu) != 0) *bg = 0xFFFFFFu;
        for (uint32_t *fg : {&colours.printFont, &label.colours.printFont})
            if (*fg != kNotSetColour && IsOpaque(*fg) && (*fg & 0x00FFFFFFu) != 0xFFFFFFu) *fg = 0;
    }
    // The default is settled only now because the walk uses kJustifyDefault to mean that no
    // justify option has been read yet.
    if (justify == kJustifyDefault)
        justify = (typeCode == FL_ITEM_BUTTON || typeCode == FL_ITEM_POPUP) ? kJustifyCenter : kJustifyLeft;
    if (formLevel || typeCode == FL_ITEM_CELL) {
        // A cell usually borrows its owner's font, and no fontinfo option then measures it, so the
        // height is measured here before its layout.
        if (typeCode == FL_ITEM_CELL) MeasureCharHeight();
        return;
    }
    // The images come first, since their palettes are registered together with the item's colours.
    ReadImages();
    RegisterColours();
}

// Buttons and labels that use the same picture share one image object, kept on the picture's node
// for each viewer. A tablet holds its picture in tabletImage instead, so it gets null here.
TImageObject *TFormObject::GetImage() {
    if (typeCode == FL_ITEM_TABLET || !imageDataNode) return nullptr;
    uintptr_t value = 0;
    if (UFLGetProperty(imageDataNode, kViewerPropertyOwner, viewer->ViewerId(), &value) != 0) return nullptr;
    return reinterpret_cast<TImageObject *>(value);
}

void TFormObject::LeaveImage() {
    if (!imageUsed_) return;
    // Clearing the flag before anything else means one use is given back once, however often this
    // is called.
    imageUsed_ = false;
    TImageObject *image = GetImage();
    if (!image) return;
    if (--image->references <= 0) {
        // The node's entry is cleared before the object is deleted, so the next item to look finds
        // nothing and makes a new image.
        UFLSetProperty(imageDataNode, kViewerPropertyOwner, viewer->ViewerId(), 0);
        delete image;
    }
}

namespace {

// The pixels decoded so far for the images of a form by a viewer, kept on the
// form node so that every item of the form counts against one budget.
struct FormImagePixels {
    PWSObject *form = nullptr;
    uint32_t viewerId = 0;
    int64_t pixels = 0;
    // Loads the running total from the form node, or starts at 0 when none is stored yet. Two of
    // these alive for one form and viewer would overwrite each other's total.
    FormImagePixels(PWSObject *formNode, uint32_t viewer) : form(formNode), viewerId(viewer) {
        uintptr_t value = 0;
        if (form && UFLGetProperty(form, kViewerPropertyImagePixels, viewerId, &value) == 0)
            pixels = int64_t(value);
    }
    // Writing back in the destructor covers each early return in ReadImages, so pixels already
    // counted are not lost when a later step fails.
    ~FormImagePixels() {
        if (form) UFLSetProperty(form, kViewerPropertyImagePixels, viewerId, uintptr_t(pixels));
    }
};

}  // namespace

void TFormObject::ReadImages() {
    if (!hasImage) return;
    const TGamma &gamma = viewer->Prefs().gamma;
    const TImageLimits &limits = viewer->Prefs().imageLimits;
    FormImagePixels decoded(formNode, viewer->ViewerId());
    if (typeCode == FL_ITEM_BUTTON || typeCode == FL_ITEM_LABEL) {
        TImageObject *image = GetImage();
        if (image) {
            // Only an image found on the node is counted up here. LeaveImage takes this use off
            // again, guided by imageUsed_.
            ++image->references;
        } else if (imageDataNode) {
            auto *made = new TImageObject(imageDataNode, gamma, limits, &decoded.pixels);
            if (made->invalid()) {
                // A picture without data is dropped quietly; the failure is reported only when
                // data were there and made no image.
                if (made->hadData())
                    PWS_FAIL_TEXT(PWS_FN_TFormObjectReadImages, PWS_MSG_TF_IMAGE_NOT_CREATED, name.c_str());
                delete made;
            } else {
                // Once it is on the node, the next item with the same picture shares this image
                // and decodes nothing more against the budget.
                UFLSetProperty(imageDataNode, kViewerPropertyOwner, viewer->ViewerId(),
                               reinterpret_cast<uintptr_t>(made));
                image = made;
            }
        }
        if (image) {
            imageUsed_ = true;
            imageWidth = image->width();
            imageHeight = image->height();
        }
    } else if (typeCode == FL_ITEM_TABLET) {
        void *bytes = nullptr;
        int32_t size = 0;
        PWSObject *dataItem = imageDataNode ? UFLGetParent(imageDataNode) : nullptr;
        // A data item that holds no picture yet (a tablet nobody drew on, or one that
        // names only its type) leaves the tablet blank: that is no error.
        if (!dataItem) {
            PWSObject *option = FindOption(itemNode, FL_OPTION_IMAGE);
            const std::string named = NodeValue(option);
            // With no picture found, the option may still name something that exists, and the
            // tablet is then blank without an error. Otherwise the failure is reported further
            // down.
            if (!named.empty() && UFLDereference(option, named.c_str(), 0, 0x20000u)) return;
        } else if (UFLGetBinMemLiteralByRef(dataItem, "mimedata", 0, &bytes, &size) == 0 && size == 0) {
            return;
        }
        if (!dataItem || UFLGetBinMemLiteralByRef(dataItem, "mimedata", 0, &bytes, &size) != 0 ||
            !bytes || size <= 0) {
            PWS_FAIL_TEXT(PWS_FN_TFormObjectReadImages, PWS_MSG_TF_IMAGE_NOT_CREATED, name.c_str());
            return;
        }
        // Too many pixels: shown as a missing image.  Bytes that declare no size are
        // not decoded: data that make no image.
        int64_t w = 0, h = 0;
        // The size is read from the header before anything is decoded, so that a picture beyond
        // the limits costs no memory for its pixels.
        const bool sized = ImageHeaderSize(bytes, size, &w, &h);
        if (sized && !AdmitImage(bytes, size, limits, &decoded.pixels)) return;
        IMGImage *image = sized ? IMGNewImage() : nullptr;
        if (!image || IMGReadFromMem(image, bytes, size) != 0) {
            // A failed read leaves the new image with this function, so it is freed here; the
            // tablet keeps whatever image it had.
            if (image) IMGFreeImage(&image);
            PWS_FAIL_TEXT(PWS_FN_TFormObjectReadImages, PWS_MSG_TF_IMAGE_NOT_CREATED, name.c_str());
            return;
        }
        // A 24-bit picture is brought down to 8 bits, and the gamma correction then works on the
        // result. RegisterColours later takes the tablet's colours from its palette.
        if (IMGGetDepth(image) == 24) IMGConvert24To8(image);
        IMGGammaCorrect(image, gamma.red, gamma.green, gamma.blue);
        // The former picture is freed only when its successor is ready, so a repeated reading
        // neither leaks it nor loses it on failure.
        if (tabletImage) IMGFreeImage(&tabletImage);
        tabletImage = image;
        imageWidth = IMGGetWidth(image);
        imageHeight = IMGGetHeight(image);
    }
}

void TFormObject::RegisterColours() {
    TColorList &colors = viewer->Colors();
    if (typeCode == FL_ITEM_LINE) {
        colors.Add(colours.font, kWeightBackground);
        // A line is drawn in its font colour, so that colour is registered with the weight of a
        // background and stored as the background as well.
        colours.bg = colours.font;
    } else {
        // One look at the item's check state serves the four colours.
        const Colours c = GetColours();
        colors.Add(c.bg, kWeightBackground);
        colors.Add(c.labelBg, kWeightBackground);
        colors.Add(c.font, kWeightFont);
        colors.Add(c.labelFont, kWeightFont);
    }
    if (TImageObject *image = imageUsed_ ? GetImage() : nullptr) {
        // The palette is registered before FreePixels is called on the shared image.
        for (int i = 0; i < image->PaletteSize(); ++i) colors.Add(image->PaletteColour(i), kWeightImage);
        image->FreePixels();
    } else if (tabletImage) {
        IMGPaletteNode *palette = IMGGetPalette(tabletImage);
        const int n = IMGGetPaletteSize(tabletImage);
        // The colours are packed with red in the lowest byte: red 0x12, green 0x34 and blue 0x56
        // give 0x563412. Without a palette the loop does not run.
        for (int i = 0; palette && i < n; ++i)
            colors.Add(uint32_t(palette[i].red) | uint32_t(palette[i].green) << 8 | uint32_t(palette[i].blue) << 16,
                       kWeightImage);
    }
}

void TFormObject::EnsureTabletData() {
    // Once an image option exists the flag is set, so calling this again makes no second data
    // item.
    if (typeCode == FL_ITEM_TABLET && !hasImage) MakeTabletData();
}

void TFormObject::MakeTabletData() {
    // A print-only view changes nothing in the form, and a signed page cannot change.
    if (viewer->PrintOnly() || UFLGetSigLockCount(itemNode) > 0 || UFLGetSigLockCount(pageNode) > 0) return;
    std::string dataName;
    for (long n = 1; n < 100000; ++n) {
        char candidate[300];
        std::snprintf(candidate, sizeof candidate, "%sData%ld", name.c_str(), n);
        // The first free name on the page is taken: a tablet named Sketch gets SketchData1, or
        // SketchData2 when the first is in use. If none is free the name stays empty and the
        // failure is shown below.
        if (!FindItem(pageNode, candidate)) {
            dataName = candidate;
            break;
        }
    }
    // 2: right after the relative node (the new item stands beside the tablet).
    PWSObject *data = dataName.empty() ? nullptr : UFLCreate(itemNode, 2, "data", nullptr, nullptr, dataName.c_str());
    if (!data) {
        if (viewer->Messages())
            viewer->Messages()->Show("A tablet item has no associated data item", "Error Creating Image",
                                     pwgui::Buttons::Ok, pwgui::Icon::Error);
        return;
    }
    // 1: as the relative node's last child.
    PWSObject *image = UFLCreate(itemNode, 1, nullptr, dataName.c_str(), nullptr, "image");
    if (!image) {
        if (viewer->Messages())
            viewer->Messages()->Show("A tablet item has no image option", "Error Creating Image", pwgui::Buttons::Ok,
                                     pwgui::Icon::Error);
        return;
    }
    // Set only when both the data item and the image option stand, so a failed attempt can be made
    // again.
    hasImage = true;
}

// ---- values and effective colours ----

const char *TFormObject::ValueLiteral() {
    // The node is searched for only while the options are still unread, and the result is kept.
    // Afterwards a null node means that the item has no value.
    if (!valueNode && !optionsRead_) valueNode = FindOption(itemNode, FL_OPTION_VALUE);
    return NodeLiteral(valueNode);
}

const char *TFormObject::LabelLiteral() {
    // Before the options are read the label is looked up on each call and not kept, so ApplyOption
    // still finds label.node unset.
    return NodeLiteral(label.node || optionsRead_ ? label.node : FindOption(itemNode, FL_OPTION_LABEL));
}

const char *TFormObject::DisplayLiteral() {
    if (typeCode == FL_ITEM_CELL) {
        const char *shown = LabelLiteral();
        // A cell shows its label, and its value when the label is empty.
        return *shown ? shown : ValueLiteral();
    }
    if (typeCode == FL_ITEM_POPUP) {
        const char *value = ValueLiteral();
        // The popup's value holds the name of the chosen cell, so the text shown is that cell's
        // own. A cell that is inactive or does not select is passed over, and with no match the
        // popup shows its label.
        for (TFormObject *c = firstCell; c; c = c->nextInGroup)
            if (c->name == value && c->actionKind == kActionSelect && c->IsActive()) return c->DisplayLiteral();
        return LabelLiteral();
    }
    return ValueLiteral();
}

std::string TFormObject::GetValueText() { return ValueLiteral(); }
std::string TFormObject::GetLabelText() { return LabelLiteral(); }
std::string TFormObject::GetDisplayText() { return DisplayLiteral(); }

// Any result other than 0 counts as a failed check. An object without an item cannot fail.
bool TFormObject::FormatFails() { return itemNode && UFLGetFormatResult(itemNode) != 0; }

// A cell whose value fails its check and is not empty cannot be chosen.  Any other item
// stays active when it fails: the user must be able to reach it and mend the value (its
// background shows the error colour).
bool TFormObject::ActiveWhen(bool fails) {
    // The caller passes in the result of the format check, so that one check can serve both the
    // active state and the colours.
    if (typeCode == FL_ITEM_CELL && !itemNode) return false;
    if (fails && typeCode == FL_ITEM_CELL) {
        if (!valueNode && !optionsRead_) valueNode = FindOption(itemNode, FL_OPTION_VALUE);
        char *value = nullptr;
        if (valueNode && UFLGetLiteral(valueNode, &value) == 0 && value && *value) return false;
    }
    if (!activeNode) return true;
    // Only the exact text "off" makes an item inactive; a missing option or any other text leaves
    // it active.
    return NodeValue(activeNode) != "off";
}

bool TFormObject::IsActive() {
    if (typeCode == FL_ITEM_CELL && !itemNode) return false;
    return ActiveWhen(FormatFails());
}

uint32_t TFormObject::FontColorWhen(bool active) {
    // The default is worked out on each call unless an option gave the colour, so a change of the
    // parent's colour is followed.
    if (!fontColorSet_) colours.font = DefaultFontColor();
    if (typeCode == FL_ITEM_GLOBAL || active) return colours.font;
    return 0xC0C0C0u;
}

uint32_t TFormObject::GetFontColor() {
    // A cell is always drawn in its owner's colour, even when it has a fontcolor option of its
    // own.
    if (typeCode == FL_ITEM_CELL && parent) return parent->GetFontColor();
    return FontColorWhen(typeCode == FL_ITEM_GLOBAL || IsActive());
}

uint32_t TFormObject::BgColorWhen(bool fails, bool active) {
    // The order of the tests sets which state shows: a line has no background of its own, a failed
    // check goes before inactivity, and only then does the item's own or default colour count.
    if (typeCode == FL_ITEM_LINE) return FontColorWhen(active);
    if (typeCode != FL_ITEM_GLOBAL && fails)
        return FTGetInputEmptyFlagByNode(itemNode) == 0 ? viewer->MandatoryColor() : viewer->ErrorColor();
    if (typeCode == FL_ITEM_BUTTON && !hasImage && !active) return 0x808080u;
    if (!bgColorSet_) colours.bg = DefaultBgColor();
    return colours.bg;
}

uint32_t TFormObject::GetBgColor() {
    if (typeCode == FL_ITEM_CELL && parent) return parent->GetBgColor();
    if (typeCode == FL_ITEM_LINE) return GetFontColor();
    // Only a plain button that passes its check needs to know whether it is active.
    const bool fails = typeCode != FL_ITEM_GLOBAL && FormatFails();
    // The active state costs further lookups, so it is asked for only where BgColorWhen would use
    // it. In the other cases true is passed and has no effect.
    const bool asksActive = !fails && typeCode == FL_ITEM_BUTTON && !hasImage;
    return BgColorWhen(fails, !asksActive || ActiveWhen(false));
}

uint32_t TFormObject::LabelFontColorWhen(bool active) {
    if (!labelFontColorSet_) label.colours.font = DefaultLabelFontColor();
    if (typeCode != FL_ITEM_GLOBAL && !active) return 0xC0C0C0u;
    return label.colours.font;
}

uint32_t TFormObject::GetLabelFontColor() { return LabelFontColorWhen(typeCode == FL_ITEM_GLOBAL || IsActive()); }

TFormObject::Colours TFormObject::GetColours() {
    // The check runs once here and its result is handed on, whereas calling the four getters in
    // turn would run it again for several of them.
    const bool fails = FormatFails();
    const bool active = ActiveWhen(fails);
    Colours c{};
    const bool cellOfParent = typeCode == FL_ITEM_CELL && parent;
    c.font = cellOfParent ? parent->GetFontColor() : FontColorWhen(active);
    c.bg = cellOfParent ? parent->GetBgColor() : BgColorWhen(fails, active);
    c.labelFont = LabelFontColorWhen(active);
    c.labelBg = GetLabelBgColor();
    c.active = active;
    return c;
}

uint32_t TFormObject::GetLabelBgColor() {
    // As with the other colours, the default is fetched afresh until an option sets one, so it
    // follows the pane.
    if (!labelBgColorSet_) label.colours.bg = DefaultLabelBgColor();
    return label.colours.bg;
}

uint32_t TFormObject::DefaultBgColor() {
    // The pane's colour is asked only where the default needs it: the pane's own
    // colour comes from the form level's background.
    auto paneColour = [this] { return viewer ? viewer->PaneBackground(state.inToolbar) : 0xFFFFFFu; };
    switch (typeCode) {
    case FL_ITEM_BUTTON: return 0xC0C0C0u;
    case FL_ITEM_CELL: return parent ? parent->GetBgColor() : paneColour();
    case FL_ITEM_LABEL: {
        const uint32_t pane = paneColour();
        // From 4.0.1 on the label lets the pane show through: the pane's red, green and blue stay
        // in the low 24 bits and the marker is added above them.
        return FormVersionAtLeast(kVersion401) ? ((pane & 0x00FFFFFFu) | kTransparent) : pane;
    }
    // Radios take the pane's colour before 3.2.0 and white from then on.
    case FL_ITEM_RADIO: return FormVersionAtLeast(kVersion320) ? 0xFFFFFFu : paneColour();
    case FL_ITEM_CHECK:
    case FL_ITEM_COMBOBOX:
    case FL_ITEM_FIELD:
    case FL_ITEM_GLOBAL:
    case FL_ITEM_LIST:
    case FL_ITEM_POPUP:
    case FL_ITEM_TOOLBAR: return 0xFFFFFFu;
    default: return paneColour();
    }
}

uint32_t TFormObject::DefaultFontColor() {
    switch (typeCode) {
    case FL_ITEM_RADIO:
    // With red in the lowest byte this is pure red. It applies to radios and checks whatever
    // colour the form level has.
    case FL_ITEM_CHECK: return 0x0000FFu;
    case FL_ITEM_GLOBAL:
        if (!parent) return 0x000000u;
        break;
    case FL_ITEM_TOOLBAR: return 0x000000u;
    default: break;
    }
    return parent ? parent->GetFontColor() : 0x000000u;
}

uint32_t TFormObject::DefaultLabelBgColor() {
    // The form level answers from its own background. Asking for the pane here would go round in a
    // circle, as the pane's colour is taken from the form level.
    if (typeCode == FL_ITEM_GLOBAL && !parent) return GetBgColor();
    const uint32_t pane = viewer ? viewer->PaneBackground(state.inToolbar) : 0xFFFFFFu;
    return FormVersionAtLeast(kVersion401) ? ((pane & 0x00FFFFFFu) | kTransparent) : pane;
}

uint32_t TFormObject::DefaultLabelFontColor() {
    if (typeCode == FL_ITEM_GLOBAL && !parent) return GetFontColor();
    return parent ? parent->GetFontColor() : 0x000000u;
}

// ---- cells ----

void TFormObject::BuildCells() {
    // The cells are built once; DeleteCells has to run before a changed group can be read. Items
    // without a group have none.
    if (firstCell || !groupNode) return;
    const std::string group = NodeValue(groupNode);
    if (group.empty()) return;
    std::vector<PWSObject *> found;
    const std::vector<PWSObject *> *cells = viewer->CellsOfGroup(group);
    // The viewer may hand over a list of the group's cells it already has. Only when it gives none
    // is the page searched, in the order of its items.
    if (!cells) {
        for (PWSObject *item = UFLGetChildren(pageNode); item; item = UFLGetNext(item))
            if (static_cast<uint16_t>(UFLGetRefCode(item)) == FL_ITEM_CELL &&
                NodeValue(FindOption(item, FL_OPTION_GROUP)) == group)
                found.push_back(item);
        cells = &found;
    }
    TFormObject *last = nullptr;
    cellCount = 0;
    if (cells->empty()) return;
    // Making a cell changes nothing its owner's colours follow from.
    const uint32_t font = GetFontColor(), bg = GetBgColor();
    for (PWSObject *item : *cells) {
        auto *cell = new TFormObject(viewer, this, item, font, bg);
        // The cells are linked in the order found, so DisplayLiteral tries them in that order.
        // This object owns them through the chain.
        if (last)
            last->nextInGroup = cell;
        else
            firstCell = cell;
        last = cell;
        ++cellCount;
    }
}

void TFormObject::DeleteCells() {
    TFormObject *cell = firstCell;
    // The chain is taken off the object before any cell is deleted, so nothing can reach a deleted
    // cell through firstCell. The successor is read before each delete, as the link goes with the
    // cell.
    firstCell = nullptr;
    while (cell) {
        TFormObject *next = cell->nextInGroup;
        delete cell;
        cell = next;
    }
    cellCount = 0;
}

}  // namespace tessform
