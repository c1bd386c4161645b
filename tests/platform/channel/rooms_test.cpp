// The tables a channel changes for every event, in room they keep: the ring that queues
// messages (and a pipelined connection's conversations) against a double-ended queue
// and the conversation table against a map, through the same long run of changes,
// growth and wrapping of the ring included.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>

#include "pw_channel.h"

namespace {

using pw::chan::ConvTable;
using pw::chan::Message;
using pw::chan::RingQueue;

TEST(ChannelRooms, TheQueueHandsOutWhatADequeWouldInTheSameOrder) {
    std::mt19937 random(7);
    RingQueue<Message> ring;
    std::deque<Message> plain;
    uint32_t serial = 0;
    // Bursts longer than the ring's room make it grow while its oldest lie past its end.
    for (int step = 0; step < 20000; ++step) {
        const unsigned roll = random() % 10;
        if (roll < 5 || plain.empty()) {
            Message m;
            m.kind = pw::chan::kPoke;
            m.peer = ++serial;
            m.topic = serial % 3 ? "" : "a topic long enough to live on the heap " + std::to_string(serial);
            m.data.assign(serial % 7, uint8_t(serial));
            Message copy = m;
            ring.push_back(std::move(m));
            plain.push_back(std::move(copy));
        } else if (roll < 9) {
            ASSERT_FALSE(ring.empty());
            Message got = std::move(ring.front());
            ring.pop_front();
            EXPECT_EQ(got.peer, plain.front().peer) << "step " << step;
            EXPECT_EQ(got.topic, plain.front().topic) << "step " << step;
            EXPECT_EQ(got.data, plain.front().data) << "step " << step;
            plain.pop_front();
        } else if (step % 2) {
            // A message dropped unread lets go of what it held.
            ring.pop_front();
            plain.pop_front();
        } else {
            EXPECT_EQ(ring.back().peer, plain.back().peer) << "step " << step;
            ring.pop_back();
            plain.pop_back();
        }
        ASSERT_EQ(ring.size(), plain.size()) << "step " << step;
        ASSERT_EQ(ring.empty(), plain.empty()) << "step " << step;
        for (size_t i = 0; i < plain.size(); i += 5) ASSERT_EQ(ring[i].peer, plain[i].peer) << "step " << step;
        if (step == 10000) {
            RingQueue<Message> other;
            other.swap(ring);
            EXPECT_TRUE(ring.empty());
            ring.swap(other);
        }
    }
    ring.clear();
    EXPECT_TRUE(ring.empty());
    Message last;
    last.peer = 99;
    ring.push_back(std::move(last));
    EXPECT_EQ(ring.front().peer, 99u) << "a cleared queue takes messages again";
}

TEST(ChannelRooms, TheConversationTableFindsWhatAMapWould) {
    std::mt19937 random(11);
    ConvTable table;
    std::map<uint64_t, uint64_t> plain;
    uint64_t next = 1;
    for (int step = 0; step < 20000; ++step) {
        const unsigned roll = random() % 10;
        if (roll < 4) {
            // Mostly new ids, rising; now and then one below the newest, or one again.
            const uint64_t conv = roll == 0 && next > 50 ? next - 1 - random() % 50 : next++;
            const uint64_t link = random() % 1000;
            table.put(conv, link);
            plain[conv] = link;
        } else if (roll < 7 && !plain.empty()) {
            auto it = plain.begin();
            std::advance(it, long(random() % plain.size()));
            table.erase(it->first);
            plain.erase(it);
        } else {
            const uint64_t conv = random() % (next + 2);
            const uint64_t *link = table.find(conv);
            auto it = plain.find(conv);
            ASSERT_EQ(link != nullptr, it != plain.end()) << "step " << step << ", id " << conv;
            if (link) {
                EXPECT_EQ(*link, it->second) << "step " << step << ", id " << conv;
            }
        }
    }
    for (const auto &row : plain) {
        ASSERT_NE(table.find(row.first), nullptr);
        EXPECT_EQ(*table.find(row.first), row.second);
    }
    table.erase(next + 5);  // an id never put changes nothing
    EXPECT_EQ(table.find(next + 5), nullptr);
}

}  // namespace
