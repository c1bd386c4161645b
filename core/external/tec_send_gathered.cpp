/*
 * tec_send_gathered.cpp - a data event whose block is sent from where the record
 * keeps it.
 *
 * A data event of a megabyte would otherwise be copied into the poke block first and
 * then copied again by the system into the connection.  Here the block stays where it
 * is: the poke goes out as the block's head and the event's bytes before the block,
 * the block itself and the bytes after it, in one frame of the same layout, sent in
 * one call.  tec_post_block is the general path; the tests hold the bytes that arrive
 * to those it sends.
 */
#include <sys/uio.h>

#include <cassert>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

int16_t tec_post_gathered(TECGlobals *g, uintptr_t target, std::vector<uint8_t> *block, TecGathered *gathered) {
    // The block was left out of the written bytes, behind the poke block's head and the
    // event's head at least.
    assert(gathered && gathered->block && gathered->size >= TEC_GATHER_FROM);
    assert(gathered->at >= TEC_BLOCK_HEAD + 4 && gathered->at <= block->size());
    tec_seal_block(block);
    struct iovec parts[3] = {
        {block->data(), gathered->at},
        {const_cast<void *>(gathered->block), gathered->size},
        {block->data() + gathered->at, block->size() - gathered->at},
    };
    const bool sent = g->channel && g->channel->post_final_poke(target, parts, 3);
    cp_free(gathered->release);
    gathered->release = nullptr;
    if (!sent) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECSendMessage, TE_MSG_CALL_FAILED);
        return -1;
    }
    return 0;
}
