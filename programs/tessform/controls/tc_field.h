/*
 * tc_field.h - the rules of fields and combo fields that do not depend on the edit
 * control: the input template of the item's format, the running check while typing
 * (predictive checking) that refuses a keystroke which can never become valid, the
 * final check and commit on leaving, and the text kept with bare line feeds.
 */
#ifndef TC_FIELD_H
#define TC_FIELD_H

#include <cstddef>
#include <string>

namespace tessform {

class TFormObject;
class TControlHost;

/* Check results. */
constexpr int kCheckValid = 0;
constexpr int kCheckIncomplete = -10;
constexpr int kCheckInvalid = -100;

/* The item has a check record (a format). */
bool HasCheckRecord(TFormObject *item);
/* The input template of the item's format ("" for none). */
std::string FieldTemplate(TFormObject *item);

/* The running check of a text while typing: 0 when predictive checking is off, the
 * item is read-only or has no check record; else the record's result for the text,
 * after which the record describes the stored value again. */
int RunningCheck(TControlHost &host, TFormObject *item, const std::string &text);
/* A keystroke is refused (undone with a beep) when the running check says invalid
 * and the text did not get shorter: deleting is always allowed. */
bool RefuseKeystroke(int check, bool hasRecord, size_t newLength, size_t savedLength);

/* The text a field holds as the value stores it: carriage returns removed. */
std::string StoredText(const std::string &shown);

/* A one-line field shows every line of its value on its one line: each line break (CR
 * LF, LF or CR) shows as a space, on the screen and on paper alike. */
std::string OneLineShown(const std::string &value);
/* The value a one-line field's text stands for, value being what it was shown from: the
 * text as shown stands for value itself; an edit keeps the breaks outside the part the
 * user changed. */
std::string OneLineStored(const std::string &value, const std::string &shown);

/* A write-only item shows '*' for every character (UTF-8 characters, not bytes). */
std::string MaskedText(const std::string &text);

}  // namespace tessform

#endif
