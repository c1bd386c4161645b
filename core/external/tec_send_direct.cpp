/*
 * tec_send_direct.cpp - an event to a program this one sent to before, over the
 * connection kept from then, without asking for the program first.
 *
 * Two programs that answer each other's events send many events over the same kept
 * connection.  The general way asks for the program before every event (an initiate
 * that the kept connection answers at once, after a look at it), then pokes.  Here
 * the initiate and the poke go out in the one write the poke needs anyway; a program
 * that went away is found by that write, before anything went out, and the general
 * way (which also starts a missing program) takes over with the same block.  The
 * bytes a program receives are those of the general way; the tests compare both.
 */
#include <sys/uio.h>

#include <cassert>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

int16_t tec_post_direct(TECGlobals *g, const char *identifier, std::vector<uint8_t> *block, TecGathered *gathered) {
    if (!g->channel || !identifier || !*identifier) return 1;
    tec_reap_started();
    // The message lies behind the head's room, whole or with its data block left out.
    assert(block->size() >= TEC_BLOCK_HEAD + 4);
    assert(!gathered->size ||
           (gathered->block && gathered->at >= TEC_BLOCK_HEAD + 4 && gathered->at <= block->size()));
    // The block stays unsealed, so that the general way can take it as it is.
    tec_put_block_head(block->data());
    static const uint8_t kEnd[2] = {0, 0};
    struct iovec parts[4];
    size_t n = 0;
    if (gathered->size) {
        parts[n++] = {block->data(), gathered->at};
        parts[n++] = {const_cast<void *>(gathered->block), gathered->size};
        parts[n++] = {block->data() + gathered->at, block->size() - gathered->at};
    } else {
        parts[n++] = {block->data(), block->size()};
    }
    parts[n++] = {const_cast<uint8_t *>(kEnd), sizeof kEnd};
    bool failed = false;
    if (g->channel->poke_resting(TEC_APPLICATION, identifier, parts, n, &failed) != 0) {
        cp_free(gathered->release);
        gathered->release = nullptr;
        return 0;
    }
    if (failed) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECSendMessage, TE_MSG_CALL_FAILED);
        return -1;
    }
    return 1;
}
