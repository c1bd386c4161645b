/*
 * pw_sdi.h - the browser remote-control conversations (service, topic, item) over
 * the event channel: synchronous requests and pokes of a client, and servers that
 * answer them.
 *
 * A server serves a service name under a list of topics, one channel name
 * (service, topic) each; a client opens a conversation with (service, topic), or
 * with the first server of a topic when it names no service, asks for items and
 * ends the conversation.  On the wire a request is a poke "R" + item, answered by a
 * poke "D" + data or by an acknowledgement with status 0 (not processed); a poke is
 * "P" + 4-byte item length + item + data, answered by an acknowledgement (0x8000:
 * taken).  While a client waits for an answer, the servers of the same instance go
 * on answering, so two programs may talk to each other both ways at once.
 *
 * An Instance belongs to the thread that made it; its descriptors go into that
 * thread's poll, and pump() serves what waits without blocking.
 *
 * Stands for the browsers' remote control over Windows DDE; on Linux it is the
 * event channel (Unix domain sockets in the user's runtime folder).  It runs in
 * tess_url while a browser takes part: asking which browser runs, having it open an
 * address, and (in the run that serves the viewer) serving its progress reports.
 */
#ifndef PW_SDI_H
#define PW_SDI_H

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pw_result.h"

namespace pw {
namespace sdi {

/* Results of the client calls. */
constexpr int kOk = 0;
constexpr int kDataTimeout = 0x4002;     // no answer to a request in time
constexpr int kNotProcessed = 0x4009;    // the server answered without data
constexpr int kNoConversation = 0x400A;  // no server took the conversation
constexpr int kPokeTimeout = 0x400B;     // no answer to a poke in time
constexpr int kServerGone = 0x400E;      // the server ended the conversation
constexpr int kBadConversation = 0x400F;

/* The longest item or data taken from a peer. */
constexpr size_t kMaxItem = 64u * 1024u;

using Conv = uint64_t;

struct Transaction {
    enum Kind { kRequest, kPoke } kind = kRequest;
    std::string service, topic, item, data;
    pid_t pid = 0;  // the client's process
};

/* A server's answer: for a request, data when processed; for a poke, processed or not. */
struct Reply {
    bool processed = false;
    std::string data;
};

/* Whether a server takes a conversation for (service as the client named it, topic). */
using Acceptor = std::function<bool(const std::string &service, const std::string &topic)>;
using Handler = std::function<Reply(const Transaction &)>;

class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    /* Serves service under every topic.  Fails when a name cannot be served (none is then). */
    Result serve(const std::string &service, const std::vector<std::string> &topics, Acceptor accept,
                 Handler handler);
    /* Stops serving (open conversations end). */
    void unserve();

    /* Opens a conversation; with an empty service, the first server of topic by name. */
    int connect(const std::string &service, const std::string &topic, Conv *conv, int wait_ms = 3000);
    /* The service names serving topic now (in name order, lower case as the channel keeps them). */
    std::vector<std::string> servers(const std::string &topic) const;
    int request(Conv conv, const std::string &item, int timeout_ms, std::string *data);
    int poke(Conv conv, const std::string &item, const std::string &data, int timeout_ms);
    void disconnect(Conv conv);
    /* The partner's service name as it answered, and its process id (0 when unknown). */
    std::string partner(Conv conv) const;
    pid_t partner_pid(Conv conv) const;

    /* The descriptors to poll (at most capacity), their number answered. */
    int descriptors(struct pollfd *fds, int capacity) const;
    /* Serves every transaction that waits; true when there was one. */
    bool pump();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sdi
}  // namespace pw

#endif
