/*
 * pw_sdi.cpp - remote-control conversations over the event channel.
 */
#include "pw_sdi.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>

#include "pw_base.h"
#include "pw_channel.h"

namespace pw {
namespace sdi {

namespace {

// Status bit of an acknowledgement that means a poke was accepted. poke() tests this bit alone, so
// other bits in the status do not change the outcome.
constexpr uint16_t kTaken = 0x8000;

// Folds ASCII case for comparing service names. The cast keeps bytes above 127 from reaching
// tolower as negative values, which would be undefined behaviour.
std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text of a socket name's part: %XX back to its byte.
std::string unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present: "a%2Eb" becomes "a.b", while a cut-off "%2" at the end is
        // copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Appends v with the lowest byte first, whatever the machine's byte order: 258 gives 02 01 00 00.
// get32() is its inverse.
void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// Reads four bytes without checking a length, so the caller must have made sure they are there.
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

// Holds both sides of an instance. As server it owns one listening channel per topic and turns
// incoming messages into handler calls; as client it uses a single channel for all its
// conversations and sorts arrivals into an inbox per conversation. await() joins the two: while a
// client call blocks, it keeps running the servers, so two instances can query each other without
// deadlock. A handler can therefore run inside request() or poke().
struct Instance::Impl {
    struct Served {
        std::string topic;
        std::unique_ptr<chan::Channel> channel;
        std::map<chan::PeerId, pid_t> clients;
    };
    std::string service;
    std::vector<Served> served;
    Acceptor accept;
    Handler handler;
    chan::Channel client;
    // Membership here is what makes a conversation open: request() and poke() refuse a Conv that
    // is missing, and collect() drops its messages.
    std::map<Conv, std::string> partners;
    std::map<Conv, pid_t> pids;
    // Answers are queued per conversation, so waiting on one does not lose what arrives for
    // another.
    std::map<Conv, std::deque<chan::Message>> inbox;
    int depth = 0;

    // Drains one channel until nothing is left, answering each message on the spot. The result
    // tells whether any message was there, even one that was refused.
    bool serve_one(Served &s) {
        bool any = false;
        chan::Message m;
        while (s.channel->next(m)) {
            any = true;
            switch (m.kind) {
            case chan::kInitiate:
                // Without an acceptor every conversation is refused. A refusal is sent as a
                // terminate.
                if (accept && accept(m.app, m.topic)) {
                    s.clients[m.peer] = s.channel->peer_pid(m.peer);
                    s.channel->answer_initiate(m.peer, service, s.topic);
                } else {
                    s.channel->post_terminate(m.peer);
                }
                break;
            case chan::kPoke: {
                Transaction t;
                t.service = service;
                t.topic = s.topic;
                t.pid = s.channel->peer_pid(m.peer);
                const std::vector<uint8_t> &d = m.data;
                // The 5 extra bytes are the marker and the length field of a poke, so item and
                // data together stay within kMaxItem.
                bool ok = !d.empty() && d.size() <= kMaxItem + 5;
                if (ok && d[0] == 'R') {
                    t.kind = Transaction::kRequest;
                    t.item.assign(d.begin() + 1, d.end());
                } else if (ok && d[0] == 'P' && d.size() >= 5 && get32(&d[1]) <= d.size() - 5) {
                    t.kind = Transaction::kPoke;
                    uint32_t n = get32(&d[1]);
                    t.item.assign(d.begin() + 5, d.begin() + 5 + long(n));
                    t.data.assign(d.begin() + 5 + long(n), d.end());
                } else {
                    // A malformed message is still answered, so the client gets kNotProcessed at
                    // once and does not wait out its timeout.
                    s.channel->post_ack(m.peer, 0);
                    break;
                }
                Reply r = handler ? handler(t) : Reply();
                if (t.kind == Transaction::kRequest && r.processed) {
                    // The "D" marker is sent even when the data is empty, which keeps an empty
                    // answer distinct from an unprocessed request.
                    std::string out = "D" + r.data;
                    s.channel->post_poke(m.peer, out.data(), out.size());
                } else {
                    s.channel->post_ack(m.peer, r.processed ? kTaken : 0);
                }
                break;
            }
            case chan::kTerminate:
                s.clients.erase(m.peer);
                s.channel->post_terminate(m.peer);
                break;
            default:
                break;
            }
        }
        return any;
    }

