/*
 * tr_form_object.h - the viewer's model of one shown form item (TFormObject): the
 * options read once from the form, the fonts and colours the item draws with, and
 * the rectangle it takes on its page.  One object per shown item of a page, one for
 * the form level of each viewer (the page's and the form's global options, which
 * the items inherit), and one per cell of a list, popup or combobox.
 *
 * The object reaches the form only through the form-node functions and reaches the
 * viewer that shows it through TRenderHost, so it is built and laid out without
 * any window.
 */
#ifndef TR_FORM_OBJECT_H
#define TR_FORM_OBJECT_H

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib.h"
#include "pw_gui.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_image.h"
#include "tessform/render/tr_layout_rect.h"

struct PWSObject;

namespace tessform {

class TFormObject;

/* A set of option codes (0x4000 to 0x40FF; others are never members). */
class TOptionSet {
public:
    bool Has(uint16_t code) const { return InRange(code) && (bits_[(code & 0xFF) >> 6] >> (code & 63) & 1); }
    void Add(uint16_t code) {
        if (InRange(code)) bits_[(code & 0xFF) >> 6] |= uint64_t(1) << (code & 63);
    }

private:
    static bool InRange(uint16_t code) { return (code & 0xFF00) == 0x4000; }
    uint64_t bits_[4] = {0, 0, 0, 0};
};

/* Whether the form library allows an option on an item type, asked of it once per pair
 * of codes: the answer depends on nothing else, and every item of a page asks it for
 * each of its options.  Only the allowed answers are kept (a refused or failed question
 * is asked again). */
class TOptionValidity {
public:
    bool Valid(const char *itemType, uint32_t typeCode, uint16_t code);

private:
    // Per item type (the low bits of its code), the option codes found allowed.
    static constexpr uint32_t kItemTypes = 32;
    TOptionSet allowed_[kItemTypes];
};

/* The viewer's preferences that rendering reads. */
struct TRenderPrefs {
    TGamma gamma;
    bool blackAndWhitePrinting = false;
    bool singleFixedFont = false;
    bool boundaryCheck = false;
    TImageLimits imageLimits;
};

/* A font as an object keeps it: the description its fontinfo option gave (or the one it
 * inherited) and the font cache's entry for it.  The entry is the object's own to
 * release only when owned (made from its own option); otherwise it is its parent's or
 * its owner's.  Changed only through TFormObject::SetFont, which keeps owned entries
 * released. */
struct TFontRecord {
    std::string face;
    int32_t size = 8, weight = 400, italic = 0, underline = 0;
    PWSObject *infoNode = nullptr;  // the fontinfo option read, if any
    TFontHandle handle = nullptr;
    bool owned = false;  // never without a handle
};

/* The colours of an item's text or of its label's, as shown and as printed, with the
 * options that set them.  A print colour is kNotSetColour until an option or the form's
 * version gives it. */
constexpr uint32_t kNotSetColour = 0xFFFFFFFFu;
struct TColourRecord {
    PWSObject *fontNode = nullptr, *bgNode = nullptr;  // the fontcolor and bgcolor options
    uint32_t font = 0, bg = 0, border = 0;
    uint32_t printFont = kNotSetColour, printBg = kNotSetColour;
};

/* An item's label: the option that gives its text, the window that shows it, its
 * font, colours and border, and the size its text takes. */
struct TLabelRecord {
    PWSObject *node = nullptr;
    void *window = nullptr;
    TFontRecord font;
    TColourRecord colours{nullptr, nullptr, 0, 0, kNotSetColour};
    int32_t borderWidth = 0;
    int32_t pixelWidth = 0, pixelHeight = 0;
};

/* How much room an item asks for: its size option (characters and rows, each given
 * or not), what that comes to in pixels, the width of its control, the height of a line
 * of its text and the size of its check mark. */
struct TSizeRecord {
    int32_t width = 0, height = 0;  // characters and rows
    bool widthGiven = false, heightGiven = false;
    int32_t pixelWidth = 0, pixelHeight = 0;
    int32_t controlWidth = 0;
    int32_t charHeight = 0;
    int32_t glyph = 13;
};

/* Where an item stands in the viewer's work: the marks its passes leave on it. */
struct TItemState {
    bool inToolbar = false;       // shown in the toolbar pane, not the page pane
    bool moved = false;           // the last layout changed its rectangle
    bool rebuilding = false;      // its control is being made again
    bool creationFailed = false;  // its control could not be made
    bool spellVisited = false;    // the spell check of every field has passed it
    bool controlDeferred = false; // its control waits until the pane's visible area reaches it
};

/* What an object asks of the viewer that shows it. */
class TRenderHost {
public:
    virtual ~TRenderHost() = default;
    /* Which options the viewer's objects may read on which item types. */
    TOptionValidity optionValidity;
    /* The number that keys this viewer's node properties (never 0). */
    virtual uint32_t ViewerId() const = 0;
    virtual uint32_t FormVersion() const = 0;
    virtual TColorList &Colors() = 0;
    /* The device fonts are made and measured on: the display. */
    virtual pwgui::FontMetrics *Display() = 0;
    virtual pwgui::MessageBox *Messages() = 0;
    virtual const TRenderPrefs &Prefs() const = 0;
    /* The background of the page pane or of the toolbar pane. */
    virtual uint32_t PaneBackground(bool toolbar) = 0;
    /* The identifier of the page's toolbar item, or none. */
    virtual const char *ToolbarName() const = 0;
    /* The rectangle of the last item made so far in the toolbar or page pane (all 0
     * for none). */
    virtual LayoutRect PreviousRect(bool toolbar) = 0;
    /* The cell items of the page whose group option is group, in page order; none
     * when the viewer keeps no such index (the page is searched then). */
    virtual const std::vector<PWSObject *> *CellsOfGroup(const std::string & /*group*/) { return nullptr; }
    /* The object made so far for the item of that name on the current page, or none. */
    virtual TFormObject *FindItemObject(const char *name) = 0;
    /* The viewer's form-level object (the items' parent). */
    virtual TFormObject *FormLevel() = 0;
    /* The colours of items whose value fails its check: empty input, other input. */
    virtual uint32_t MandatoryColor() const { return 0x00FFFFu; }
    virtual uint32_t ErrorColor() const { return 0x0000FFu; }
    virtual bool Modifiable() const { return true; }
    virtual bool PrintOnly() const { return false; }
    /* The form's pwv_settings option, on the form level. */
    virtual void ReadSettings(PWSObject * /*item*/) {}
    /* An item with a help option (hasText: its help item gave a text). */
    virtual void HelpItem(TFormObject * /*object*/, bool /*hasText*/) {}
};

/* The objects of one viewer on a node lead from it through this property. */
TFormObject *ObjectOnNode(PWSObject *node, uint32_t viewerId);

class TFormObject {
public:
    /* The form level (see InitFormLevel). */
    explicit TFormObject(TRenderHost *viewer);
    /* An item: with an item node its options are read and it is laid out below the
     * item before it in its pane. */
    TFormObject(TRenderHost *viewer, PWSObject *formNode, PWSObject *pageNode, PWSObject *itemNode,
                uint32_t typeCode);
    /* A cell of a list, popup or combobox; ownerFont and ownerBg are the owner's colours
     * (GetFontColor, GetBgColor), which its cells start from, asked once for them all. */
    TFormObject(TRenderHost *viewer, TFormObject *owner, PWSObject *cellNode, uint32_t ownerFont, uint32_t ownerBg);
    ~TFormObject();
    TFormObject(const TFormObject &) = delete;
    TFormObject &operator=(const TFormObject &) = delete;

