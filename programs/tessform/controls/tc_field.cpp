// The rules of fields that do not depend on the edit control: the input template, the
// running check while typing, the final check on leaving and the stored text.  Only a
// keystroke that lengthens a text which already fails its check is refused: deleting
// is always allowed, so the user can always get back to a valid text.
#include "tessform/controls/tc_field.h"

#include <vector>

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

namespace {

// The shown form of value, and for each byte shown the offset in value it stands for
// (one more entry: the end).
std::string one_line(const std::string &value, std::vector<size_t> *from) {
    std::string out;
    out.reserve(value.size());
    if (from) from->reserve(value.size() + 1);
    for (size_t i = 0; i < value.size(); ++i) {
        if (from) from->push_back(i);
        if (value[i] == '\r' || value[i] == '\n') {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += value[i];
        }
    }
    if (from) from->push_back(value.size());
    return out;
}

}  // namespace

std::string OneLineShown(const std::string &value) {
    if (value.find_first_of("\r\n") == std::string::npos) return value;
    return one_line(value, nullptr);
}

std::string OneLineStored(const std::string &value, const std::string &shown) {
    if (value.find_first_of("\r\n") == std::string::npos) return StoredText(shown);
    std::vector<size_t> from;
    const std::string was = one_line(value, &from);
    if (shown == was) return value;
    // What the user changed lies between the longest common beginning and end of the
    // text as it was shown and as it is; around it the value's own bytes, breaks and all.
    size_t head = 0;
    while (head < was.size() && head < shown.size() && was[head] == shown[head]) ++head;
    size_t tail = 0;
    while (tail < was.size() - head && tail < shown.size() - head &&
           was[was.size() - 1 - tail] == shown[shown.size() - 1 - tail])
        ++tail;
    return value.substr(0, from[head]) + StoredText(shown.substr(head, shown.size() - head - tail)) +
           value.substr(from[was.size() - tail]);
}

std::string MaskedText(const std::string &text) {
    std::string out;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) out += '*';
    return out;
}

}  // namespace tessform
