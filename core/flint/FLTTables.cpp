/*
 * FLTTables.cpp - the checker's shared tables by type code: which checker and which
 * style defaults each option code has, the item codes the page limits count, and
 * the few codes the checkers test for.
 *
 * checkers.tbl names options and item types; the codes are the form library's, so
 * they are asked of it (UFLFindCodeByName) when the first run starts, once for the
 * process under std::call_once.  A later run that meets an option code past the
 * table (a form library that learnt more options since) checks it with nothing,
 * as an unassigned option.
 */
#include <mutex>
#include <new>

#include "flint/flt_private.h"
#include "pws_report.h"
#include "pws_stubs.h"

namespace {


// Thrown out of the build so that call_once leaves the flag unset and the next run
// tries again; the status is the failing call's.
struct BuildFailure {
    int16_t status;
};

// The code of name among count codes from base; FLT_NO_CODE when the library does
// not know it.  Throws BuildFailure when the library cannot be asked.
uint16_t code_of(const char *name, uint32_t kind, uint16_t base, int16_t count) {
    const int16_t code = UFLFindCodeByName(name, kind);
    if (code == -1) throw BuildFailure{-1};
    const auto c = static_cast<uint16_t>(code);
    return c >= base && c < base + count ? c : FLT_NO_CODE;
}

void build(FLTTables &t) {
    t.itemTypeCount = UFLGetItemTypeCount();
    t.optionTypeCount = UFLGetOptionTypeCount();
    if (t.itemTypeCount <= 0 || t.optionTypeCount <= 0) throw BuildFailure{-1};
    const auto options = static_cast<size_t>(t.optionTypeCount);
    t.checkers.assign(options, nullptr);
    t.styles.assign(options, {});
    for (size_t i = 0; i < flt_check_row_count; ++i) {
        const uint16_t code = code_of(flt_check_rows[i].option, UFL_SCOPE_OPTION, FLT_OPTION_BASE, t.optionTypeCount);
        if (code != FLT_NO_CODE) t.checkers[code - FLT_OPTION_BASE] = flt_check_rows[i].check;
    }
    t.styleItemCodes.assign(flt_style_row_count, 0);
    for (size_t i = 0; i < flt_style_row_count; ++i) {
        const FLTStyleRow &row = flt_style_rows[i];
        const uint16_t code = code_of(row.option, UFL_SCOPE_OPTION, FLT_OPTION_BASE, t.optionTypeCount);
        if (code != FLT_NO_CODE) t.styles[code - FLT_OPTION_BASE].push_back(&row);
        if (row.itemType) t.styleItemCodes[i] = code_of(row.itemType, UFL_SCOPE_ITEM, FLT_ITEM_BASE, t.itemTypeCount);
    }
    t.limitCodes.assign(flt_limit_row_count, 0);
    for (size_t i = 0; i < flt_limit_row_count; ++i) {
        const char *type = flt_limit_rows[i].itemType;
        if (type) t.limitCodes[i] = code_of(type, UFL_SCOPE_ITEM, FLT_ITEM_BASE, t.itemTypeCount);
    }
    t.action = code_of("action", UFL_SCOPE_ITEM, FLT_ITEM_BASE, t.itemTypeCount);
    t.data = code_of("data", UFL_SCOPE_ITEM, FLT_ITEM_BASE, t.itemTypeCount);
    t.help = code_of("help", UFL_SCOPE_ITEM, FLT_ITEM_BASE, t.itemTypeCount);
    t.next = code_of("next", UFL_SCOPE_OPTION, FLT_OPTION_BASE, t.optionTypeCount);
}

}  // namespace

const FLTTables *flt_tables(uint32_t id) {
    static std::once_flag once;
    static FLTTables tables;
    try {
        std::call_once(once, [] { build(tables); });
    } catch (const BuildFailure &failure) {
        PWS_PASSED_UP(id, failure.status);
        return nullptr;
    } catch (...) {
        PWS_NO_MEMORY(id);
        return nullptr;
    }
    return &tables;
}