    void InitFormLevel(PWSObject *formNode, PWSObject *pageNode);

    TFormObject *FromNode(PWSObject *node) const;
    void AttachUserData(PWSObject *node, TFormObject *object);
    void DetachFromNode();
    TImageObject *GetImage();

    void ReadOptions(const LayoutRect &previous);
    int ReadFontInfo(PWSObject *option, bool forLabel);

    /* Size and placement. */
    void Layout(const LayoutRect &previous);
    void ComputeSize(const LayoutRect &previous, pwgui::FontMetrics *dc);
    void ContentInsets(int *dx, int *dy);
    void SizePopup(pwgui::FontMetrics *dc);
    void SizeComboBox(pwgui::FontMetrics *dc);
    void SizeList(pwgui::FontMetrics *dc);
    int ApplyLocation(const char *entry);

    /* Cells. */
    void BuildCells();
    void DeleteCells();

    TRenderHost *GetViewer() const { return viewer; }
    bool FormVersionAtLeast(uint32_t version) const;
    uint32_t GetFormVersion() const;
    int GetEditState() const;

    /* Values and effective colours (as far as rendering needs them). */
    std::string GetValueText();
    std::string GetLabelText();
    std::string GetDisplayText();
    /* The same three texts as the nodes keep them, without a copy: good until the
     * item's options change (the layout measures them where they are). */
    const char *ValueLiteral();
    const char *LabelLiteral();
    const char *DisplayLiteral();
    bool IsActive();
    uint32_t GetFontColor();
    uint32_t GetBgColor();
    uint32_t GetLabelFontColor();
    uint32_t GetLabelBgColor();
    /* The four effective colours and whether the item is active, as the single
     * getters answer them, from one look at the item's check state. */
    struct Colours {
        uint32_t font, bg, labelFont, labelBg;
        bool active;
    };
    Colours GetColours();

    uint32_t DefaultBgColor();
    uint32_t DefaultFontColor();
    uint32_t DefaultLabelBgColor();
    uint32_t DefaultLabelFontColor();

    /* A colour option (bgcolor, fontcolor, labelbgcolor, labelfontcolor) was made or
     * changed: the colour it names from now on; an option without text, or one that
     * names no colour, leaves the colour as it was. */
    void ApplyColourOption(uint16_t code, PWSObject *option);

