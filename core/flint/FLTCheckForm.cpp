/*
 * FLTCheckForm.cpp - the form checker's walk: the form's version, then page by
 * page each item with its options, then the page's item counts.  Findings go to
 * the caller's callback through flt_report; only a failing call into the form
 * library ends the walk (with -1), a finding never does.
 */
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "flint/flt_private.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tu_misc.h"

namespace {

constexpr uint32_t kId = PWS_FN_FLTCheckForm;
constexpr uint32_t kNoVersion = 0x01000300u;  // 1.0.0, taken when the form names none
constexpr uint32_t kArgumentsFrom = 0x01030000u;  // versions above 1.2 refuse item arguments
constexpr unsigned long kLibVersion = 47;

// Set only while this thread's checker asks the form library for an item's first or
// next option, or an option's first or next element: never while a callback runs, so
// whatever the viewer does while a finding is shown reads the form whole.
thread_local int t_readingOptions = 0;
// Set by the form library while this thread's checker asks for a check record, when the
// record is there but not made (FLTCheckRecordOwed).
thread_local bool t_recordOwed = false;
// Set only while this thread's checker asks for an option's first element where it
// takes the texts of elements the form library keeps packed (FLTTakeElementTexts).
thread_local FLTElementTexts *t_texts = nullptr;

PWSObject *own_option(PWSObject *item, PWSObject *after) {
    ++t_readingOptions;
    PWSObject *next = after ? UFLGetNext(after) : UFLGetChildren(item);
    --t_readingOptions;
    return next;
}

}  // namespace

PWSObject *flt_own_element(PWSObject *option, PWSObject *after) {
    return own_option(option, after);
}

PWSObject *flt_own_elements(PWSObject *option, FLTElementTexts &texts) {
    texts = FLTElementTexts{option, nullptr, 0};
    t_texts = &texts;
    PWSObject *first = own_option(option, nullptr);
    t_texts = nullptr;
    return first;
}

int16_t flt_own_check_record(PWSObject *option, PWSObject **record, bool *owed) {
    t_recordOwed = false;
    ++t_readingOptions;
    const int16_t s = UFLGetCheckRec(option, record);
    --t_readingOptions;
    *owed = t_recordOwed;
    t_recordOwed = false;
    return s;
}

