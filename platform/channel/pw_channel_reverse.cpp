/*
 * pw_channel_reverse.cpp - one connection both ways between two programs that send
 * each other events.
 *
 * A program that answers an event with an event of its own would otherwise send it over
 * a connection of its own to the first program's name: the answer and the
 * acknowledgement of the first event then go out in two writes, over two connections,
 * and each side polls two descriptors.  So an initiator that serves a name with a
 * standing answer offers that name on a connection it dials through a server's second
 * name (pipe_name), ahead of its first initiate: an acknowledgement with the standing
 * bit, marked kReverseBit.  A server that takes the offer keeps, beside the link, a
 * link of the other direction (its twin) over the same connection, which looks like a
 * kept pipelined connection dialled to the offered name; its events to that name go
 * over it, as conversations whose every frame is marked kReverseBit, and the answers
 * held for either direction leave in the same write as the next frames the other
 * direction sends.  The frames are those of any conversation; only the mark says which
 * way a conversation runs.  The twin never owns the descriptor: it is read and polled
 * as its link's, and ends with it.  A server of the old kind drops the offer as a frame
 * it does not know, and answers over a connection of its own as before.
 */
#include "pw_channel.h"

#include <cassert>

namespace pw {
namespace chan {

uint64_t Channel::add_twin(uint64_t id, Link &link, bool dialled, const std::string &app, const std::string &topic) {
    assert(!link.twin && !link.reverse);
    // Only a connection made through a second name carries both ways, and never to this
    // channel's own name.
    const std::string name = dialled ? socket_name(app, topic) : std::string();
    if (!reverse_ || !link.pipelined || link.dialled == dialled || app.empty() || (dialled && name == name_))
        return 0;
    // Made whole before it joins the links, so that memory failing leaves none half made.
    Link t;
    t.fd = link.fd;
    t.pid = link.pid;
    t.dialled = dialled;
    t.kept = true;
    t.pipelined = true;
    t.reverse = true;
    t.twin = id;
    if (dialled) {
        t.name = name;
        t.answer_app = app;
        t.answer_topic = topic;
    }
    const uint64_t tid = next_link_;
    links_.emplace(tid, std::move(t));
    ++next_link_;
    ++twins_;
    link.twin = tid;
    return tid;
}

bool Channel::reverse_frame(uint64_t id, Link &link, uint16_t kind, const uint8_t *body, size_t size,
                            std::vector<uint8_t> *whole) {
    assert(link.twin && !link.reverse && links_.count(link.twin));
    const uint64_t tid = link.twin;
    handle_frame(tid, links_.at(tid), kind, body, size, whole);
    // A twin that was lost took the connection with it.
    return links_.count(id) != 0;
}

std::vector<uint8_t> *Channel::twin_held(const Link &link) {
    if (!link.twin) return nullptr;
    auto it = links_.find(link.twin);
    return it != links_.end() && !it->second.held.empty() ? &it->second.held : nullptr;
}

}  // namespace chan
}  // namespace pw
