// The busy pointer as a user meets it: while a submission is under way (its server
// takes the request and never answers), the pointer over the viewer turns through the
// frames of the program's own animation, read off the X server's cursor.
#include <set>

#include "../tess_url_submit/su_loopback.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

class BusyOnScreen : public ScreenTest {};

// The busy pointer's frames: an arrow with a ring of eight dots at these places of its
// 32 x 32 picture, one of them dark, the dark one a place further each frame.
constexpr int kRing[8][2] = {{22, 14}, {28, 16}, {30, 22}, {28, 28}, {22, 30}, {16, 28}, {14, 22}, {16, 16}};

// Which dot of the ring is dark in a picture of the pointer; -1 when it is no frame
// of the busy animation.
int DarkDot(const CursorPicture &c) {
    if (c.width != 32 || c.height != 32 || c.xhot != 0 || c.yhot != 0) return -1;
    int dark = -1;
    for (int i = 0; i < 8; ++i) {
        const unsigned long p = c.pixels[size_t(kRing[i][1]) * 32 + size_t(kRing[i][0])];
        const bool opaque = ((p >> 24) & 0xFF) > 128;
        const bool black = ((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64;
        const bool white = ((p >> 16) & 0xFF) > 192 && ((p >> 8) & 0xFF) > 192 && (p & 0xFF) > 192;
        if (!opaque || !(black || white)) return -1;
        if (black) {
            if (dark >= 0) return -1;
            dark = i;
        }
    }
    return dark;
}

TEST_F(BusyOnScreen, ThePointerTurnsThroughTheFramesOfItsAnimationWhileASubmissionIsUnderWay) {
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display_, &eventBase, &errorBase)) GTEST_SKIP() << "no XFIXES on this server";
    sutest::Loopback server;
    server.mode = sutest::Loopback::kStall;
    Start({WriteForm("busy.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                 "     send = new button { value = \"Send\"; type = \"submit\"; url = [\"" +
                                     server.url("/submit") + "\"]; size = [\"20\", \"3\"]; "
                                                            "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n")});
    const Box send = Find(kGreen, "busy_send");
    ASSERT_FALSE(send.empty());
    MoveTo(send.cx(), send.cy());
    EXPECT_EQ(DarkDot(Pointer()), -1) << "busy before the submission";
    Click(send.cx(), send.cy());
    // Three frames with the dark dot at three places show the pointer turns.
    std::set<int> places;
    const bool turned = WaitUntil([&] {
        const int dot = DarkDot(Pointer());
        if (dot >= 0) places.insert(dot);
        return places.size() >= 3;
    });
    const size_t seen = places.size();
    EXPECT_TRUE(turned) << seen << " frames of the busy pointer seen" << Said();
}

}  // namespace
}  // namespace screentest
