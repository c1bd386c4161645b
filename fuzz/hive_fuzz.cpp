// The registry's hive files, which any program of the user may have written: any bytes
// are read without reading out of bounds, taken whole or refused as damaged, and a hive
// that was taken is written back as text that reads back to the same hive (a second
// write gives the same bytes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/fuzz_core.h"
#include "pw_registry.h"

namespace {

// A private folder for the one hive file, made once.
const std::string &folder() {
    static const std::string made = fuzzcore::private_folder("pws_hive_fuzz");
    return made;
}

void write_hive(const std::string &path, const uint8_t *data, size_t size) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    fuzzcore::check(fd >= 0);
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        fuzzcore::check(n > 0);
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = folder() + "/registry";
    write_hive(path, data, size);
    std::string first;
    {
        pw::reg::Hive hive;
        pw::Result opened = hive.open(path);
        if (!opened) {
            fuzzcore::check(!opened.text().empty());
            return 0;
        }
        // What callers ask of a hive, on names the input may hold.
        pw::reg::Value value;
        hive.get("Software\\Pagewise", "name", &value);
        uint32_t number = 0;
        hive.get_dword("Software\\Pagewise", "count", &number);
        hive.subkeys("Software");
        hive.has_key("Software\\Pagewise");
        fuzzcore::check(bool(hive.commit()));
    }
    first = contents(path);
    {
        pw::reg::Hive again;
        fuzzcore::check(bool(again.open(path)));
        fuzzcore::check(bool(again.commit()));
    }
    fuzzcore::check(contents(path) == first);
    return 0;
}
