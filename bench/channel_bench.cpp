// An event's round trip to another program and back against the same bytes sent
// over a raw Unix socket pair to an echoing process: a data event of 64 bytes and
// of 1 MiB, sent with TECSendEvent to the test peer program, which sends it back.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pw_channel.h"
#include "pws_bench.h"
#include "tec.h"
#include "external/tec_internal.h"
#include "tess_err.h"

extern char **environ;

using pwsbench::Measure;

namespace {

constexpr char kPeerId[] = "BENCHPEER";

// The peer program, started once for the whole run and stopped at exit.
pid_t g_peer = 0;

bool start_peer() {
    if (g_peer) return true;
    std::string run = pwsbench::scratch_dir() + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    if (TECInitialize(0) != 0 || TECSetIdentifier(0, 0x77, "BENCH") != 0) return false;
    std::string program = BENCH_TEC_PEER;
    std::vector<char *> argv{&program[0], const_cast<char *>("--id"), const_cast<char *>(kPeerId),
                             const_cast<char *>("--idle"), const_cast<char *>("600000"), nullptr};
    if (posix_spawn(&g_peer, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::atexit([] {
        kill(g_peer, SIGTERM);
        waitpid(g_peer, nullptr, 0);
    });
    std::string socket = pw::chan::runtime_dir() + "/" + pw::chan::socket_name(TEC_APPLICATION, kPeerId);
    for (uint64_t end = pw::tick_ms() + 10000; pw::tick_ms() < end;) {
        if (access(socket.c_str(), F_OK) == 0) return true;
        usleep(10000);
    }
    return false;
}

// Sends one event; the first may meet the peer before it listens, so it is tried again.
int16_t send_event(TECEventRecord *r) {
    static bool answered = false;
    for (int attempt = 0;; ++attempt) {
        int16_t status = TECSendEvent(0, kPeerId, r);
        if (status == 0 || answered || attempt == 50) {
            answered = answered || status == 0;
            return status;
        }
        TEClearError(0);
        usleep(20000);
    }
}

// Runs this program's side of the channel until an event arrives.
TECEventRecord *wait_event() {
    for (uint64_t end = pw::tick_ms() + 30000; pw::tick_ms() < end;) {
        pw::chan::Message m;
        while (tec_channel_next(&m)) {
            TECEventRecord *rec = nullptr;
            if (TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec) == 0 && rec) return rec;
        }
        struct pollfd p = {tec_channel_descriptor(), POLLIN, 0};
        poll(&p, 1, 50);
    }
    return nullptr;
}

void event_round_trip(benchmark::State &state, size_t size) {
    if (!start_peer()) {
        state.SkipWithError("the peer program did not start");
        return;
    }
    std::vector<char> payload(size, 'x');
    for (auto _ : state) {
        TECEventRecord *r = nullptr;
        TECCreateEventRecord(0, &r);
        r->type = TEC_EVENT_DATA;
        r->u.data7.data = cp_malloc(size);
        std::memcpy(r->u.data7.data, payload.data(), size);
        r->u.data7.dataLength = int32_t(size);
        if (send_event(r) != 0) {
            TECFreeEventRecord(0, &r);
            state.SkipWithError("the event was not sent");
            return;
        }
        TECFreeEventRecord(0, &r);
        TECEventRecord *back = wait_event();
        if (!back || back->u.data7.dataLength != int32_t(size)) {
            if (back) TECFreeEventRecord(0, &back);
            state.SkipWithError("the event did not come back");
            return;
        }
        TECFreeEventRecord(0, &back);
    }
}

bool full(int fd, void *p, size_t n) {
    auto *b = static_cast<char *>(p);
    while (n) {
        ssize_t k = read(fd, b, n);
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

// A length and the block in one message, as the channel sends a frame in one call.
bool send_block(int fd, uint32_t n, void *block) {
    struct iovec parts[2] = {{&n, sizeof n}, {block, n}};
    size_t left = sizeof n + n;
    int first = 0;
    while (left) {
        ssize_t k = writev(fd, parts + first, 2 - first);
        if (k <= 0) return false;
        left -= size_t(k);
        for (size_t done = size_t(k); done;) {
            size_t step = std::min(done, parts[first].iov_len);
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + step;
            parts[first].iov_len -= step;
            done -= step;
            if (!parts[first].iov_len && first < 1) ++first;
        }
    }
    return true;
}

// The same bytes through a socket pair to another process that echoes them: one
// message each way, as the peer program answers each event with one of its own.
void raw_round_trip(benchmark::State &state, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    std::vector<char> out(size, 'x'), in(size);
    pid_t echo = fork();
    if (echo < 0) {
        state.SkipWithError("fork");
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (echo == 0) {
        // Only reads and writes here: the room was made before the fork.
        close(fds[0]);
        for (uint32_t n = 0; full(fds[1], &n, sizeof n) && n <= size;)
            if (!full(fds[1], in.data(), n) || !send_block(fds[1], n, in.data())) break;
        _exit(0);
    }
    close(fds[1]);
    for (auto _ : state) {
        uint32_t n = 0;
        if (!send_block(fds[0], uint32_t(size), out.data()) || !full(fds[0], &n, sizeof n) ||
            !full(fds[0], in.data(), n)) {
            state.SkipWithError("the echo did not come back");
            break;
        }
        benchmark::DoNotOptimize(in.data());
    }
    close(fds[0]);
    waitpid(echo, nullptr, 0);
}

const bool registered = [] {
    for (auto [size, goal, label] : {std::tuple{size_t(64), 1.5, "64B"}, std::tuple{size_t(1) << 20, 1.5, "1MiB"}}) {
        auto r = pwsbench::pair(
            std::string("event_round_trip_") + label, Measure::Time, goal,
            [size = size](benchmark::State &state) { event_round_trip(state, size); },
            [size = size](benchmark::State &state) { raw_round_trip(state, size); });
        r.ours->Unit(benchmark::kMicrosecond);
        r.peer->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
