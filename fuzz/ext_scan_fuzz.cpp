// The core's extension scan over folder trees made from the input: sub-folders to any
// depth, files named like modules (or almost) with any mode, symbolic links to the
// folder itself, to its parent, to the top and to what does not exist, link loops and
// named pipes.  Whatever the tree, the scan ends, loads nothing that is not a module,
// and answers 0 (or -1 for a folder it cannot read); the tree is then removed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/fuzz_core.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostDepth = 24;
const char *const kNames[] = {"dir", "m.pwx", "M.PWX", "m.pwx.bak", "lib.so", ".pwx"};
const mode_t kFileModes[] = {0600, 0644, 0666, 0000};
const mode_t kFolderModes[] = {0755, 0777, 0700, 0311};

const fs::path &base() {
    static const fs::path made = fuzzcore::private_folder("pws_scan_fuzz");
    return made;
}

// Give back every folder's rights (links are not followed) so the tree can go.
void open_up(const fs::path &folder) {
    chmod(folder.c_str(), 0700);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) open_up(it->path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    static const bool registry = PWXInitialize() == 0;
    fuzzcore::check(registry);
    if (size == 0) return 0;
    const fs::path top = base() / "tree";
    std::error_code ec;
    fs::remove_all(top, ec);
    fs::create_directories(top);
    chmod(top.c_str(), 0755);

    fs::path here = top;
    int depth = 0, made = 0;
    for (size_t i = 1; i + 1 < size && made < 64; i += 2, ++made) {
        const uint8_t op = data[i] % 8, arg = data[i + 1];
        const fs::path name = here / (std::to_string(made) + kNames[arg % 6]);
        switch (op) {
        case 0:  // a folder, entered
            if (depth < kMostDepth && mkdir(name.c_str(), 0755) == 0) {
                here = name;
                ++depth;
            }
            break;
        case 1:  // back up
            if (depth > 0) {
                here = here.parent_path();
                --depth;
            }
            break;
        case 2: {  // a file that is no module, with some mode
            std::ofstream(name, std::ios::binary) << "\x7f" "ELF not really" << std::string(arg % 32, '\0');
            chmod(name.c_str(), kFileModes[(arg >> 4) % 4]);
            break;
        }
        case 3: {  // a link: to this folder, its parent, the top, nowhere, a device
            const std::string targets[] = {".", "..", top.string(), "missing", "/dev/zero"};
            fs::create_symlink(targets[(arg >> 4) % 5], name, ec);
            break;
        }
        case 4:  // this folder's rights
            chmod(here.c_str(), kFolderModes[arg % 4]);
            break;
        case 5:  // a named pipe, which must never be opened
            mkfifo(name.c_str(), 0600);
            break;
        case 6:  // a chain of folders deeper than the scan goes
            for (int k = 0; k < 12 && depth < kMostDepth; ++k) {
                const fs::path deeper = here / ("deep" + std::to_string(k));
                if (mkdir(deeper.c_str(), 0755) != 0) break;
                here = deeper;
                ++depth;
            }
            break;
        default: {  // a loop of two links
            const fs::path other = here / (std::to_string(made) + "b" + kNames[arg % 6]);
            fs::create_symlink(other, name, ec);
            if (!ec) fs::create_symlink(name, other, ec);
            break;
        }
        }
    }
    const int16_t modes[] = {0, 1, -1};
    const int16_t answer = PWXScanForExtensionsByObject(PWSGetGlobalPWX(), top.c_str(), modes[data[0] % 3]);
    fuzzcore::check(answer == 0 || answer == -1);
    open_up(top);
    fs::remove_all(top, ec);
    return 0;
}