    /* Reads what one option says into the object.  The same decoder runs when the
     * options are first read and whenever a computation changes the option later, so
     * an option means the same at layout and at every change.  False: the code has no
     * decoder (what it does is its caller's alone). */
    bool DecodeOption(uint16_t code, PWSObject *option);
    /* Reads the scroll options again (justify, scrollhoriz, scrollvert, as at layout). */
    void ReadScrollOptions();
    /* A tablet's data item and image option, made when its first ink is written into
     * the form (a tablet nobody drew on adds nothing to the form). */
    void EnsureTabletData();
    /* The border width of the item without a borderwidth option (its type's, else its
     * parent's). */
    int32_t InheritedBorderWidth() const;
    /* The option codes DecodeOption reads. */
    static const std::vector<uint16_t> &DecodedOptionCodes();
    /* The option codes the first reading of the options reads (the others it passes
     * over). */
    static const TOptionSet &AppliedOptionCodes();

    TFontHandle GetFont() const { return font.handle; }
    TFontHandle GetLabelFont() const { return label.font.handle; }
    /* The font entry of record (the object's font or its label's) from now on: owned,
     * it is released with the object or at the next change; otherwise it stays
     * another's.  An owned entry the record held before is released. */
    void SetFont(TFontRecord &record, TFontHandle handle, bool owned);
    /* The invariants the object keeps (asserted; nothing in builds without asserts). */
    void CheckInvariants() const;

    // ---- fields ----
    TRenderHost *viewer = nullptr;
    TFormObject *parent = nullptr;
    TFormObject *nextOnNode = nullptr;
    TFormObject *nextInPane = nullptr;
    TFormObject *firstCell = nullptr;
    TFormObject *nextInGroup = nullptr;  // radios: the group's ring; cells: the next cell
    std::string radioGroup;
    PWSObject *formNode = nullptr, *pageNode = nullptr, *itemNode = nullptr;
    uint32_t typeCode = 0;
    void *control = nullptr;
    PWSObject *valueNode = nullptr, *activeNode = nullptr, *groupNode = nullptr;
    std::string name;
    bool ownsName = false;
    std::string helpText;
    TFontRecord font;
    TLabelRecord label;
    int32_t borderWidth = 0;
    int32_t justify = kJustifyDefault;
    int32_t visible = kVisibleDefault;
    TColourRecord colours;
    std::vector<std::string> requests;  // the url option's addresses, in order
    int32_t controlId = -1;
    int32_t actionKind = kActionNone;
    std::string transmitFile;
    LayoutRect layout, savedLayout;
    TSizeRecord size;
    PWSObject *imageDataNode = nullptr;
    bool hasImage = false;
    int32_t imageWidth = 0, imageHeight = 0;
    IMGImage *tabletImage = nullptr;
    int32_t scrollVert = kScrollDefault, scrollHoriz = kScrollDefault;
    int32_t editState = kEditReadWrite;
    bool wordWrap = false;
    PWSObject *formatNode = nullptr, *editStateNode = nullptr;
    PWSObject *edgeNode = nullptr;
    int32_t edgeLeft = 0, edgeTop = 0, edgeRight = 0, edgeBottom = 0;
    int32_t delaySeconds = 0;
    bool delayRepeat = false;
    int32_t delayStart = 0;
    TItemState state;
    // Lists, popups and comboboxes: measures of their cells.
    int32_t widestCell = 0, totalCellHeight = 0, cellCount = 0;

    /* The check-mark cell size of check and radio items. */
    static constexpr int32_t kCheckMarkCell = 13;

private:
    void CopyFromParent();
    void ApplyOption(PWSObject *option, uint16_t code, TOptionSet &seen);
    void AfterOptions();
    void ReadImages();
    void RegisterColours();
    void MakeTabletData();
    void MeasureCharHeight();
    void MeasureLabel(pwgui::FontMetrics *dc);
    /* The cells' measures of a popup or combobox; answers the widest display text. */
    int MeasurePopupCells(pwgui::FontMetrics *device);
    void ReleaseFonts();
    void LeaveImage();
    void ReadUrl(PWSObject *option);
    /* Whether the item's value fails its check; the getters below take it (and what
     * follows from it) so that one lookup serves them all. */
    bool FormatFails();
    bool ActiveWhen(bool fails);
    uint32_t FontColorWhen(bool active);
    uint32_t BgColorWhen(bool fails, bool active);
    uint32_t LabelFontColorWhen(bool active);

    bool fontColorSet_ = false, bgColorSet_ = false, labelFontColorSet_ = false, labelBgColorSet_ = false;
    bool imageUsed_ = false;  // this object holds a use of the shared image
    bool headOnNode_ = false;  // first of this viewer's objects on the item node
    bool optionsRead_ = false;  // the walk has seen every option: absent ones are absent
    PWSObject *locationNode_ = nullptr;  // the itemlocation option the walk passed over
};

}  // namespace tessform

#endif
