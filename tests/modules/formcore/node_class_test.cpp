// The node class and the library's texts after a restart of the core: the first node
// made in a new core, a form node or a compute node, registers the class again, and a
// report of the library names its function again; nothing learnt from the core before
// survives its shut-down.
#include "formcore_fixture.h"
#include "formcore_names.h"

namespace {

using fltest::FormcoreTest;

class NodeClassRestart : public FormcoreTest {
protected:
    // Shut the core down and start it again, as the suite's own start and end do.
    static void restart_core() {
        tesselShutdown(theGlobalSystem, nullptr);
        ASSERT_EQ(TGInitialize(), 0);
        ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_EQ(PWSQuickInit(), 0);
    }
    static bool node_class_registered() {
        uint32_t version = 0;
        return PWSObject_LookupHighestClassVersion("com.zyr.xfdl.formNodeP", &version) == 0;
    }
};

TEST_F(NodeClassRestart, TheFirstNodeOfANewCoreRegistersTheClassAndTextsAgain) {
    struct FirstMaker {
        const char *what;
        void (*make)();
    };
    const FirstMaker makers[] = {
        {"a form node", [] { FNDestroy(FNNew()); }},
        {"a compute node", [] { CNDestroy(CNNew()); }},
        {"a form node", [] { FNDestroy(FNNew()); }},
    };
    PWSObject *before = FNNew();
    ASSERT_NE(before, nullptr);
    FNDestroy(before);
    for (const FirstMaker &m : makers) {
        restart_core();
        EXPECT_FALSE(node_class_registered()) << m.what;
        m.make();
        EXPECT_TRUE(node_class_registered()) << m.what;
        EXPECT_EQ(message_text(PWS_FN_FNNew), "FNNew") << m.what;
        // Nodes of the new class work as ever.
        PWSObject *parent = FNNew();
        ASSERT_NE(parent, nullptr) << m.what;
        PWSObject *child = FNNew();
        ASSERT_NE(child, nullptr) << m.what;
        FNSetName(child, fltest::dup("child"));
        FNAppendChild(parent, child);
        EXPECT_EQ(FNGetChildren(parent), child);
        EXPECT_STREQ(FNGetName(child), "child");
        FNDestroy(parent);
    }
}

}  // namespace
