// The rules of fields that do not depend on the edit control: the input template, the
// running check while typing, the final check on leaving and the stored text.  Only a
// keystroke that lengthens a text which already fails its check is refused: deleting
// is always allowed, so the user can always get back to a valid text.
#include "tessform/controls/tc_field.h"

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tessform/render/tr_control.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {

bool HasCheckRecord(TFormObject *item) {
    PWSObject *record = nullptr;
    return item && item->itemNode && UFLGetCheckRec(item->itemNode, &record) == 0 && record;
}

std::string FieldTemplate(TFormObject *item) {
    if (!HasCheckRecord(item)) return std::string();
    const char *t = FTGetFieldTemplateByNode(item->itemNode);
    return t ? t : std::string();
}

int RunningCheck(TControlHost &host, TFormObject *item, const std::string &text) {
    if (!item || item->GetEditState() == kEditReadOnly) return kCheckValid;
    if (!host.PredictiveChecking() || !HasCheckRecord(item)) return kCheckValid;
    char *copy = cp_strdup(text.c_str());
    if (!copy) return kCheckInvalid;
    FTSetInputStringByNode(item->itemNode, copy);
    const int result = FTCheckValueByNode(item->itemNode, kCheckInvalid);
    // The record describes the stored value again.
    char *stored = cp_strdup(item->GetValueText().c_str());
    if (stored) {
        FTSetInputStringByNode(item->itemNode, stored);
        FTCheckValueByNode(item->itemNode, kCheckInvalid);
    }
    return result;
}

bool RefuseKeystroke(int check, bool hasRecord, size_t newLength, size_t savedLength) {
    return check == kCheckInvalid && hasRecord && newLength >= savedLength;
}

std::string StoredText(const std::string &shown) {
    std::string out;
    out.reserve(shown.size());
    for (char c : shown)
        if (c != '\r') out += c;
    return out;
}

std::string MaskedText(const std::string &text) {
    std::string out;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) out += '*';
    return out;
}

}  // namespace tessform
