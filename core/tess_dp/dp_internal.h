/*
 * dp_internal.h - the data pools' records and the steps their sources share.
 *
 * A plain pool keeps its DPPoolState in the instance word of the
 * "com.zyr.io.DataPool" level; a filter pool leaves that word NULL and keeps its
 * DPFilterState in the word of its own level.
 */
#ifndef DP_INTERNAL_H
#define DP_INTERNAL_H

#include <stddef.h>
#include <stdio.h>

#include "pws_class.h"
#include "pwx_object.h"

/* Levels of a pool's table set. */
#define DP_POOL_LEVEL 2
#define DP_FILTER_LEVEL 3

/* Blocks of the compression format hold at most this many plain bytes. */
#define DP_BLOCK_PLAIN 60000
/* The most plain bytes the "gzip" content-encoding filter gives a reader: a few
 * hundred kilobytes of compressed input can stand for gigabytes, so what the filter
 * decodes is limited as a request body is (64 MiB), and a larger stream is refused. */
#define DP_FILTER_PLAIN_LIMIT (64 * 1024 * 1024)

extern const char DP_POOL_CLASS[];         /* "com.zyr.io.DataPool" */
extern const char DP_MANAGER_CLASS[];      /* "com.zyr.io.DataPoolManager" */
extern const char DP_FILTER_CLASS[];       /* "com.zyr.io.DataPoolFilter" */
extern const char DP_COMPRESS_CLASS[];     /* "com.zyr.io.CompressDataPool" */
extern const char DP_BASE64_CLASS[];       /* "com.zyr.io.Base64DataPool" */

struct DPPoolState {
    int16_t kind;
    char *name;          /* file pools: the name opened */
    FILE *stream;        /* file pools */
    size_t position;     /* memory pools: next byte read or written */
    size_t size;         /* memory pools: data bytes */
    size_t capacity;     /* memory pools: bytes the buffer holds */
    size_t room;         /* memory pools: bytes the allocation holds (it is room + 16), >= capacity;
                            a flush lowers capacity at once and the allocation only at close */
    char *mode;          /* memory pools: copy of the mode */
    void **buffer;       /* memory pools: the caller's buffer variable */
    int32_t pushedBack;  /* memory pools: pushed-back character, -1 for none */
};

struct DPFilterState {
    void *buffer;          /* the inner memory pool's buffer, NULL otherwise */
    char *tempPath;        /* the temporary file behind the inner pool, NULL when none */
    PWSObject *underlying; /* encoded side; not owned */
    PWSObject *inner;      /* plain side; owned */
    int16_t reading;       /* -1 reads, 0 writes */
    int16_t noBreak;       /* base64 pools: 0 breaks lines, -1 does not */
    int16_t abandoned;     /* -1 once the pool above failed to close: write nothing on close */
};

PWS_BEGIN_DECLS

/* The plain state of pool, NULL for a filter pool (or NULL pool). */
DPPoolState *DPPoolStateOf(PWSObject *pool);
/* The filter state of pool, NULL when it has none. */
DPFilterState *DPFilterStateOf(PWSObject *pool);

/* Register the classes (once per class registry); reports at their own ids. */
PWSStatus PWS_DataPool_RegisterClass(void);
PWSStatus PWS_DataPoolManager_RegisterClass(void);
PWSStatus PWS_DataPoolFilter_RegisterClass(void);
PWSStatus PWS_CompressDataPool_RegisterClass(void);
PWSStatus PWS_Base64DataPool_RegisterClass(void);
/* New objects; NULL after a report. */
PWSObject *PWS_DataPool_CreateObject(void);
PWSObject *PWS_DataPoolManager_CreateObject(void);
PWSObject *PWS_CompressDataPool_CreateObject(void);
PWSObject *PWS_Base64DataPool_CreateObject(void);

/* A file pool over stream opened under name (the three standard streams stay open
 * when it closes); NULL after a report at id (the stream is closed then). */
PWSObject *DPOpenFileStream(const char *name, FILE *stream, uint32_t id);

/* The manager's slots, callable without the registry (manager may be NULL). */
PWSObject *PWS_DataPoolManager_DPOpenFile(PWSObject *manager, const char *name, const char *mode);
int16_t PWS_DataPoolManager_DPCompress(PWSObject *manager, PWSObject *source, int32_t length,
                                       PWSObject *destination, int32_t *written);
int16_t PWS_DataPoolManager_DPDecompress(PWSObject *manager, PWSObject *source, int32_t length,
                                         PWSObject *destination, int32_t *produced);
/* The same decompression giving at most limit plain bytes: a stream that stands for
 * more is refused (DECODED_TOO_LARGE, with the limit) before the excess is made. */
int16_t DPDecompressLimited(PWSObject *source, int32_t length, PWSObject *destination, int32_t *produced,
                            int64_t limit);

/* The filter objects (a "com.zyr.io.DataPoolFilter" with the filter's open bound into
 * its private table), not registered anywhere; NULL after a report. */
PWSObject *DPCreateCompressionFilter(void);
PWSObject *DPCreateBase64Filter(void);
/* Create the filter objects and register them with registry under
 * ("content-encoding", "gzip") and ("content-encoding", "asc-gzip"). */
int16_t CompressionFilterInit(PWSObject *registry);
int16_t Base64FilterInit(PWSObject *registry);

/* The filter opens: result in *newPool. */
int16_t DPCFOpenFilter(PWSObject *filter, PWSObject *underlying, const char *mode, PWSObject **newPool);
int16_t DPB64OpenFilter(PWSObject *filter, PWSObject *underlying, const char *mode, PWSObject **newPool);

PWS_END_DECLS

/* Steps the two filter classes share (DPFilterPool.cpp). */
namespace dpfilter {

/* The function ids one filter class reports under, slot by slot. */
struct Ids {
    uint32_t read, write, tell, seek, eof, close, misc, getOption, setOption, open, deleteListener;
};

/* Register a filter class (four levels, own level empty) with its delete listener. */
PWSStatus register_class(const char *name, const PWSProc *poolSlots, PWSListenerProc deleteListener,
                         uint32_t functionId, PWSClassOnce &once);

/* Make the filter pool's state and inner pool, choosing reading or writing by mode;
 * reading decodes the rest of underlying with decode(underlying, length, inner).
 * 0, or the failing status after a report at ids.open (the pool is then deleted). */
int16_t open_pool(PWSObject *pool, PWSObject *underlying, const char *mode, uint32_t functionId,
                  int16_t (*decode)(PWSObject *underlying, int32_t length, PWSObject *inner));

/* The close of a filter pool: detach its state; a writing pool encodes its inner pool
 * with encode(inner, length, underlying, state).  The inner pool is closed and the
 * temporary file removed whatever happens.  0, or -1 after a report at functionId. */
int16_t close_pool(PWSObject *pool, uint32_t functionId,
                   int16_t (*encode)(PWSObject *inner, int32_t length, PWSObject *underlying, DPFilterState *state));

/* A filter object with open bound into slot 0 of its private table. */
PWSObject *create_filter(PWSProc open, uint32_t functionId);
/* Register filter with registry under ("content-encoding", encoding); the filter is deleted on failure. */
int16_t register_filter(PWSObject *registry, PWSObject *filter, const char *encoding, uint32_t functionId);

}  // namespace dpfilter

#endif
