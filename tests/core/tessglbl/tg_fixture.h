// Shared by the globals-registry tests: a silent message box and a fresh
// registry and error table for each test (the test main started the first).
#ifndef TG_FIXTURE_H
#define TG_FIXTURE_H

#include <gtest/gtest.h>

#include "pws_display.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace tgtest {

inline int32_t quiet_display(void *, const char *, const char *, uint32_t) { return PWS_IDOK; }

inline void restart() {
    TEShutdown(0);
    TGShutdown();
    ASSERT_EQ(0, TGInitialize());
    ASSERT_EQ(0, TEInitialize(0));
}

}  // namespace tgtest

#endif
