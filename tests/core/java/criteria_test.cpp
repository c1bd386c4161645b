// The factories' criteria: a name pattern, and among the factories it matches the one
// whose VM library is already loaded in the process.
#include "java_fixture.h"

namespace javatest {
namespace {

class JavaTwoInstalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        start_core("8 = " JAVA_FAKE_JVM "\n17 = " JAVA_TEST_HOME "\ncurrent = 17\n", nullptr, false);
    }

    static std::string lookup(std::vector<std::string> criteria, int16_t *quality) {
        std::vector<char *> values;
        for (std::string &c : criteria) values.push_back(&c[0]);
        PWSObject *factory = nullptr;
        EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_JavaInvocationEngineFactory,
                                     PWS_VERSION_JavaInvocationEngineFactory, 0, values.data(),
                                     static_cast<int32_t>(values.size()), quality, &factory),
                  0);
        if (!factory) return "";
        char *name = nullptr;
        EXPECT_EQ(JIEFGetName(factory, &name), 0);
        std::string out = name ? name : "";
        cp_free(name);
        int16_t many = 0;
        EXPECT_EQ(JIEFCanHaveMultipleEngines(factory, &many), 0);
        EXPECT_EQ(many, -1);  // one VM per process
        return out;
    }
};

TEST_F(JavaTwoInstalls, ThePatternFindsTheFactoryWhoseLibraryIsLoaded) {
    int16_t quality = 0;
    EXPECT_EQ(lookup({"Sun VM 8*"}, &quality), "Sun VM 8 JRE");
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    ASSERT_NE(engine(), nullptr);  // loads the real VM library
    EXPECT_EQ(lookup({"Sun VM*"}, &quality), "Sun VM 17 JDK");
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    // Two criteria never match a factory.
    EXPECT_EQ(lookup({"Sun VM*", "Sun VM*"}, &quality), "");
    EXPECT_EQ(quality, PWX_MATCH_NONE);
}

}  // namespace
}  // namespace javatest
