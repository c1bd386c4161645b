/*
 * pw_channel_order.cpp - pokes to one program arrive in the order they were sent.
 *
 * A kept connection carries one conversation at a time.  A poke sent to a server whose
 * last poke is not answered yet would go over another connection, and the server,
 * reading its connections in whatever order they are ready, could hand the later poke
 * out first.  So the next conversation with that server waits for the answer to the
 * last one; the answer is the server's acknowledgement and terminate, which it sends
 * once it took the poke.  Two programs may send each other pokes at once and wait for
 * each other: while one waits, the pokes that reach it are answered by the poke handler
 * (and stay queued for the owner), so neither waits for the other.  A server that does
 * not answer within kAnswerWaitMs is not waited for any longer: the conversation goes
 * ahead over another connection, as it would without the wait.  Over a connection made
 * through the server's second name the wait is not needed: the next poke goes into the
 * same stream behind the last (pw_channel_pipeline.cpp), unless too many are unanswered.
 */
#include "pw_channel.h"

#include "pw_base.h"

#include <poll.h>

#include <cerrno>

namespace pw {
namespace chan {

void Channel::answer_waiting() {
    RingQueue<Message> rest;
    while (!queue_.empty()) {
        Message m = std::move(queue_.front());
        queue_.pop_front();
        if (m.kind == kInitiate && initiate_handler_) {
            // Servers that initiate towards us meanwhile are answered now, so that two
            // programs asking each other at once do not both wait for the other.
            Link *l = link_of(m.peer, nullptr);
            if (!l) continue;
            l->owes_answer = true;
            initiate_handler_(m);
            l = link_of(m.peer, nullptr);
            if (l && l->owes_answer) post_terminate(m.peer);
            continue;
        }
        if (m.kind == kPoke && !m.answered && poke_handler_ && link_of(m.peer, nullptr)) poke_handler_(m);
        rest.push_back(std::move(m));
    }
    queue_.swap(rest);
    // The answers just given must reach a program that may be waiting for them too.
    flush_held();
}

void Channel::await_answers(const std::string &name) {
    if (!poke_handler_) return;
    auto awaited = [&]() -> uint64_t {
        for (const auto &kv : links_) {
            const Link &l = kv.second;
            if (l.dialled && l.awaits_answer && l.conv && l.name == name) return kv.first;
        }
        return 0;
    };
    uint64_t id = awaited();
    if (!id) return;
    flush_held();  // the server may be waiting for answers of ours, as we wait for its
    // As while an initiate waits: the queue signal would keep the channel's descriptor
    // readable and turn the poll below into a spin.
    const bool held = hold_signal_;
    hold_signal_ = true;
    settle();
    const uint64_t deadline = pw::tick_ms() + uint64_t(kAnswerWaitMs);
    for (; id; id = awaited()) {
        const uint64_t now = pw::tick_ms();
        if (now >= deadline) {
            links_.at(id).awaits_answer = false;  // not waited for again, also not by initiate()
            break;
        }
        const int left = int(deadline - now);
        struct pollfd fds[2] = {{links_.at(id).fd, POLLIN, 0}, {epoll_fd_, POLLIN, 0}};
        const int n = ::poll(fds, epoll_fd_ >= 0 ? 2 : 1, left);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (fds[0].revents) read_link(id);  // the answer, or the end of the connection
        if (epoll_fd_ >= 0 && fds[1].revents) {
            pump();
            answer_waiting();
        }
    }
    hold_signal_ = held;
    settle();
}

}  // namespace chan
}  // namespace pw
