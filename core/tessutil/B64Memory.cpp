/*
 * B64Memory.cpp - base64 coding between memory buffers and between files.
 *
 * These encoders break lines with CR LF after every 61st character counted from
 * the start of the call; the file encoder also ends its file with a line feed.
 */
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <string>

#include "tessutil/B64Codec.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_b64.h"
#include "tu_stream.h"

namespace b64 {

Group decode_group(const char in[4], unsigned char out[3], int *n, uint32_t id) {
    int v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = value_of(static_cast<unsigned char>(in[i]));
        if (v[i] < 0) {
            PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_B64_DECODE_FAILED, "%c", in[i]);
            return Group::Bad;
        }
    }
    if (v[0] == 64 || v[1] == 64) return Group::End;
    // Padding may only close a group: "=" then data is damaged text.
    if (v[2] == 64 && v[3] != 64) {
        PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_B64_DECODE_FAILED);
        return Group::Bad;
    }
    uint32_t bits = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2] & 63) << 6) | uint32_t(v[3] & 63);
    out[0] = static_cast<unsigned char>(bits >> 16);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits);
    *n = v[2] == 64 ? 1 : v[3] == 64 ? 2 : 3;
    return Group::Bytes;
}

}  // namespace b64

namespace {


// Emits characters with CR LF after every 61st.
struct LineWriter {
    int column = 0;
    template <class Put>
    void put(const char group[4], Put put_char) {
        for (int i = 0; i < 4; ++i) {
            put_char(group[i]);
            if (++column == b64::kMemoryLine) {
                put_char('\r');
                put_char('\n');
                column = 0;
            }
        }
    }
};

FILE *open_or_report(const char *path, const char *mode, uint32_t id) {
    errno = 0;
    FILE *f = TUFopen(path, mode);
    if (!f) PWS_REPORTF(TE_ERRORINFO, errno, id, PWS_MSG_B64_UNABLE_TO_OPEN, "%s", path);
    return f;
}

}  // namespace

int16_t B64EncodeFromMemory(const void *input, int32_t length, char **output, int32_t *outputLength) {
    if (!input || !output || !outputLength || length < 0) return PWS_BAD_ARGS(PWS_FN_B64EncodeFromMemory);
    size_t chars = (static_cast<size_t>(length) + 2) / 3 * 4;
    size_t total = chars + chars / b64::kMemoryLine * 2;
    // The text's length is answered in 32 bits: a longer one cannot be handed back.
    if (total > static_cast<size_t>(INT32_MAX)) return PWS_REPORT(TE_ERROR, EOVERFLOW, PWS_FN_B64EncodeFromMemory, TE_MSG_OUT_OF_MEMORY);
    char *out = static_cast<char *>(cp_malloc(total + 1));
    if (!out) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_B64EncodeFromMemory, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    const auto *in = static_cast<const unsigned char *>(input);
    size_t at = 0;
    LineWriter lines;
    auto put_char = [&](char c) { out[at++] = c; };
    int32_t i = 0;
    for (const int32_t whole = length - length % 3; i < whole; i += 3) {
        if (lines.column + 4 < b64::kMemoryLine) {
            // The group ends before the line does: no break can fall inside it.
            b64::encode_full_group(in + i, out + at);
            at += 4;
            lines.column += 4;
        } else {
            char group[4];
            b64::encode_full_group(in + i, group);
            lines.put(group, put_char);
        }
    }
    if (i < length) {
        char group[4];
        b64::encode_group(in + i, length - i, group);
        lines.put(group, put_char);
    }
    out[at] = '\0';
    *output = out;
    *outputLength = static_cast<int32_t>(at);
    return 0;
}

