// A program's other end of the event channel in a test: it serves a topic, answers
// initiates, and keeps every event poked at it (decoded) until the test finishes.
#ifndef PWS_CHANNEL_PEER_H
#define PWS_CHANNEL_PEER_H

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "external/tec_internal.h"
#include "pw_channel.h"
#include "tec.h"

namespace pwstest {

struct ChannelPeer {
    pw::chan::Channel channel;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<TECEventRecord> events;
    std::thread thread;

    bool start(const std::string &topic) {
        if (!channel.listen(TEC_APPLICATION, topic)) return false;
        thread = std::thread([this, topic] {
            while (!stop) {
                pw::chan::Message m;
                if (!channel.next(m)) {
                    usleep(1000);
                    continue;
                }
                if (m.kind == pw::chan::kInitiate) channel.answer_initiate(m.peer, TEC_APPLICATION, topic);
                if (m.kind != pw::chan::kPoke || m.data.size() < 8) continue;
                uint32_t length = uint32_t(m.data[4]) | uint32_t(m.data[5]) << 8 | uint32_t(m.data[6]) << 16 |
                                  uint32_t(m.data[7]) << 24;
                TECEventRecord record = {};
                if (length <= m.data.size() - 4 && tec_decode_event(m.data.data() + 4, length, &record, 0) == 0) {
                    std::lock_guard<std::mutex> hold(lock);
                    events.push_back(record);
                }
                channel.post_ack(m.peer, 0x8000);
                channel.post_terminate(m.peer);
            }
        });
        return true;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return events.size();
    }
    // A copy of the first event of type with number (its texts stay the peer's); false when none came.
    bool find(int16_t type, int32_t number, TECEventRecord *out) {
        std::lock_guard<std::mutex> hold(lock);
        for (const TECEventRecord &r : events)
            if (r.type == type && r.requestNumber == number) {
                *out = r;
                return true;
            }
        return false;
    }
    void finish() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (TECEventRecord &r : events) tec_free_record_fields(&r);
        events.clear();
    }
};

}  // namespace pwstest

#endif