namespace {

// The last byte of a non-empty name is white space or outside ASCII.
bool trailing_space(const char *name) {
    const auto last = static_cast<unsigned char>(name[std::strlen(name) - 1]);
    return last >= 0x80 || last == ' ' || (last >= '\t' && last <= '\r');
}

// "global.global.version": its value decides the version the option rules use.
int16_t check_version(FLTCheckState &st) {
    st.version = kNoVersion;
    PWSObject *option = UFLDereference(st.form, "global.global.version", 0, UFL_SCOPE_OPTION);
    FLTNodeInfo info;
    if (option) {
        const int16_t s = flt_node_info(option, info, kId);
        if (s != 0) return PWS_PASSED_UP(kId, s);
        st.option = option;
        st.item = UFLGetParent(option);
        st.optionName = "version";
        st.optionInfo = info;
    }
    if (!option || !*info.value) {
        flt_report(st, PWS_MSG_NO_FORM_VERSION, FLT_HL_NONE, nullptr, FLT_SEVERITY_DOUBTFUL);
    } else {
        uint32_t version = 0;
        const int16_t s = TUConvertVersionStringToNumber(info.value, &version);
        if (s != 0) return PWS_PASSED_UP(kId, s);
        const uint32_t major = version >> 24, minor = (version >> 16) & 0xFFu;
        if (major == 0) {
            flt_report(st, PWS_MSG_INVALID_VERSION, FLT_HL_NODE, option, FLT_SEVERITY_ERROR);
        } else {
            st.version = version;
            if (major >= 5)
                flt_report(st, PWS_MSG_FORM_MAJOR_VERSION, FLT_HL_NODE, nullptr, FLT_SEVERITY_ERROR);
            else if (major == 4 && minor >= 2)
                flt_report(st, PWS_MSG_FORM_MINOR_VERSION, FLT_HL_NODE, nullptr, FLT_SEVERITY_ERROR);
        }
    }
    st.option = st.item = nullptr;
    st.optionName = "";
    st.optionInfo = FLTNodeInfo();
    return 0;
}

int16_t check_option(FLTCheckState &st, PWSObject *option) {
    st.option = option;
    int16_t s = flt_node_info(option, st.optionInfo, kId);
    if (s != 0) return PWS_PASSED_UP(kId, s);
    st.optionName = st.optionInfo.name;
    st.optionCode = static_cast<uint16_t>(UFLGetRefCode(option));
    if (st.optionCode == FLT_OPTION_UNKNOWN) {
        const char *name = st.optionName;
        if (!*name) {
            flt_report(st, PWS_MSG_EMPTY_OPTION_NAME, FLT_HL_NAME, nullptr, FLT_SEVERITY_ERROR);
        } else if (trailing_space(name)) {
            flt_report(st, PWS_MSG_OPTION_NAME_TRAILING_SPACE, FLT_HL_NAME, nullptr, FLT_SEVERITY_ERROR);
        } else {
            if (!std::strchr(name, '_'))
                flt_report(st, PWS_MSG_OPTION_WITHOUT_UNDERSCORE, FLT_HL_NAME, nullptr, FLT_SEVERITY_STYLE);
            if (!flt_name_chars_ok(name))
                flt_report(st, PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS, FLT_HL_NAME, nullptr, FLT_SEVERITY_DOUBTFUL);
        }
        return 0;
    }
    if (st.itemCode != FLT_ITEM_UNKNOWN &&
        UFLValidOptionByVersion(st.version, st.itemInfo.type, st.itemCode, st.optionName, st.optionCode) != 0)
        flt_report(st, PWS_MSG_OPTION_NOT_VALID_FOR_ITEM, FLT_HL_ALL, nullptr, FLT_SEVERITY_DOUBTFUL);
    const size_t index = st.optionCode - FLT_OPTION_BASE;
    if (st.optionCode < FLT_OPTION_BASE || index >= st.tables->checkers.size()) return 0;
    if (FLTChecker checker = st.tables->checkers[index]) {
        s = checker(st);
        if (s != 0) return PWS_PASSED_UP(kId, s);
    }
    if (st.level == 0) {
        s = flt_style_check(st);
        if (s != 0) return PWS_PASSED_UP(kId, s);
    }
    return 0;
}

int16_t check_item(FLTCheckState &st, PWSObject *item) {
    st.item = item;
    st.option = nullptr;
    st.optionName = "";
    int16_t s = flt_node_info(item, st.itemInfo, kId);
    if (s != 0) return PWS_PASSED_UP(kId, s);
    const FLTNodeInfo &info = st.itemInfo;
    if (st.itemCode == FLT_ITEM_UNKNOWN) {
        if (!*info.type) {
            flt_report(st, PWS_MSG_EMPTY_ITEM_TYPE, FLT_HL_ALL, nullptr, FLT_SEVERITY_DOUBTFUL);
        } else {
            if (trailing_space(info.type))
                flt_report(st, PWS_MSG_ITEM_TYPE_TRAILING_SPACE, FLT_HL_ALL, nullptr, FLT_SEVERITY_ERROR);
            if (!std::strchr(info.type, '_'))
                flt_report(st, PWS_MSG_ITEM_WITHOUT_UNDERSCORE, FLT_HL_NAME, nullptr, FLT_SEVERITY_STYLE);
        }
    }
    if (flt_version_key(st.version) >= kArgumentsFrom) {
        if (*info.value) flt_report(st, PWS_MSG_ITEM_ARGUMENTS, FLT_HL_NAME, nullptr, FLT_SEVERITY_DOUBTFUL);
        if (!*info.name) flt_report(st, PWS_MSG_ITEM_WITHOUT_TAG, FLT_HL_NAME, nullptr, FLT_SEVERITY_DOUBTFUL);
    }
    for (PWSObject *option = own_option(item, nullptr); option; option = own_option(item, option)) {
        s = check_option(st, option);
        if (s != 0) return PWS_PASSED_UP(kId, s);
    }
    st.option = nullptr;
    st.optionName = "";
    return 0;
}

// The page's counts against their limits, in the order of the rows; the page
// limits of severity 0 show at level 0 only, as every style finding does.
void check_page_counts(FLTCheckState &st) {
    st.item = st.option = nullptr;
    st.optionName = "";
    for (size_t i = 0; i < flt_limit_row_count; ++i) {
        const FLTLimitRow &row = flt_limit_rows[i];
        const uint16_t code = st.tables->limitCodes[i];
        int32_t count = 0;
        if (!row.itemType)
            count = st.itemPosition;
        else if (code != FLT_NO_CODE && static_cast<size_t>(code - FLT_ITEM_BASE) < st.itemCounts.size())
            count = st.itemCounts[code - FLT_ITEM_BASE];
        if (count > row.limit) flt_report(st, row.message, FLT_HL_NONE, nullptr, row.severity);
    }
}

int16_t run(FLTCheckState &st) {
    int16_t s = check_version(st);
    if (s != 0) return PWS_PASSED_UP(kId, s);
    PWSObject *page = UFLGetChildren(st.form);
    if (!page) return PWS_FAIL(kId, PWS_MSG_BAD_FORM_STRUCTURE);
    for (; page; page = UFLGetNext(page)) {
        st.page = page;
        std::fill(st.itemCounts.begin(), st.itemCounts.end(), 0);
        st.itemPosition = 0;
        for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
            ++st.itemPosition;
            st.itemCode = static_cast<uint16_t>(UFLGetRefCode(item));
            const size_t index = st.itemCode - FLT_ITEM_BASE;
            if (st.itemCode != FLT_ITEM_UNKNOWN && st.itemCode >= FLT_ITEM_BASE && index < st.itemCounts.size() &&
                st.itemCounts[index] < UINT16_MAX)
                ++st.itemCounts[index];
            s = check_item(st, item);
            if (s != 0) return PWS_PASSED_UP(kId, -1);
        }
        check_page_counts(st);
    }
    return 0;
}

}  // namespace

