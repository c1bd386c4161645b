/*
 * pw_channel_pipeline.cpp - events sent one behind the other over one kept connection.
 *
 * Two programs that answer each other's events would otherwise each wait, before
 * every event, for the answer to the last one (pw_channel_order.cpp), and answer every
 * event at once: two system calls per event and side on the way of each round trip.
 * One stream keeps the order of what goes into it by itself, so over a kept connection
 * an initiator may send its next event before the last one's answer came, as long as
 * the server takes a conversation opened behind an open one as the next, and answers
 * them in the order they opened; the initiator then hands the answers to the
 * conversations in that order.  The server, for its part, holds a positive
 * acknowledgement and its terminate back until its owner's loop pass ends (next()
 * answers false), so that it goes out after whatever the owner sent in reply, and the
 * answers of a busy pass go out in one write; anything else it sends on the connection
 * (a negative acknowledgement, above all) goes out at once, behind what was held.
 *
 * Both sides must know this: a server of the old kind would take the second initiate
 * as a stray frame inside the open conversation.  So a server takes such connections
 * on a second name of its own (pipe_name), which broadcasts never look at and only an
 * initiator that pipelines dials; with a server that lacks it, an initiator converses
 * as before over the first name, and an initiator of the old kind never finds the
 * second.  The frames are the same on both names.
 */
#include "pw_channel.h"

#include <algorithm>
#include <cassert>

namespace pw {
namespace chan {

namespace {

// Conversations a pipelined link carries at most at once; then the initiator reads the
// answers that came before it sends more.
constexpr size_t kMaxPipelined = 32;
// The first byte of a second name: one socket_name never writes.
constexpr char kPipeMark = '+';

}  // namespace

std::string pipe_name(const std::string &app, const std::string &topic) {
    return std::string(1, kPipeMark) + socket_name(app, topic);
}

uint64_t Channel::pipeline_link(const std::string &name, const std::string &app, const std::string &topic) const {
    uint64_t ours = 0, back = 0;
    bool open = false;
    for (const auto &kv : links_) {
        const Link &o = kv.second;
        if (!o.dialled || o.name != name) continue;
        const bool carries = o.conv || !o.later.empty();  // events of ours travel over it
        if (!(o.kept && o.pipelined && !o.closing && !o.unsent_initiate && (!o.conv || o.awaits_answer) &&
              o.later.size() + 1 < kMaxPipelined && covers(o, app, topic))) {
            open = open || carries;
            continue;
        }
        if (carries) return kv.first;  // the next event follows them
        if (o.reverse)
            back = kv.first;
        else if (!ours)
            ours = kv.first;
    }
    // The connection the program dialled to us and offered for our events to it goes first
    // (one connection both ways), unless events of ours still travel over another.
    return back && !open ? back : ours;
}

PeerId Channel::open_later(uint64_t id, Link &link) {
    if (!link.conv) {
        open_conv(id, link);
        return link.conv;
    }
    const PeerId conv = next_peer_++;
    convs_.put(conv, id);
    try {
        link.later.push_back(PeerId(conv));
    } catch (...) {
        convs_.erase(conv);  // no conversation without its place on the link
        throw;
    }
    return conv;
}

void Channel::drop_later(uint64_t id, Link &link, PeerId conv) {
    assert(conv && convs_.find(conv) && *convs_.find(conv) == id);
    (void)id;
    if (conv == link.conv) {
        end_conv(link);
        return;
    }
    assert(!link.later.empty() && link.later.back() == conv);
    link.later.pop_back();
    convs_.erase(conv);
}

bool Channel::next_later(Link &link) {
    assert(link.dialled && !link.conv);
    if (link.later.empty()) return false;
    link.conv = link.later.front();
    link.later.pop_front();
    link.awaits_answer = true;  // its poke went out when it opened
    return true;
}

void Channel::end_others(Link &link, bool report) {
    auto end_one = [&](PeerId conv) {
        if (report) {
            Message m;
            m.kind = kTerminate;
            m.peer = conv;
            queue(std::move(m));
        }
        forget(conv, link.pid);
    };
    for (size_t i = 0; i < link.later.size(); ++i) end_one(link.later[i]);
    link.later.clear();
    for (size_t i = 0; i < link.turns.size(); ++i) {
        const Link::Turn &t = link.turns[i];
        if (!t.done && t.conv != link.conv) end_one(t.conv);
    }
    link.turns.clear();
    link.held.clear();  // the initiator is gone: nobody reads them
}

bool Channel::answer_turn(uint64_t id, Link &link, PeerId conv, const uint8_t *frames, size_t size, bool ends,
                          bool hold) {
    size_t at = 0;
    while (at < link.turns.size() && link.turns[at].conv != conv) ++at;
    assert(at < link.turns.size() && !link.turns[at].done);
    Link::Turn *turn = &link.turns[at];
    // The oldest open conversation's frames never wait in it (they are moved on below each
    // time): its answer goes straight behind what is held.
    const bool first = at == 0;
    assert(link.turns.front().out.empty());
    // The room comes first: once a conversation is changed, nothing fails half way, and
    // an owner whose call failed for memory may make it again.
    size_t moving = 0;
    for (size_t i = 0; i < link.turns.size(); ++i) {
        const Link::Turn &t = link.turns[i];
        moving += t.out.size() + (i == at ? size : 0);
        if (!t.done && !(i == at && ends)) break;
    }
    if (!first) turn->out.reserve(turn->out.size() + size);
    link.held.reserve(link.held.size() + moving);
    if (hold) held_ids_.reserve(held_ids_.size() + 1);
    std::vector<uint8_t> &into = first ? link.held : turn->out;
    into.insert(into.end(), frames, frames + size);
    if (ends) {
        // The conversation ends for the owner now, whenever its answer goes out.
        turn->done = true;
        forget(conv, link.pid);
        if (conv == link.conv) {
            link.conv = 0;
            link.owes_answer = false;
        }
    }
    // What the oldest conversations sent may go; a later one's waits behind an open one.
    while (!link.turns.empty()) {
        Link::Turn &oldest = link.turns.front();
        link.held.insert(link.held.end(), oldest.out.begin(), oldest.out.end());
        oldest.out.clear();
        if (!oldest.done) break;
        link.turns.pop_front();
    }
    if (!link.conv && link.turns.empty()) rest(id, link);
    if (link.held.empty()) return true;
    if (hold) {
        if (std::find(held_ids_.begin(), held_ids_.end(), id) == held_ids_.end()) held_ids_.push_back(id);
        return true;
    }
    if (write_bytes(link.fd, link.held)) {
        link.held.clear();
        return true;
    }
    return lost(id);
}

void Channel::flush_held() {
    if (held_ids_.empty()) return;
    // Losing a link leaves this list alone: it only queues the link's terminates.
    for (uint64_t id : held_ids_) {
        auto it = links_.find(id);
        if (it == links_.end() || it->second.held.empty()) continue;
        if (write_bytes(it->second.fd, it->second.held))
            it->second.held.clear();
        else
            lose_link(id, true);
    }
    held_ids_.clear();
    settle();
}

}  // namespace chan
}  // namespace pw
