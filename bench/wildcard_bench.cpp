// Wildcard matching and the search facility's phrases over long texts, each against the
// C library's memmem doing the same finding (goal: a small multiple; a search that read
// the text again for each piece or each word would be thousands of times slower):
// - a mebibyte of 65-character pieces holding '?' found one after another in a
//   mebibyte of text (bit masks of two words a character), against memmem finding the
//   same pieces written out;
// - one piece of a quarter mebibyte, with the next allocation set to fail (as where no
//   memory is left), against memmem finding it;
// - a piece of 64 KiB holding '?' in a mebibyte, against memmem of the piece written out
//   (for information: found where its longest run of literals stands; where such runs
//   stand everywhere the correlation takes over, at the logarithm of the piece a
//   character);
// - a phrase searched for word by word through 256 KiB of words it nearly matches,
//   against the search for a plain word through the same text.
#include <cstring>
#include <string>
#include <vector>

#include "pws_bench.h"
#include "tessutil/cp_mem_hook.h"
#include "tu_string.h"

using pwsbench::Measure;

namespace {

// Pieces of 65 characters, the second of each a '?' in the pattern and an 'x' in the
// text, each once in the text, one after another.
struct Pieces {
    std::string pattern = "*", text;
    std::vector<std::string> written;  // the pieces as the text holds them
    Pieces() {
        for (int i = 0; i < (1 << 20) / 66; ++i) {
            const std::string body = std::string(62, 'a' + i % 3) + "c";
            pattern += "a?" + body + "*";
            written.push_back("ax" + body);
            text += "b" + written.back();
        }
    }
};

const Pieces &pieces() {
    static const Pieces p;
    return p;
}

const std::string &quarter_text() {
    static const std::string t = std::string(1 << 18, 'a') + "b";
    return t;
}

const std::string &quarter_pattern() {
    static const std::string p = "*" + std::string(1 << 18, 'a') + "b";
    return p;
}

const std::string &mebibyte_text() {
    static const std::string t = [] {
        std::string s;
        for (size_t i = 0; s.size() < (1u << 20); ++i) s += static_cast<char>('a' + (i * 7 + i / 13) % 5);
        return s + std::string(1 << 16, 'z') + "y";
    }();
    return t;
}

const std::string &long_piece_pattern() {
    static const std::string p = "*" + std::string(1 << 15, 'z') + "?" + std::string((1 << 15) - 1, 'z') + "y*";
    return p;
}

const std::string &long_piece_written() {
    static const std::string p = std::string(1 << 16, 'z') + "y";
    return p;
}

const std::string &words_text() {
    static const std::string t = [] {
        std::string s;
        while (s.size() < (1u << 18)) s += "a ";
        return s;
    }();
    return t;
}

int32_t find_word(const char *word) {
    char *words[] = {const_cast<char *>(word)};
    int32_t hit = 0;
    return TUFindNextWord(words_text().c_str(), static_cast<int32_t>(words_text().size()), -1, words, 1, &hit);
}

const bool registered = [] {
    pwsbench::pair(
        "wildcards 1 MiB of 65-character pieces with '?' vs memmem", Measure::Time, 10.0,
        [](benchmark::State &state) {
            const Pieces &p = pieces();
            for (auto _ : state)
                if (TUCSMatchWildcards(p.pattern.c_str(), p.text.c_str()) != static_cast<int32_t>(p.text.size()))
                    std::abort();
        },
        [](benchmark::State &state) {
            const Pieces &p = pieces();
            for (auto _ : state) {
                const char *at = p.text.data(), *end = p.text.data() + p.text.size();
                for (const std::string &w : p.written) {
                    at = static_cast<const char *>(memmem(at, static_cast<size_t>(end - at), w.data(), w.size()));
                    if (!at) std::abort();
                    at += w.size();
                }
                benchmark::DoNotOptimize(at);
            }
        });
    pwsbench::pair(
        "wildcards 256 KiB piece without memory vs memmem", Measure::Time, 5.0,
        [](benchmark::State &state) {
            for (auto _ : state) {
                cp_mem_fail_nth(1);
                const int32_t n = TUCSMatchWildcards(quarter_pattern().c_str(), quarter_text().c_str());
                if (n != static_cast<int32_t>(quarter_text().size()) || cp_mem_failed()) std::abort();
                cp_mem_fail_nth(0);
            }
        },
        [](benchmark::State &state) {
            const std::string needle = quarter_pattern().substr(1);
            for (auto _ : state)
                benchmark::DoNotOptimize(memmem(quarter_text().data(), quarter_text().size(), needle.data(), needle.size()));
        });
    pwsbench::pair(
        "wildcards 64 KiB piece with '?' in 1 MiB vs memmem", Measure::Time, pwsbench::kInformation,
        [](benchmark::State &state) {
            for (auto _ : state)
                if (TUCSMatchWildcards(long_piece_pattern().c_str(), mebibyte_text().c_str()) !=
                    static_cast<int32_t>(mebibyte_text().size()))
                    std::abort();
        },
        [](benchmark::State &state) {
            const std::string &needle = long_piece_written();
            for (auto _ : state)
                benchmark::DoNotOptimize(
                    memmem(mebibyte_text().data(), mebibyte_text().size(), needle.data(), needle.size()));
        });
    pwsbench::pair(
        "phrase search through 256 KiB of words vs word search", Measure::Time, 3.0,
        [](benchmark::State &state) {
            for (auto _ : state)
                if (find_word("\"a b*") != -1) std::abort();
        },
        [](benchmark::State &state) {
            for (auto _ : state)
                if (find_word("ab") != -1) std::abort();
        });
    return true;
}();

}  // namespace
