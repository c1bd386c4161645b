// The remote-control conversations on their own: a server and a client in two
// threads, requests with and without data, pokes, a server that does not answer,
// and a client that names no service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "../../support/pws_temp_dir.h"
#include "pw_base.h"
#include "pw_sdi.h"

namespace {

class Conversation : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    }
    void TearDown() override {
        stop_ = true;
        if (server_.joinable()) server_.join();
        dir_.remove();
    }
    // Serves "Viewer" under two topics until the test ends; a silent server never pumps.
    void serve(bool silent) {
        std::atomic<bool> ready{false};
        server_ = std::thread([this, silent, &ready] {
            pw::sdi::Instance server;
            bool ok = bool(server.serve(
                "Viewer", {"Ask", "Tell"}, [](const std::string &, const std::string &topic) { return topic != ""; },
                [this](const pw::sdi::Transaction &t) {
                    pw::sdi::Reply r;
                    if (t.kind == pw::sdi::Transaction::kPoke) {
                        told_ = t.item + "=" + t.data;
                        r.processed = true;
                    } else if (t.item != "nothing") {
                        r.processed = true;
                        r.data = t.topic + ":" + t.item;
                    }
                    return r;
                }));
            served_ = ok;
            ready = true;
            while (!stop_) {
                if (!silent) server.pump();
                usleep(1000);
            }
        });
        while (!ready) usleep(1000);
        ASSERT_TRUE(served_);
    }
    pwstest::TempDir dir_{"pw_sdi"};
    std::string root_;
    std::thread server_;
    std::atomic<bool> stop_{false}, served_{false};
    std::string told_;
};

TEST_F(Conversation, RequestsAndPokesAreAnswered) {
    serve(false);
    pw::sdi::Instance client;
    pw::sdi::Conv conv = 0;
    ASSERT_EQ(client.connect("VIEWER", "ask", &conv), pw::sdi::kOk);
    EXPECT_EQ(client.partner(conv), "Viewer");
    EXPECT_EQ(client.partner_pid(conv), getpid());
    std::string data;
    EXPECT_EQ(client.request(conv, "0x1,\"x\"", 2000, &data), pw::sdi::kOk);
    EXPECT_EQ(data, "Ask:0x1,\"x\"");
    EXPECT_EQ(client.request(conv, "nothing", 2000, &data), pw::sdi::kNotProcessed);
    client.disconnect(conv);
    ASSERT_EQ(client.connect("Viewer", "Tell", &conv), pw::sdi::kOk);
    EXPECT_EQ(client.poke(conv, "item", std::string("da\0ta", 5), 2000), pw::sdi::kOk);
    client.disconnect(conv);
    stop_ = true;
    server_.join();
    EXPECT_EQ(told_, std::string("item=da\0ta", 10));
}

TEST_F(Conversation, NoServiceNameTakesTheFirstServerOfTheTopic) {
    serve(false);
    pw::sdi::Instance client;
    EXPECT_EQ(client.servers("Ask"), std::vector<std::string>{"viewer"});
    pw::sdi::Conv conv = 0;
    ASSERT_EQ(client.connect("", "Ask", &conv), pw::sdi::kOk);
    EXPECT_EQ(client.partner(conv), "Viewer");
    EXPECT_EQ(client.connect("", "Unknown", &conv), pw::sdi::kNoConversation);
    EXPECT_EQ(client.connect("Nobody", "Ask", &conv), pw::sdi::kNoConversation);
}

TEST_F(Conversation, AServerThatDoesNotAnswerTimesOut) {
    serve(true);
    pw::sdi::Instance client;
    pw::sdi::Conv conv = 0;
    EXPECT_EQ(client.connect("Viewer", "Ask", &conv, 300), pw::sdi::kNoConversation);
}

}  // namespace
