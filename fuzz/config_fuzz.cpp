// Configuration files from outside: the key/value reader and the allocating
// scanner take any bytes without reading or writing out of bounds or leaking, and a
// line "Name = value" a user wrote gives its value back (what follows the separators,
// without trailing white space).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "cp_mem.h"
#include "tu_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    FILE *stream = fmemopen(&input[0], input.size(), "rb");
    if (!stream) return 0;
    char *value = TUReadConfig(stream, "name");
    cp_free(value);
    std::rewind(stream);
    char *a = nullptr, *b = nullptr;
    int n = 0;
    TUFscanf(stream, "%5[^=]=%d %s", &a, &n, &b);
    cp_free(a);
    cp_free(b);
    std::fclose(stream);

    std::string line = input.c_str();
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }), line.end());
    std::string file = "Name = " + line + "\n";
    std::string expected = line.substr(std::min(line.size(), line.find_first_not_of("\t= ")));
    while (!expected.empty() && (expected.back() == ' ' || (expected.back() >= '\t' && expected.back() <= '\r')))
        expected.pop_back();
    stream = fmemopen(&file[0], file.size(), "rb");
    if (!stream) return 0;
    value = TUReadConfig(stream, "name");
    if (!value || expected != value) std::abort();
    cp_free(value);
    std::fclose(stream);
    return 0;
}
