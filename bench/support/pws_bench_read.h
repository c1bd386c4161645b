// A form file read by the form library as the viewer reads one: the file's bytes
// taken and the form built with its first computes, timed together.
#ifndef PWS_BENCH_READ_H
#define PWS_BENCH_READ_H

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "pws_stubs.h"

namespace pwsbench {

// Seconds the read of the form at path took, or -1 when it did not read.
inline double timed_form_read(const std::string &path) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PWSObject *read = UFLReadFormFromString(text.c_str(), 2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!read) return -1;
    UFLDestroy(read);
    return seconds;
}

}  // namespace pwsbench

#endif
