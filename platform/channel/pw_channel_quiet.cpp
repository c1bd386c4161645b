/*
 * pw_channel_quiet.cpp - pokes whose sender waits for nothing after them.
 *
 * An event goes out as a poke that the receiver acknowledges and ends at once; the
 * sender never waits for that acknowledgement.  Woken for it, the sender would wake
 * twice for every event it sends to a program that answers with an event of its own:
 * once for the acknowledgement and once for the answer.  So a kept connection that
 * carried such a poke is taken off the list the owner's poll wakes for (a hang-up
 * still wakes it), and its frames are read whenever next() reads anyway, or when the
 * next initiate to the same server looks for the connection.  The frames and their
 * order are those of the general path; only the moment they are read differs.
 */
#include "pw_channel.h"

#include <sys/epoll.h>

#include <cassert>
#include <vector>

namespace pw {
namespace chan {

bool Channel::post_final_poke(PeerId peer, const void *block, size_t size) {
    if (size && !block) return false;
    struct iovec part = {const_cast<void *>(block), size};
    return post_final_poke(peer, &part, size ? 1 : 0);
}

bool Channel::post_final_poke(PeerId peer, const struct iovec *parts, size_t count) {
    uint64_t id = 0;
    Link *l = link_of(peer, &id);
    if (!l || (count && !parts) || !sendable(*l, peer)) return false;
    for (size_t i = 0; i < count; ++i)
        if (parts[i].iov_len && !parts[i].iov_base) return false;
    // A connection that ends with its conversation has nothing to rest for: the
    // server's terminate closes it, and it is read the general way.
    if (!l->dialled || !l->kept) {
        watch(id, *l);
        if (!send_on(*l, kPoke, parts, count)) return lost(id);
        l->awaits_answer = l->dialled;
        return true;
    }
    return quiet_poke(id, *l, parts, count);
}

bool Channel::quiet_poke(uint64_t id, Link &link, const struct iovec *parts, size_t count) {
    assert(link.dialled && link.kept && link.conv != 0);
    assert(convs_.find(link.conv) && *convs_.find(link.conv) == id);
    hush(id, link);
    if (!send_on(link, kPoke, parts, count)) return lost(id);
    link.awaits_answer = true;
    return true;
}

void Channel::hush(uint64_t id, Link &link) {
    // A connection that also brings the server's events must wake the owner; the link of
    // the other direction is never polled itself.
    if (link.quiet || link.twin || link.reverse || epoll_fd_ < 0) return;
    // Taken off before the poke goes out, so that the answer to it never wakes the
    // owner.  With no events asked for, a hang-up is still reported.
    struct epoll_event ev = {};
    ev.events = 0;
    ev.data.u64 = id;
    link.quiet = ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, link.fd, &ev) == 0;
}

void Channel::watch(uint64_t id, Link &link) {
    if (!link.quiet || epoll_fd_ < 0) return;
    // The owner may now wait for what the server says: the connection wakes it again.
    // Should that fail, next() still reads the connection whenever it is called.
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, link.fd, &ev) == 0) link.quiet = false;
}

void Channel::read_quiet(const std::string *name) {
    // A quiet connection that rests has nothing to say; one whose conversation is open
    // or closing may hold the server's acknowledgement and terminate.
    quiet_ids_.clear();
    for (const auto &kv : links_) {
        const Link &l = kv.second;
        if (l.quiet && (l.conv || l.closing) && (!name || l.name == *name)) quiet_ids_.push_back(kv.first);
    }
    for (uint64_t id : quiet_ids_) read_link(id);  // a link lost meanwhile is passed over there
}

}  // namespace chan
}  // namespace pw
