// A program that reaches the core only through the client layer, as every program
// does: the core's start-up scan loads the staged modules, capisig.pwx among them.  It
// tells whether the engine "CryptoAPI" is registered, how the signatures of the form
// file named by its first argument verify (signed first by the signer its second
// argument names, when there is one), and whether the certificate layer was loaded
// before and after, as "key=value" lines for the test.
#include <cstdio>
#include <fstream>
#include <string>

#include "pws_client.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

namespace {

// Whether the certificate layer is mapped into this process now.
const char *layer_state() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libpwcrypto.so") != std::string::npos) return "loaded";
    return "absent";
}

}  // namespace

int main(int argc, char **argv) {
    // FORM, and with a signer text, the form's button P1.signit is signed first.
    if (argc != 2 && argc != 3) return 2;
    PWSObject *registry = PWSClientGetGlobalPWX();
    std::printf("core=%s\n", registry ? "up" : "none");
    if (!registry) return 1;
    char *criteria[] = {const_cast<char *>("CryptoAPI")};
    int16_t quality = 0;
    PWSObject *engine = nullptr;
    PWXLookupInterface(registry, "com.zyr.security.DigitalSignature", 0x01000300u, 0, criteria, 1, &quality, &engine);
    std::printf("engine=%s\n", engine && quality != PWX_MATCH_NONE ? "found" : "none");
    // The engine is offered only once its layer bound at the start.
    std::printf("layer at start=%s\n", layer_state());
    PWSObject *form = UFLReadForm(argv[1], 0);
    std::printf("read=%s\n", form ? "yes" : "no");
    if (!form) return 1;
    if (argc == 3) {
        std::printf("signed=%d\n", UFLCreateSignature(form, UFLDereference(form, "P1.signit", 0, 0x20000u), argv[2]));
        std::printf("layer after signing=%s\n", layer_state());
    }
    int16_t status = 99;
    int16_t s = UFLGetSignatureVerificationStatus(form, &status);
    std::printf("status=%d call=%d\n", status, s);
    std::printf("layer after checking=%s\n", layer_state());
    std::printf("done=1\n");
    std::fflush(stdout);
    return 0;
}
