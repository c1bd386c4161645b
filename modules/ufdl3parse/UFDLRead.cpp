/*
 * UFDLRead.cpp - one read of UFDL text into a form tree: a parser made for the
 * read over the caller's data pool, run to the end of the form and freed with
 * everything it built when the read fails.
 */
#include <cstring>

#include "ufdl3parse_names.h"
#include "ufdl3parse/ufdl_read.h"
#include "ufdl3parse/ufdl_statement_in_place.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "ufl_node.h"

void UFDLStartRecord(UFDLReadRecord *record, PWSObject *parser) {
    record->parser = nullptr;
    record->tree = nullptr;
    record->xfdl = nullptr;
    record->arena = nullptr;
    record->statementsInPlace = 0;
    // All zero is an empty code cache; every field, for the guess of the entry asked
    // for next reads an entry's next before any entry is filled.
    record->codes = UFLCodeCache{};
    // The vocabulary's owner, found once: a statement then costs no registry lookup.
    PWSObject *registry = nullptr;
    int16_t quality = 0;
    if (GIGetPWX(parser, &registry) != 0 ||
        PWXLookupInterface(registry, PWS_IFACE_XFDL, PWS_VERSION_XFDL, 0, nullptr, 0, &quality, &record->xfdl) != 0)
        record->xfdl = nullptr;
}


int16_t UFDLReadData(PWSObject *parser, PWSObject *pool, uint32_t readFlags, PWSObject **tree) {
    return UFDLReadForm(parser, pool, readFlags, true, tree);
}

int16_t UFDLReadForm(PWSObject *parser, PWSObject *pool, uint32_t readFlags, bool fast, PWSObject **tree,
                     int32_t *statementsInPlace) {
    if (statementsInPlace) *statementsInPlace = 0;
    if (!parser || !pool || !tree) return PWS_BAD_ARGS(PWS_FN_UFDLReadData);
    *tree = nullptr;
    // The record lives for this call only: no block of its own.
    UFDLReadRecord record;
    UFDLStartRecord(&record, parser);
    const int32_t sourceFlags = UFDLSourceFlags(readFlags) | (fast ? 0 : SLICC_GENERAL_LEXING);
    // A form's nodes are made together and mostly go together: cut from large blocks,
    // they cost no allocator bookkeeping each and no header each.
    if (fast && !(record.arena = cp_arena_create())) return PWS_NO_MEMORY(PWS_FN_UFDLReadData);
    // A language error names the form's file where the pool was opened on one (a pool
    // of bytes in memory is "Memory").
    uintptr_t kind = 0, fileName = 0;
    const char *name = nullptr;
    if (DPGetOption(pool, "DPOption Type", &kind) == 0 && kind &&
        std::strcmp(reinterpret_cast<const char *>(kind), "File") == 0 &&
        DPGetOption(pool, "DPOption File Name", &fileName) == 0 && fileName)
        name = reinterpret_cast<const char *>(fileName);
    record.parser = SLICC_NewParser(name, pool, "\r\n", UFDL_READ_CHUNK, sourceFlags, UFDLQualifyInclude, &record);
    if (!record.parser) {
        cp_arena_release(record.arena);
        return PWS_PASSED_UP(PWS_FN_UFDLReadData, -1);
    }
    if (fast) record.parser->statementInPlace = UFDLStatementInPlace;
    int16_t status = SLICC_Parse(&record);
    if (statementsInPlace) *statementsInPlace = record.statementsInPlace;
    cp_arena_release(record.arena);  // the nodes keep their blocks until the last goes
    PWSObject *form = record.tree;
    if (status != 0 || !form) {
        FNDestroy(form);
        PWS_PASSED_UP(PWS_FN_UFDLReadData, status != 0 ? status : -1);
        return -1;
    }
    *tree = form;
    return 0;
}
