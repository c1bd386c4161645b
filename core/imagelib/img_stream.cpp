/*
 * img_stream.cpp - the data-pool byte stream of the image coders.
 */
#include "imagelib/img_stream.h"

#include <limits>

#include "pws_stubs.h"

namespace img {

// Adapts a data pool to the Stream interface. For reading, the constructor measures the pool by
// seeking to its end and back; if a step fails, size_ stays 0, so remaining() answers 0 and skip()
// refuses any bytes. For writing, size_ starts at 0 and write() raises it. seek() depends on size_
// for its bound, while the position itself is kept by the pool.
PoolStream::PoolStream(PWSObject *pool, bool reading) : pool_(pool) {
    if (!reading) return;
    const int32_t here = DPTell(pool_);
    if (here < 0 || DPSeek(pool_, 0, 2) != 0) return;
    const int32_t end = DPTell(pool_);
    if (DPSeek(pool_, here, 0) == 0 && end >= here) size_ = static_cast<uint64_t>(end);
}

// The pool counts in 32 bits: longer requests go in pieces.
constexpr size_t kPoolPiece = size_t(1) << 30;

size_t PoolStream::read(void *buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
        // A request of 2^30 + 5 bytes goes as 2^30, then 5.
        const size_t step = n - done < kPoolPiece ? n - done : kPoolPiece;
        const int32_t got = DPRead(static_cast<uint8_t *>(buffer) + done, 1, static_cast<int32_t>(step), pool_);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < step) break;
    }
    return done;
}

size_t PoolStream::write(const void *buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
        const size_t step = n - done < kPoolPiece ? n - done : kPoolPiece;
        const int32_t put = DPWrite(static_cast<const uint8_t *>(buffer) + done, 1, static_cast<int32_t>(step), pool_);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
        if (static_cast<size_t>(put) < step) break;
    }
    const uint64_t at = tell();
    // Grows only past the old end, so rewriting earlier bytes after a seek keeps the size.
    if (at > size_) size_ = at;
    return done;
}

bool PoolStream::seek(uint64_t offset) {
    // The end itself is allowed; the second bound keeps the cast below from overflowing.
    if (offset > size_ || offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    return DPSeek(pool_, static_cast<int32_t>(offset), 0) == 0;
}

uint64_t PoolStream::tell() const {
    const int32_t at = DPTell(pool_);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

}  // namespace img
