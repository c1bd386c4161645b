// A program that reaches the core only through the client layer, as every program
// does: the core's start-up scan loads the staged modules, and the XFDL parser that
// xfdl4parse.pwx registered on event 24003 reads and writes a form through this
// program's own stubs.  It prints "key=value" lines for the test to read; the form
// is freed through formcore.pwx (its path the one argument), already loaded by the scan.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_client.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "ufl_node.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    PWSObject *registry = PWSClientGetGlobalPWX();
    std::printf("core=%s\n", registry ? "up" : "none");
    if (!registry) return 1;
    void *formcore = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    auto *destroy = formcore ? reinterpret_cast<decltype(&FNDestroy)>(dlsym(formcore, "FNDestroy")) : nullptr;
    std::printf("formcore=%s\n", destroy ? "loaded" : "missing");
    char *criteria[] = {const_cast<char *>("MIME"), const_cast<char *>("application"), const_cast<char *>("x-xfdl")};
    int16_t quality = 0;
    PWSObject *parser = nullptr;
    int16_t s = PWXLookupInterface(registry, "com.zyr.xfdl.Parser", 0x01000300, 0, criteria, 3, &quality, &parser);
    std::printf("lookup=%d quality=%d\n", s, quality);
    if (!parser) return 1;

    const std::string text = "<?xml version=\"1.0\"?>\n<XFDL version=\"4.1.0\"><page sid=\"P1\"><field sid=\"F1\">"
                             "<value>caf\xC3\xA9 &amp; co</value></field><field sid=\"F2\"><value content=\"compute\">"
                             "<cval>1</cval><compute>F1.value +. \"!\"</compute></value></field></page></XFDL>\n";
    void *in = cp_malloc(text.size());
    std::memcpy(in, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&in, static_cast<int32_t>(text.size()), "rb");
    PWSObject *form = nullptr;
    s = ParserReadData(parser, pool, 0, &form);
    DPClose(&pool);
    cp_free(in);
    std::printf("read=%d\n", s);
    if (!form) return 1;
    void *out = nullptr;
    pool = DPOpenMem(&out, 0, "wb");
    s = ParserWriteData(parser, form, pool, 0, nullptr);
    std::string written(static_cast<char *>(out), static_cast<size_t>(DPTell(pool)));
    DPClose(&pool);
    cp_free(out);
    std::printf("write=%d\n", s);
    for (size_t at; (at = written.find("\r\n")) != std::string::npos;) written.replace(at, 2, "|");
    std::printf("written=%s\n", written.c_str());
    if (destroy) destroy(form);
    if (formcore) dlclose(formcore);
    std::printf("done=1\n");
    std::fflush(stdout);
    return 0;
}
