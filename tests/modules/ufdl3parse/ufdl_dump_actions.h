// A stand-in set of grammar actions for the UFDL engine's tests and fuzz target:
// each production builds a plain tree that prints as one line, so the grammar's
// shapes (grouping, kinds, parentheses, lists) can be checked without the form
// library.  Kinds are the compute-node kinds (token ids, 64 call, 65 list).
#ifndef UFDL_DUMP_ACTIONS_H
#define UFDL_DUMP_ACTIONS_H

#include <cstdint>
#include <string>

#include "ufdl3parse/slicc.h"

namespace ufdldump {

struct Result {
    std::string tree;        // the accepted form, printed; empty when none
    int actions = 0;         // reductions run
    int failAt = -1;         // the action number that fails on purpose (-1: none)
};

// One action per production, all the same dispatcher.
const SLICCAction *actions();
// Parse text (an unnamed data pool) with the dump actions, reading it through a buffer
// of bufferSize bytes: SLICC_Parse's status.
int16_t parse(const std::string &text, Result *result, int32_t sourceFlags = 0,
              SLICCIncludeFunc include = nullptr, int32_t bufferSize = 32000);

}  // namespace ufdldump

#endif
