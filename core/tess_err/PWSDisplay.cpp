/*
 * PWSDisplay.cpp - the core's message box: the program's hook when one is
 * installed, else a few lines on standard error.
 *
 * The hook is read under a lock and called without it, so a hook may itself
 * show further messages or install another hook.
 */
#include "pws_display.h"

#include <cstdio>
#include <mutex>

#include "tess_err/te_internal.h"

namespace {

std::mutex g_lock;
PWSDisplayHook g_hook = nullptr;
void *g_context = nullptr;

// The answer of the default button of a style's button set.
int32_t default_answer(uint32_t style) {
    static const int32_t sets[][3] = {
        {PWS_IDOK, 0, 0},
        {PWS_IDOK, PWS_IDCANCEL, 0},
        {PWS_IDABORT, PWS_IDRETRY, PWS_IDIGNORE},
        {PWS_IDYES, PWS_IDNO, PWS_IDCANCEL},
        {PWS_IDYES, PWS_IDNO, 0},
        {PWS_IDRETRY, PWS_IDCANCEL, 0},
    };
    uint32_t set = style & 0xFu;
    if (set > 5) set = 0;
    uint32_t button = (style >> 8) & 0xFu;
    if (button > 2 || sets[set][button] == 0) button = 0;
    return sets[set][button];
}

}  // namespace

int32_t PWSDisplayMessage(const char *caption, const char *text, uint32_t style) {
    PWSDisplayHook hook;
    void *context;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        hook = g_hook;
        context = g_context;
    }
    if (!caption) caption = "Error";
    if (hook) return hook(context, caption, text, style);
    // Standard error wants plain line ends.  Written as it goes: the display may be the
    // last word when memory is short, so it allocates nothing.
    std::fprintf(stderr, "%s: ", caption);
    for (const char *p = text ? text : ""; *p; ++p)
        if (!(p[0] == '\r' && p[1] == '\n')) std::fputc(*p, stderr);
    std::fputc('\n', stderr);
    return default_answer(style);
}

bool te::display_hooked() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_hook != nullptr;
}

void PWSSetDisplayHook(PWSDisplayHook hook, void *context) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_hook = hook;
    g_context = context;
}
