// A stand-in for libFuzzer's main where the compiler has none: runs the target
// over every file of the seed folders given on the command line, then over a
// bounded number of random and mutated inputs from a fixed seed, so a failure
// can be reproduced run after run.
//
// PWS_FUZZ_RUNS sets the number of generated inputs (20,000).  PWS_FUZZ_HEAP_GROWTH
// (bytes) makes the run a check that the target holds no more memory from one input
// to the next: the heap in use is taken once the first half of the generated inputs
// ran (caches filled) and again at the end, and a growth past the bound fails the run.
#include <dirent.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> read_corpus(const char *dir) {
    std::vector<std::vector<uint8_t>> out;
    DIR *d = opendir(dir);
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string(dir) + "/" + e->d_name, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(d);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        auto more = read_corpus(argv[i]);
        corpus.insert(corpus.end(), more.begin(), more.end());
    }
    for (const auto &input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

    const char *env = std::getenv("PWS_FUZZ_RUNS");
    long runs = env ? std::atol(env) : 20000;
    const char *growthText = std::getenv("PWS_FUZZ_HEAP_GROWTH");
    const long allowedGrowth = growthText ? std::atol(growthText) : -1;
    size_t heapAtHalf = 0;
    std::mt19937 rng(12345);
    for (long r = 0; r < runs; ++r) {
        if (r == runs / 2) heapAtHalf = mallinfo2().uordblks;
        std::vector<uint8_t> input;
        if (!corpus.empty() && (r & 1)) {
            input = corpus[rng() % corpus.size()];
            size_t flips = 1 + rng() % 8;
            for (size_t f = 0; f < flips && !input.empty(); ++f) input[rng() % input.size()] ^= uint8_t(1u << (rng() % 8));
            if (rng() % 4 == 0 && !input.empty()) input.resize(rng() % input.size());
        } else {
            input.resize(rng() % 512);
            for (auto &b : input) b = uint8_t(rng());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds and %ld generated inputs ran\n", corpus.size(), runs);
    if (allowedGrowth >= 0) {
        const size_t heapAtEnd = mallinfo2().uordblks;
        const long growth = long(heapAtEnd) - long(heapAtHalf);
        std::printf("heap in use: %zu bytes after half the inputs, %zu at the end (growth %ld, allowed %ld)\n",
                    heapAtHalf, heapAtEnd, growth, allowedGrowth);
        if (growth > allowedGrowth) return 1;
    }
    return 0;
}
