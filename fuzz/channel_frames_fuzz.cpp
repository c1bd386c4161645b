// Fuzz target for the event channel as it reads what other programs of the same user
// write into its sockets: the frame reader, the states of a conversation and the
// bookkeeping of a connection that carries events one behind the other, all driven
// through real Unix sockets the way a program's loop drives them.
//
// The first byte chooses a side.  Served: the bytes come from a peer that dialled our
// server, by its first name or by its second one (where events come one behind the
// other).  Dialled: our channel asked a server and sent it events, and the bytes are
// what the server answers; or, in place of its answer to the initiate, all it says
// before it closes.  The second byte chooses how the owner answers what it is handed.
// The rest are chunks: a write of the peer, a run of zeros (a long body without a long
// input) or one more event of the owner's; after each the channel is turned, as a
// program turns it, until it has taken everything and answers "none".  Then the peer
// closes and the channel is turned again.  Afterwards no conversation may be left open,
// every conversation the owner learnt of and did not end itself must have been ended by
// a terminate handed out, none may be handed anything after the end it was handed, and a
// well-formed conversation with a fresh peer must go as it always does.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/fuzz_core.h"
#include "pw_channel.h"

namespace {

using namespace pw::chan;

const std::string kApp = "FUZZAPP";
const std::string kTopic = "FRAMES";

// The first byte of an input.
constexpr uint8_t kDialledSide = 0x01;  // else the served side
constexpr uint8_t kSecondName = 0x02;   // the peer dials, or the server serves, the second name
constexpr uint8_t kPlainAnswer = 0x04;  // dialled: the server's answer does not stand
constexpr uint8_t kRawAnswer = 0x08;    // dialled: the bytes are all the server says, in place of its answer
constexpr unsigned kEventsShift = 4;    // dialled: one more than these three bits: events sent first
constexpr uint8_t kEventsMask = 0x07;
// The second byte: the owner's ways.
constexpr uint8_t kAnswersInitiates = 0x01;  // else each initiate handed out is declined
constexpr uint8_t kSomeNegative = 0x02;      // every other answer to a poke is negative
constexpr uint8_t kReverseOrder = 0x04;      // the pokes of a loop pass are answered last first
constexpr uint8_t kPokesBack = 0x08;         // a poke goes back into a conversation before its answer
constexpr uint8_t kTwoSteps = 0x10;          // the acknowledgement and the terminate go in two calls
// A chunk's first byte: below kZerosChunk a write of (byte + 1) bytes of the input; up to
// kEventChunk a write of zeros, kZerosStep for each step of its low bits and four for each
// unit of the next byte; from kEventChunk on, one more event of the owner's.
constexpr uint8_t kZerosChunk = 0x80;
constexpr uint8_t kEventChunk = 0xC0;
constexpr size_t kZerosStep = 1024;
// The zeros one input writes in all at most: a few large bodies, while the run of one
// input stays short (each zero head is a frame the channel reads and drops).
constexpr size_t kMaxZeros = 128 * kZerosStep;
// Turns of one look at the channel: more means it spins without taking anything.
constexpr unsigned kMaxRounds = 100000;
// A peer of ours never keeps the channel waiting: this only bounds a fault's wait.
constexpr int kFaultWaitMs = 2 * kInitiateWaitMs;

std::string put16(uint16_t v) { return std::string(1, char(v & 0xFF)) + char(v >> 8); }
std::string names(const std::string &app, const std::string &topic) {
    return put16(uint16_t(app.size())) + app + put16(uint16_t(topic.size())) + topic;
}
std::string frame(uint16_t kind, const std::string &body) {
    std::string f;
    for (int i = 0; i < 4; ++i) f += char(uint32_t(body.size()) >> (8 * i));
    return f + put16(kind) + body;
}
const std::string kAsk = frame(kInitiate, names(kApp, kTopic));
std::string standing() { return frame(kAck, put16(kStandsStatus) + names(kApp, kTopic)); }
std::string plain_answer() { return frame(kAck, put16(0) + names(kApp, kTopic)); }
std::string answer(uint16_t status) { return frame(kAck, put16(status) + names("", "")) + frame(kTerminate, ""); }

struct Input {
    const uint8_t *p;
    size_t left;
    bool empty() const { return left == 0; }
    uint8_t byte() {
        if (!left) return 0;
        --left;
        return *p++;
    }
    std::string take(size_t n) {
        n = std::min(n, left);
        std::string s(reinterpret_cast<const char *>(p), n);
        p += n;
        left -= n;
        return s;
    }
};

// The other end of the channel's connection: a plain socket, as any program may write it.
struct Peer {
    int fd = -1;
    std::string heard;  // what the channel wrote to it
    ~Peer() { shut(); }
    void shut() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // A write that the channel may refuse by closing its end: what it refuses is lost.
    void say(const std::string &bytes) {
        if (fd >= 0 && !bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // What waits now; the channel is never left blocked on a full buffer.
    void listen() {
        char buf[4096];
        ssize_t n;
        while (fd >= 0 && (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) heard.append(buf, size_t(n));
    }
    // Exactly n bytes, waiting for them (the channel's writes are whole before it returns).
    std::string hear(size_t n) {
        std::string got;
        char buf[4096];
        while (got.size() < n) {
            struct pollfd p = {fd, POLLIN, 0};
            fuzzcore::check(::poll(&p, 1, kFaultWaitMs) == 1);
            ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, size_t(r));
        }
        return got;
    }
};

std::string where(const std::string &name) { return runtime_dir() + "/" + name; }

bool address(const std::string &path, struct sockaddr_un *a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof a->sun_path) return false;
    path.copy(a->sun_path, path.size());
    return true;
}

int dial(const std::string &path) {
    struct sockaddr_un a;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fuzzcore::check(fd >= 0 && address(path, &a));
    fuzzcore::check(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
    return fd;
}

int listen_at(const std::string &path) {
    struct sockaddr_un a;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fuzzcore::check(fd >= 0 && address(path, &a));
    ::unlink(path.c_str());
    fuzzcore::check(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0);
    return fd;
}

// The program that owns the channel: it answers each poke once its loop pass ends.
struct Owner {
    uint8_t ways = 0;
    std::vector<PeerId> waiting;  // pokes handed out and not answered yet, in order
    std::set<PeerId> known;       // the conversations it learnt of
    std::set<PeerId> ended;       // ended by a terminate handed out
    std::set<PeerId> finished;    // ended by its own answer, as far as it can tell
    std::set<PeerId> declined;    // an initiate it did not answer (the channel ends it)
    std::vector<std::string> blocks;

    void take(Channel &c, Message &m) {
        // Nothing comes for a conversation after the end it was handed.
        fuzzcore::check(m.peer != 0 && !ended.count(m.peer));
        known.insert(m.peer);
        switch (m.kind) {
        case kInitiate:
            if (!(ways & kAnswersInitiates) || !c.answer_initiate(m.peer, kApp, kTopic)) declined.insert(m.peer);
            break;
        case kPoke:
            waiting.push_back(m.peer);
            blocks.emplace_back(m.data.begin(), m.data.end());
            c.recycle(std::move(m.data));
            break;
        case kTerminate:
            ended.insert(m.peer);
            break;
        case kAck:
            break;
        default:
            fuzzcore::check(false);  // the channel hands out no other kind
        }
    }

    bool answer(Channel &c) {
        if (waiting.empty()) return false;
        std::vector<PeerId> order;
        order.swap(waiting);
        if (ways & kReverseOrder) std::reverse(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); ++i) {
            const PeerId p = order[i];
            if (ended.count(p) || finished.count(p)) continue;
            if (ways & kPokesBack) c.post_poke(p, "back", 4);
            const uint16_t status = (ways & kSomeNegative) && (i & 1) ? 0 : kAckPositive;
            bool done = false;
            if (ways & kTwoSteps) {
                c.post_ack(p, status);
                done = c.post_terminate(p);
            } else {
                done = c.post_ack_and_terminate(p, status);
            }
            // A conversation of ours that its server ends (one that events follow) takes
            // the owner's terminate without ending: its end may still be handed out.
            if (done) finished.insert(p);
        }
        return true;
    }

    // The owner's newest conversation that is still open, 0 when none.
    PeerId newest() const {
        for (auto it = known.rbegin(); it != known.rend(); ++it)
            if (!ended.count(*it) && !finished.count(*it) && !declined.count(*it)) return *it;
        return 0;
    }
};

bool readable(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) == 1;
}

// Turns the channel as a program's loop does until it has taken everything: its
// descriptor is quiet and next() answers false after a look of its own.
void turn(Channel &c, Owner &owner, Peer &peer) {
    for (unsigned round = 0;; ++round) {
        fuzzcore::check(round < kMaxRounds);
        Message m;
        bool any = false;
        while (c.next(m)) {
            owner.take(c, m);
            any = true;
        }
        any = owner.answer(c) || any;
        peer.listen();
        if (any || readable(c.descriptor())) continue;
        // The false answer that ends a drain does not look again; this call does.
        if (c.next(m)) {
            owner.take(c, m);
            continue;
        }
        if (!readable(c.descriptor())) return;
    }
}

// The peer closes: every conversation ends, each with a terminate the owner is handed
// unless the owner ended it itself, and nothing stays open for it.
void close_and_check(Channel &c, Owner &owner, Peer &peer) {
    peer.shut();
    turn(c, owner, peer);
    fuzzcore::check(c.conversations() == 0);
    for (PeerId p : owner.known) {
        fuzzcore::check(owner.ended.count(p) || owner.finished.count(p) || owner.declined.count(p));
        fuzzcore::check(!c.post_poke(p, "x", 1));
    }
}

// Reads the chunks of the input, each followed by a turn; an event chunk calls event.
template <typename Event>
void play(Input &in, Channel &c, Owner &owner, Peer &peer, Event event) {
    size_t zeros = kMaxZeros;
    while (!in.empty()) {
        const uint8_t head = in.byte();
        if (head < kZerosChunk) {
            peer.say(in.take(size_t(head) + 1));
        } else if (head < kEventChunk) {
            const size_t n = std::min(zeros, size_t(head - kZerosChunk) * kZerosStep + size_t(in.byte()) * 4);
            zeros -= n;
            peer.say(std::string(n, '\0'));
        } else {
            event();
        }
        turn(c, owner, peer);
    }
}

void served(Input &in, uint8_t side, uint8_t ways) {
    Channel server;
    fuzzcore::check(server.listen(kApp, kTopic));
    server.set_standing_answer(kApp, kTopic);
    const std::string name = side & kSecondName ? pipe_name(kApp, kTopic) : socket_name(kApp, kTopic);
    Owner owner;
    owner.ways = ways;
    {
        Peer peer;
        peer.fd = dial(where(name));
        turn(server, owner, peer);
        play(in, server, owner, peer, [&] {
            if (PeerId p = owner.newest()) server.post_poke(p, "note", 4);
        });
        close_and_check(server, owner, peer);
    }
    // A fresh peer's event is handed out and answered as always.
    Owner fresh;
    Peer peer;
    peer.fd = dial(where(name));
    peer.say(kAsk + frame(kPoke, "fresh"));
    turn(server, fresh, peer);
    fuzzcore::check(fresh.blocks == std::vector<std::string>{"fresh"});
    fuzzcore::check(peer.heard == standing() + answer(kAckPositive));
    close_and_check(server, fresh, peer);
    server.close();
}

// A server of our own: its listening sockets, and the connection it takes from our
// channel's initiate, answered from a thread of its own while the initiate waits.
struct Server {
    int first = -1, second = -1;
    explicit Server(bool pipelined) {
        first = listen_at(where(socket_name(kApp, kTopic)));
        if (pipelined) second = listen_at(where(pipe_name(kApp, kTopic)));
    }
    ~Server() {
        ::close(first);
        ::unlink(where(socket_name(kApp, kTopic)).c_str());
        if (second >= 0) {
            ::close(second);
            ::unlink(where(pipe_name(kApp, kTopic)).c_str());
        }
    }
    // Our channel's initiate, answered with reply; the answers it took.  With close_after
    // the server says no more.
    std::vector<Answer> ask(Channel &c, Peer &peer, const std::string &reply, bool close_after) {
        std::thread answering([&] {
            peer.fd = ::accept4(second >= 0 ? second : first, nullptr, nullptr, SOCK_CLOEXEC);
            fuzzcore::check(peer.fd >= 0 && peer.hear(kAsk.size()) == kAsk);
            peer.say(reply);
            if (close_after) ::shutdown(peer.fd, SHUT_WR);
        });
        std::vector<Answer> answers = c.initiate(kApp, kTopic, kFaultWaitMs);
        answering.join();
        return answers;
    }
};

// One more event of the owner's behind those unanswered, where the connection takes it.
void event(Channel &c, Owner &owner, unsigned n) {
    const std::string block = "event " + std::to_string(n);
    struct iovec part = {const_cast<char *>(block.data()), block.size()};
    bool failed = false;
    if (PeerId p = c.poke_resting(kApp, kTopic, &part, 1, &failed)) owner.known.insert(p);
}

void dialled(Input &in, uint8_t side, uint8_t ways) {
    Server server((side & kSecondName) != 0);
    Channel client;
    Owner owner;
    owner.ways = ways;
    {
        Peer peer;
        const bool raw = (side & kRawAnswer) != 0;
        const std::string reply = raw ? in.take(in.left) : side & kPlainAnswer ? plain_answer() : standing();
        std::vector<Answer> answers = server.ask(client, peer, reply, raw);
        fuzzcore::check(raw || answers.size() == 1);
        unsigned sent = 0;
        if (!answers.empty()) {
            owner.known.insert(answers[0].peer);
            client.post_final_poke(answers[0].peer, "event 0", 7);
            for (unsigned n = (side >> kEventsShift) & kEventsMask; n > 0; --n) event(client, owner, ++sent);
        }
        turn(client, owner, peer);
        play(in, client, owner, peer, [&] { event(client, owner, ++sent); });
        close_and_check(client, owner, peer);
    }
    // A fresh conversation with the server goes as always.
    Owner fresh;
    Peer peer;
    std::vector<Answer> answers = server.ask(client, peer, standing(), false);
    fuzzcore::check(answers.size() == 1);
    const PeerId conv = answers[0].peer;
    fuzzcore::check(client.post_final_poke(conv, "fresh", 5));
    fuzzcore::check(peer.hear(kHead + 5) == frame(kPoke, "fresh"));
    peer.say(answer(kAckPositive));
    fresh.known.insert(conv);
    turn(client, fresh, peer);
    fuzzcore::check(fresh.ended.count(conv) == 1);
    close_and_check(client, fresh, peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    static const std::string folder = [] {
        std::string made = fuzzcore::private_folder("pws_channel_fuzz");
        setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        return made;
    }();
    (void)folder;
    Input in{data, size};
    const uint8_t side = in.byte();
    const uint8_t ways = in.byte();
    if (side & kDialledSide)
        dialled(in, side, ways);
    else
        served(in, side, ways);
    return 0;
}
