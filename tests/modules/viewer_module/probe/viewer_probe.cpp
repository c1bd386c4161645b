// A program that reaches the core only through the client layer, as every program
// does: the core's start-up scan loads the staged modules, viewer.pwx among them.  It
// lists the functions of the package "viewer" and reads the form file named by its one
// argument, whose fields call them, printing "key=value" lines for the test.
#include <cstdio>
#include <string>

#include "cp_mem.h"
#include "pws_client.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    PWSObject *registry = PWSClientGetGlobalPWX();
    std::printf("core=%s\n", registry ? "up" : "none");
    if (!registry) return 1;
    char **names = nullptr;
    int32_t count = 0;
    if (FCMGetFunctionCallList("viewer", &names, &count) == 0) {
        std::string listed;
        for (int32_t i = 0; i < count; ++i) listed += std::string(i ? "," : "") + names[i];
        std::printf("functions=%d\nnames=%s\n", count, listed.c_str());
        cp_freelist(&names, count);
    }
    PWSObject *form = UFLReadForm(argv[1], 0);
    std::printf("read=%s\n", form ? "yes" : "no");
    if (!form) return 1;
    for (const char *field : {"box", "other", "open", "caret", "book"}) {
        char *value = nullptr;
        const std::string reference = std::string("P.") + field + ".value";
        UFLGetLiteralByRef(form, reference.c_str(), 0, &value);
        std::printf("%s=%s\n", field, value ? value : "<none>");
    }
    std::printf("done=1\n");
    std::fflush(stdout);
    return 0;
}
