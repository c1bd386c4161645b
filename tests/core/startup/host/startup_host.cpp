/* A program of one's own that hosts the core: it links the core library, starts it
 * through the exported function and prints the status it was answered.  Whatever the
 * core has to say it says on standard error, as no box is installed. */
#include <cstdio>

#include "pws_startup.h"

int main() {
    const int16_t status = InitPWS("host", 0);
    std::printf("InitPWS: %d\n", status);
    return status == 0 ? 0 : 1;
}