int16_t FLTCheckForm(PWSObject *node, void *userData, FLTReportFunction callback, int16_t level) PWS_ENTRY_TRY {
    if (!node || !callback || level < 0 || level > 2) return PWS_BAD_ARGS(kId);
    const FLTTables *tables = flt_tables(kId);
    if (!tables) return PWS_PASSED_UP(kId, -1);
    FLTCheckState st;
    st.tables = tables;
    st.userData = userData;
    st.callback = callback;
    st.level = level;
    st.form = node;
    for (PWSObject *up = UFLGetParent(node); up; up = UFLGetParent(up)) st.form = up;
    const int16_t itemTypes = UFLGetItemTypeCount();
    if (itemTypes < 0) return PWS_PASSED_UP(kId, itemTypes);
    st.itemCounts.assign(static_cast<size_t>(itemTypes), 0);
    if (run(st) != 0) return -1;
    if (st.lastCode == FLT_CODE_CANCEL) return FLT_CODE_CANCEL;
    if (st.errorFree == 0) return FLT_SEVERITY_ERROR;
    if (st.lastCode != 0 && st.lastCode != FLT_CODE_ERRORS_ONLY) return st.lastCode;
    return 0;
}
PWS_ENTRY_CATCH(kId)

int16_t FLTReadingOwnOptions(void) { return t_readingOptions > 0 ? 0 : -1; }

int16_t FLTTakeElementTexts(PWSObject *option, const char *texts, int32_t count) {
    if (t_readingOptions == 0 || !t_texts || t_texts->option != option || !texts || count <= 0) return -1;
    t_texts->texts = texts;
    t_texts->count = count;
    return 0;
}

int16_t FLTCheckRecordOwed(void) {
    if (t_readingOptions > 0) t_recordOwed = true;
    return 0;
}

char *FLTGetLibVersion(void) {
    constexpr size_t kSize = 40;
    char *text = static_cast<char *>(cp_malloc(kSize));
    if (!text) {
        PWS_NO_MEMORY(PWS_FN_FLTGetLibVersion);
        return nullptr;
    }
    std::snprintf(text, kSize, "tesselFlint library v%lu", kLibVersion);
    return text;
}
