/*
 * img_stream.h - the byte streams the image coders read and write.
 *
 * Every coder talks to one small interface: sequential reads and writes, an
 * absolute seek, the position and the total size.  Images are read from and
 * written to data pools (file pools and memory pools alike) through PoolStream.
 * Nothing here reports an error: the coders decide what a short read or write
 * means.
 */
#ifndef IMG_STREAM_H
#define IMG_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pwx_object.h"

namespace img {

class Stream {
public:
    virtual ~Stream() = default;
    /* Up to n bytes into buffer; answers how many arrived. */
    virtual size_t read(void *buffer, size_t n) = 0;
    /* n bytes from buffer; answers how many were taken. */
    virtual size_t write(const void *buffer, size_t n) = 0;
    /* Move to an absolute offset no further than the end; false leaves the position. */
    virtual bool seek(uint64_t offset) = 0;
    virtual uint64_t tell() const = 0;
    /* Total bytes the stream holds now. */
    virtual uint64_t size() const = 0;

    /* Bytes between the position and the end. */
    uint64_t remaining() const {
        uint64_t s = size(), t = tell();
        return s > t ? s - t : 0;
    }
    /* Exactly n bytes, or false. */
    bool readAll(void *buffer, size_t n) { return read(buffer, n) == n; }
    /* Skip n bytes; false when fewer remain. */
    bool skip(uint64_t n) { return n <= remaining() && seek(tell() + n); }
    bool writeAll(const void *buffer, size_t n) { return write(buffer, n) == n; }
};

/* A data pool seen as a stream; the pool stays its caller's.  A pool read from has
 * its size measured once, when the stream is made; one written to grows with it. */
class PoolStream : public Stream {
public:
    PoolStream(PWSObject *pool, bool reading);
    size_t read(void *buffer, size_t n) override;
    size_t write(const void *buffer, size_t n) override;
    bool seek(uint64_t offset) override;
    uint64_t tell() const override;
    uint64_t size() const override { return size_; }

private:
    PWSObject *pool_;
    uint64_t size_ = 0;
};

}  // namespace img

#endif
