/*
 * pw_channel_direct.cpp - the two short cuts of a conversation that repeats: a poke
 * over a kept connection that is sent without looking at the connection first, and
 * a look that reads the connection that spoke last without asking which are ready.
 *
 * Two programs that hand each other events talk over the same two kept connections
 * again and again.  The general way asks before each event whether the server is
 * still there (a read that finds nothing), and asks the poll set which descriptor
 * woke the owner before reading it: two system calls per event and side that tell
 * nothing new while the conversation repeats.  Here the write itself finds a server
 * that went away (nothing went out, and the caller takes the general way), and the
 * connection that brought the last messages is read at once; when it brings nothing,
 * or after kMaxHotRun looks in a row, the poll set is asked as always, so no other
 * descriptor waits longer than that.  Frames, their order on each connection and the
 * messages handed out are those of the general way; the tests compare both.
 */
#include "pw_channel.h"

#include <sys/epoll.h>

#include <cassert>

namespace pw {
namespace chan {

namespace {

// Looks in a row that read only the connection that spoke last; then the poll set is
// asked once, so the listening socket, the other connections and hang-ups get their turn.
constexpr unsigned kMaxHotRun = 16;

}  // namespace

PeerId Channel::poke_resting(const std::string &app, const std::string &topic, const struct iovec *parts,
                             size_t count, bool *failed) {
    *failed = false;
    if (topic.empty() || links_.empty() || (count && !parts)) return 0;
    for (size_t i = 0; i < count; ++i)
        if (parts[i].iov_len && !parts[i].iov_base) return 0;
    const std::string &name = name_of(app, topic);
    // A pipelined connection takes the event behind the unanswered ones
    // (pw_channel_pipeline.cpp); any other must rest first.  The end of the last
    // conversation may wait unread on it; read, it frees the connection for this one (as
    // an initiate would read it).
    uint64_t id = pipeline_link(name, app, topic);
    if (!id) {
        read_quiet(&name);
        id = pipeline_link(name, app, topic);
    }
    if (!id) {
        await_answers(name);
        id = resting_link(name, app, topic);
    }
    if (!id) return 0;
    Link &link = links_.at(id);
    assert(link.dialled && link.kept && !link.closing && !link.unsent_initiate);
    assert(!link.conv || (link.pipelined && link.awaits_answer));
    const PeerId conv = open_later(id, link);
    link.unsent_initiate = true;
    link.ask_app = app;
    link.ask_topic = topic;
    hush(id, link);
    bool gone = false;
    if (send_on(link, kPoke, parts, count, false, &gone)) {
        link.awaits_answer = true;
        return conv;
    }
    if (gone) {
        // The server never heard of this conversation: it ends without a word, and the
        // connection with it (the ones before it with a terminate each, their server
        // having gone); the general way dials afresh or starts the program.
        link.unsent_initiate = false;
        drop_later(id, link, conv);
        lose_link(id, true);
        return 0;
    }
    *failed = true;
    lost(id);
    return 0;
}

const std::string &Channel::name_of(const std::string &app, const std::string &topic) {
    // A program sends to the same few programs again and again; the name of the last is
    // kept.  It is emptied first, so a change that fails half way leaves nothing kept.
    if (named_.empty() || named_app_ != app || named_topic_ != topic) {
        named_.clear();
        named_app_ = app;
        named_topic_ = topic;
        named_ = socket_name(app, topic);
    }
    return named_;
}

bool Channel::read_hot() {
    if (!direct_reads_ || !hot_) return false;
    if (hot_run_ >= kMaxHotRun) {
        hot_run_ = 0;
        return false;
    }
    auto it = links_.find(hot_);
    if (it == links_.end() || it->second.quiet) {
        hot_ = 0;
        hot_run_ = 0;
        return false;
    }
    // Only a watched connection is read here: a quiet one is read_quiet's.
    assert(it->second.fd >= 0 && !it->second.quiet);
    const size_t had = queue_.size();
    read_link(hot_);
    if (queue_.size() > had) {
        ++hot_run_;
        return true;
    }
    // It had nothing: whatever woke the owner is elsewhere, and the poll set says where.
    hot_ = 0;
    hot_run_ = 0;
    return false;
}

}  // namespace chan
}  // namespace pw