    bool serve_all() {
        bool any = false;
        // serve_one() stands first because || would skip it once any is true, leaving later topics
        // unserved.
        for (Served &s : served) any = serve_one(s) || any;
        return any;
    }

    // Moves what came for the client's conversations into their inboxes.
    void collect() {
        chan::Message m;
        while (client.next(m)) {
            if (m.kind == chan::kInitiate) continue;  // the client serves nothing
            if (!partners.count(m.peer)) continue;    // a conversation already ended
            inbox[m.peer].push_back(std::move(m));
        }
    }

    // Waits for the answer of conv, serving this instance's servers meanwhile.
    int await(Conv conv, int timeout_ms, int timeout_code, chan::Message *answer) {
        // A negative timeout counts as zero. Since the inbox is looked at before the clock, an
        // answer that has already arrived is found even then.
        uint64_t end = pw::tick_ms() + uint64_t(std::max(0, timeout_ms));
        ++depth;
        int result = timeout_code;
        for (;;) {
            collect();
            std::deque<chan::Message> &box = inbox[conv];
            if (!box.empty()) {
                *answer = std::move(box.front());
                box.pop_front();
                result = kOk;
                break;
            }
            uint64_t now = pw::tick_ms();
            if (now >= end) break;
            std::vector<pollfd> fds;
            if (client.descriptor() >= 0) fds.push_back({client.descriptor(), POLLIN, 0});
            for (Served &s : served)
                if (s.channel->descriptor() >= 0) fds.push_back({s.channel->descriptor(), POLLIN, 0});
            // Sleeps for the time left but at most 50 ms: with 120 ms left it waits 50, with 30
            // left it waits 30. An interrupted poll just leads to another round.
            int n = ::poll(fds.data(), fds.size(), int(std::min<uint64_t>(end - now, 50)));
            if (n > 0) serve_all();
        }
        --depth;
        return result;
    }
};

Instance::Instance() : impl_(new Impl) {}

Instance::~Instance() {
    // Partners are told while the client channel still exists; it goes away with impl_ after this
    // body.
    for (auto &kv : impl_->partners) impl_->client.post_terminate(kv.first);
    unserve();
}

Result Instance::serve(const std::string &service, const std::vector<std::string> &topics, Acceptor accept,
                       Handler handler) {
    unserve();
    impl_->service = service;
    impl_->accept = accept;
    impl_->handler = handler;
    for (const std::string &topic : topics) {
        Impl::Served s;
        s.topic = topic;
        s.channel.reset(new chan::Channel);
        std::string error;
        if (!s.channel->listen(service, topic, &error)) {
            // All topics or none: the channels already listening are closed again.
            unserve();
            return Result(Status::kFailed, error);
        }
        impl_->served.push_back(std::move(s));
    }
    return Result();
}

void Instance::unserve() {
    for (Impl::Served &s : impl_->served) s.channel->close();
    impl_->served.clear();
}

std::vector<std::string> Instance::servers(const std::string &topic) const {
    std::vector<std::string> out;
    std::string dir = chan::runtime_dir();
    if (dir.empty()) return out;
    std::string suffix = chan::socket_name(std::string(), topic);  // ".<topic>"
    if (DIR *d = ::opendir(dir.c_str())) {
        while (struct dirent *e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::string service = unescape(name.substr(0, name.size() - suffix.size()));
            // Leaves out this instance's own service while it serves, so a connect() without a
            // service name does not pick itself.
            if (!impl_->served.empty() && lower(service) == lower(impl_->service)) continue;
            out.push_back(service);
        }
        ::closedir(d);
    }
    // readdir gives no fixed order; sorting makes the choice of the first server repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

int Instance::connect(const std::string &service, const std::string &topic, Conv *conv, int wait_ms) {
    *conv = 0;
    std::vector<std::string> names;
    if (service.empty())
        names = servers(topic);
    else
        names.push_back(service);
    for (const std::string &name : names) {
        // wait_ms is passed for each name anew, so silent servers add up their waits.
        std::vector<chan::Answer> answers = impl_->client.initiate(name, topic, wait_ms);
        if (answers.empty()) continue;
        // One conversation is kept; the other servers that answered are told it is over.
        for (size_t i = 1; i < answers.size(); ++i) impl_->client.post_terminate(answers[i].peer);
        *conv = answers[0].peer;
        impl_->partners[*conv] = answers[0].app;
        impl_->pids[*conv] = impl_->client.peer_pid(*conv);
        return kOk;
    }
    return kNoConversation;
}

int Instance::request(Conv conv, const std::string &item, int timeout_ms, std::string *data) {
    if (!impl_->partners.count(conv)) return kBadConversation;
    std::string out = "R" + item;
    if (!impl_->client.post_poke(conv, out.data(), out.size())) return kServerGone;
    chan::Message m;
    int rc = impl_->await(conv, timeout_ms, kDataTimeout, &m);
    if (rc != kOk) return rc;
    // The limit allows for the "D" marker before the data. An oversized or unmarked poke falls
    // through to kServerGone, as a terminate does.
    if (m.kind == chan::kPoke && !m.data.empty() && m.data[0] == 'D' && m.data.size() <= kMaxItem + 1) {
        if (data) data->assign(m.data.begin() + 1, m.data.end());
        return kOk;
    }
    if (m.kind == chan::kAck) return kNotProcessed;
    return kServerGone;
}

int Instance::poke(Conv conv, const std::string &item, const std::string &data, int timeout_ms) {
    if (!impl_->partners.count(conv)) return kBadConversation;
    std::string out = "P";
    // The length marks where the item ends, so item and data may hold any bytes, zeros included.
    put32(out, uint32_t(item.size()));
    out += item;
    out += data;
    if (!impl_->client.post_poke(conv, out.data(), out.size())) return kServerGone;
    chan::Message m;
    int rc = impl_->await(conv, timeout_ms, kPokeTimeout, &m);
    if (rc != kOk) return rc;
    if (m.kind == chan::kAck) return (m.status & kTaken) ? kOk : kNotProcessed;
    return kServerGone;
}

void Instance::disconnect(Conv conv) {
    // Unknown or already closed conversations are ignored, so a second call sends no second
    // terminate.
    if (!impl_->partners.erase(conv)) return;
    impl_->pids.erase(conv);
    impl_->inbox.erase(conv);
    impl_->client.post_terminate(conv);
}

std::string Instance::partner(Conv conv) const {
    auto it = impl_->partners.find(conv);
    return it == impl_->partners.end() ? std::string() : it->second;
}

pid_t Instance::partner_pid(Conv conv) const {
    auto it = impl_->pids.find(conv);
    return it == impl_->pids.end() ? 0 : it->second;
}

int Instance::descriptors(struct pollfd *fds, int capacity) const {
    int n = 0;
    // Servers come first and the client last; descriptors beyond capacity are left out without
    // notice.
    for (const Impl::Served &s : impl_->served)
        if (n < capacity && s.channel->descriptor() >= 0) fds[n++] = pollfd{s.channel->descriptor(), POLLIN, 0};
    if (n < capacity && impl_->client.descriptor() >= 0) fds[n++] = pollfd{impl_->client.descriptor(), POLLIN, 0};
    return n;
}

bool Instance::pump() {
    bool any = impl_->serve_all();
    // Client messages are only moved to their inboxes here and do not count in the result.
    impl_->collect();
    return any;
}

}  // namespace sdi
}  // namespace pw
