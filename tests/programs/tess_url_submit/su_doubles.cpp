// The module's services in the tests: the scripted doubles of su_doubles.h.
#include "su_doubles.h"

namespace sutest {

namespace {
Doubles *g_doubles = nullptr;
}

Doubles &doubles() {
    if (!g_doubles) g_doubles = new Doubles;
    return *g_doubles;
}

void reset_doubles() {
    delete g_doubles;
    g_doubles = new Doubles;
}

}  // namespace sutest

SUServices *su_make_services(TMInitRecord *) {
    sutest::Doubles &d = sutest::doubles();
    SUServices *s = new SUServices;
    s->prompt = &d.prompt;
    s->browser = &d.browser;
    s->view = &d.view;
    s->measure = &d.measure;
    s->release = [](SUServices *services) { delete services; };
    return s;
}
