// A program that starts the core as every program does (the client layer finds the
// core library and starts it, the core's scan loading the staged modules) and ends.
// Exit status: 0 when the signature engine "CryptoAPI" is offered, 3 when the core
// started without it, 1 when the core did not start.
#include "pws_client.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

int main() {
    PWSObject *registry = PWSClientGetGlobalPWX();
    if (!registry) return 1;
    char *criteria[] = {const_cast<char *>("CryptoAPI")};
    int16_t quality = 0;
    PWSObject *engine = nullptr;
    PWXLookupInterface(registry, "com.zyr.security.DigitalSignature", 0x01000300u, 0, criteria, 1, &quality, &engine);
    return engine && quality != PWX_MATCH_NONE ? 0 : 3;
}
