/*
 * FLConvert.cpp - UFLConvertToLong of com.zyr.xfdl.XFDL: a value text as a whole
 * number, read as a date through the field's check record when the node has a date
 * format, else as an integer, else as a date in any of the usual presentations.
 */
#include <cctype>

#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"

namespace {

constexpr int16_t kCheckTypeDate = 10;

// The check record of the node's item when node is a format option that has one.
PWSObject *item_record(PWSObject *node) {
    if (FNGetTypeCode(node) != FL_OPTION_FORMAT) return nullptr;
    void *record = nullptr;
    if (FNGetProperty(FNGetParentForm(node), 0, FN_PROP_CHECKREC, &record) != 0) return nullptr;
    return static_cast<PWSObject *>(record);
}

}  // namespace

int16_t PWS_XFDL_UFLConvertToLong(PWSObject *xfdl, const char *text, PWSObject *node, int32_t *number,
                                  int16_t *converted) {
    if (number) *number = 0;
    if (converted) *converted = -1;
    if (!xfdl || !text || !number) return PWS_BAD_ARGS(PWS_FN_UFLConvertToLong);
    int32_t value = 0;
    bool done = false;
    if (node) {
        PWSObject *record = item_record(node);
        PWSObject *temporary = nullptr;
        if (!record && (temporary = FTNewRec()) != nullptr) {
            // A node that does not load (not a format) simply has no record.
            int16_t loaded = 0;
            if (!fl_load_format(temporary, node, &loaded)) {
                FTDestroy(&temporary);
                return PWS_PASSED_UP(PWS_FN_UFLConvertToLong, -1);
            }
            if (loaded != 0) {
                FTDestroy(&temporary);
            } else if (FTSetUserPrefs(temporary, fl_check_rec_preferences()) != 0) {
                FTDestroy(&temporary);
                return PWS_PASSED_UP(PWS_FN_UFLConvertToLong, -1);
            }
            record = temporary;
        }
        if (record && FTGetCheckType(record) == kCheckTypeDate && FTDateToLong(text, record, &value) == 0) done = true;
        if (temporary) FTDestroy(&temporary);
    }
    if (!done && FTIntToLong(text, &value) == 0) done = true;
    if (!done) {
        const char *first = text;
        while (std::isspace(static_cast<unsigned char>(*first))) ++first;
        // A template character is never a date.
        if (*first != '*' && FTDateToLong(text, nullptr, &value) == 0) done = true;
    }
    if (done) *number = value;
    if (converted) *converted = done ? 0 : -1;
    return 0;
}