int16_t B64DecodeFromMemory(const char *input, int32_t length, void **output, int32_t *outputLength) {
    if (!input || !output || !outputLength || length < 0) return PWS_BAD_ARGS(PWS_FN_B64DecodeFromMemory);
    *output = nullptr;
    auto *out = static_cast<unsigned char *>(cp_malloc(static_cast<size_t>(length) / 4 * 3 + 3));
    if (!out) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_B64DecodeFromMemory, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    int32_t made = 0;
    char group[4];
    int filled = 0;
    const auto *text = reinterpret_cast<const unsigned char *>(input);
    for (int32_t i = 0; i < length; ++i) {
        // Between groups, runs of four plain alphabet characters (nearly all of a text)
        // decode at once; white space, padding and damage take the character steps below.
        if (filled == 0)
            while (length - i >= 4 && b64::decode_plain_group(text + i, out + made)) {
                made += 3;
                i += 4;
            }
        if (i == length) break;
        if (b64::is_space(static_cast<unsigned char>(input[i]))) continue;
        group[filled++] = input[i];
        if (filled < 4) continue;
        filled = 0;
        int n = 0;
        b64::Group g = b64::decode_group(group, out + made, &n, PWS_FN__B64Decode4);
        if (g != b64::Group::Bytes) {
            // Padding at the start of a group is damaged text here too.
            if (g == b64::Group::End) PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_B64DecodeFromMemory, PWS_MSG_B64_DECODE_FAILED);
            cp_free(out);
            return -1;
        }
        made += n;
    }
    // A group cut short by the end of the text is dropped; what it holds must still be base64.
    for (int i = 0; i < filled; ++i)
        if (b64::value_of(static_cast<unsigned char>(group[i])) < 0) {
            PWS_REPORTF(TE_ERRORINFO, 0, PWS_FN_B64DecodeFromMemory, PWS_MSG_B64_DECODE_FAILED, "%c", group[i]);
            cp_free(out);
            return -1;
        }
    *output = out;
    *outputLength = made;
    return 0;
}

int16_t B64EncodeFromFile(const char *inputPath, const char *outputPath) {
    if (!inputPath || !outputPath) return PWS_BAD_ARGS(PWS_FN_B64EncodeFromFile);
    FILE *in = open_or_report(inputPath, "rb", PWS_FN_B64EncodeFromFile);
    if (!in) return -1;
    FILE *out = open_or_report(outputPath, "wb", PWS_FN_B64EncodeFromFile);
    if (!out) {
        std::fclose(in);
        return -1;
    }
    LineWriter lines;
    unsigned char bytes[3];
    for (;;) {
        int n = 0;
        for (int c; n < 3 && (c = std::getc(in)) != EOF;) bytes[n++] = static_cast<unsigned char>(c);
        if (n == 0) break;
        char group[4];
        b64::encode_group(bytes, n, group);
        lines.put(group, [&](char c) { std::putc(c, out); });
        if (n < 3) break;
    }
    std::putc('\n', out);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (std::fclose(out) != 0 || failed) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_B64EncodeFromFile, TE_MSG_CALL_FAILED, "%s", outputPath);
        return -1;
    }
    return 0;
}

int16_t B64DecodeFromFile(const char *inputPath, const char *outputPath) {
    if (!inputPath || !outputPath) return PWS_BAD_ARGS(PWS_FN_B64DecodeFromFile);
    FILE *in = open_or_report(inputPath, "rb", PWS_FN_B64DecodeFromFile);
    if (!in) return -1;
    FILE *out = open_or_report(outputPath, "wb", PWS_FN_B64DecodeFromFile);
    if (!out) {
        std::fclose(in);
        return -1;
    }
    int16_t status = 0;
    for (bool more = true; more;) {
        char group[4];
        int filled = 0;
        while (filled < 4) {
            int c = std::getc(in);
            if (c == EOF || c == 0xFF) {
                more = false;
                break;
            }
            if (!b64::is_space(c)) group[filled++] = static_cast<char>(c);
        }
        // A group cut short by the end of the file is dropped.
        if (filled < 4) break;
        unsigned char bytes[3];
        int n = 0;
        b64::Group g = b64::decode_group(group, bytes, &n, PWS_FN__B64ReadChar64FromFile);
        if (g == b64::Group::End) break;
        if (g == b64::Group::Bad) {
            status = -1;
            break;
        }
        for (int i = 0; i < n; ++i) std::putc(bytes[i], out);
    }
    std::fclose(in);
    if (std::fclose(out) != 0 && status == 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_B64DecodeFromFile, TE_MSG_CALL_FAILED, "%s", outputPath);
        status = -1;
    }
    return status;
}
