// A program that reaches the core only through the client layer, as every program
// does: the core's start-up scan loads the staged modules, capisig.pwx among them.  It
// tells whether the engine "CryptoAPI" is registered and how the signatures of the
// form file named by its one argument verify, as "key=value" lines for the test.
#include <cstdio>

#include "pws_client.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    PWSObject *registry = PWSClientGetGlobalPWX();
    std::printf("core=%s\n", registry ? "up" : "none");
    if (!registry) return 1;
    char *criteria[] = {const_cast<char *>("CryptoAPI")};
    int16_t quality = 0;
    PWSObject *engine = nullptr;
    PWXLookupInterface(registry, "com.zyr.security.DigitalSignature", 0x01000300u, 0, criteria, 1, &quality, &engine);
    std::printf("engine=%s\n", engine && quality != PWX_MATCH_NONE ? "found" : "none");
    PWSObject *form = UFLReadForm(argv[1], 0);
    std::printf("read=%s\n", form ? "yes" : "no");
    if (!form) return 1;
    int16_t status = 99;
    int16_t s = UFLGetSignatureVerificationStatus(form, &status);
    std::printf("status=%d call=%d\n", status, s);
    std::printf("done=1\n");
    std::fflush(stdout);
    return 0;
}
