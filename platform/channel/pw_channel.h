/*
 * pw_channel.h - the conversation layer through which the programs of the system
 * hand each other events.
 *
 * A program serves one (application, topic) name as a Unix domain stream socket
 * in a folder of its user's own (mode 0700): $XDG_RUNTIME_DIR/pagewise/, else
 * /tmp/pagewise-<uid>/.  The folder is checked once by each channel and then held
 * open, and every name in it is reached through that open folder, so a folder put in
 * its place later cannot redirect a channel.  Each end of a conversation calls the
 * other a "window", a peer id that is never 0 and never used for two conversations.
 * The messages are those of a conversation: initiate, acknowledge, poke and
 * terminate, each sent as one frame.  Only peers of the same user are talked to
 * (checked with SO_PEERCRED on both sides), and every length read from a peer is
 * bounded by the bytes that came.
 *
 * A conversation runs over one connection.  When the server answered with a standing
 * answer (set_standing_answer), the connection is kept once the conversation ends,
 * and the initiator's next conversation with that name goes over it again, taking the
 * standing answer without waiting for it.  Any other connection ends with its
 * conversation.
 *
 * A server with a standing answer also serves its name under a second socket,
 * pipe_name(), which broadcasts never look at and which only a channel that keeps
 * events in one stream dials (pw_channel_pipeline.cpp).  Over a kept connection dialled
 * there, the initiator sends its next event before the answer to its last one came, and
 * the server holds positive acknowledgements back until its owner's loop next finds
 * nothing to do.  A peer that serves or dials only the first name is conversed with as
 * before.  An initiator that serves a name itself offers it on such a connection, and
 * the server's events to that name then travel back over it (pw_channel_reverse.cpp).
 *
 * A Channel belongs to the thread that opened it.  Incoming messages wait in a
 * queue; descriptor() becomes readable while there may be one, so the owner's
 * event loop polls it and then calls next() until it answers false.  A loop that
 * is draining is awake already: messages still queued after a true answer do not
 * raise the descriptor again.
 */
#ifndef PW_CHANNEL_H
#define PW_CHANNEL_H

#include <sys/types.h>
#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pw_channel_rooms.h"

namespace pw {
namespace chan {

/* Message numbers of a conversation (they are the numbers the event code speaks). */
constexpr uint32_t kInitiate = 0x3E0;
constexpr uint32_t kTerminate = 0x3E1;
constexpr uint32_t kAck = 0x3E4;
constexpr uint32_t kPoke = 0x3E7;

/* A frame's head: its body's length (32 bits) and its message number (16 bits). */
constexpr size_t kHead = 6;
/* Connections a channel holds open at once; more wait in the listening queue until one ends. */
constexpr size_t kMaxConversations = 128;
/* The largest frame body accepted from a peer; a bigger one ends the conversation. */
constexpr size_t kMaxBody = 16u * 1024u * 1024u;

/* The status bit of a positive acknowledgement. */
constexpr uint16_t kAckPositive = 0x8000;
/* The status bit of an acknowledgement whose answer stands for the connection's later
 * conversations (see pw_channel.cpp). */
constexpr uint16_t kStandsStatus = 0x0100;
/* The message-number bit of every frame of a conversation that runs against the
 * connection's direction: opened by the server towards its initiator
 * (pw_channel_reverse.cpp). */
constexpr uint16_t kReverseBit = 0x4000;

/* How long an initiate waits for servers to answer, unless told otherwise. */
constexpr int kInitiateWaitMs = 5000;
/* How long the next conversation with a server waits for the answer to the last final
 * poke sent to it (see set_poke_handler); then it goes ahead as if none were awaited.
 * As long as an initiate waits: a busy server answers neither sooner. */
constexpr int kAnswerWaitMs = kInitiateWaitMs;

/* The other end of one conversation; never 0. */
using PeerId = uintptr_t;

/* One incoming message.  app/topic are set for kInitiate, status for kAck, data for kPoke. */
struct Message {
    uint32_t kind = 0;
    PeerId peer = 0;
    std::string app;
    std::string topic;
    uint16_t status = 0;
    std::vector<uint8_t> data;
    bool answered = false;  // a poke the poke handler answered while this channel waited
};

/* One server that answered an initiate: the conversation opened with it, and its names. */
struct Answer {
    PeerId peer = 0;
    std::string app;
    std::string topic;
};

/* The folder of the sockets, made (mode 0700) when missing.  Empty with *error set when
 * it cannot be made, is not a folder, belongs to another user or cannot be put to 0700. */
std::string runtime_dir(std::string *error = nullptr);

/* The socket file name of (app, topic): both folded to lower case, every byte but
 * [a-z0-9_-] written as %XX so that no name can leave the folder. */
std::string socket_name(const std::string &app, const std::string &topic);

/* The second socket file name of (app, topic), where a server takes the connections of
 * initiators that send events one behind the other (see the head of this file): a name
 * socket_name never gives, so a broadcast never finds it. */
std::string pipe_name(const std::string &app, const std::string &topic);

/* The user id a connected Unix socket's peer runs as, and its process id; false when unknown. */
bool peer_credentials(int fd, uid_t *uid, pid_t *pid);

class Channel {
public:
    Channel();
    ~Channel();
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    /* Serve (app, topic).  False with *error when the folder is unusable, the name is too
     * long for a socket, or a live server of the same user already holds the name (a
     * leftover socket of a dead server is replaced).  A channel serves one name. */
    bool listen(const std::string &app, const std::string &topic, std::string *error = nullptr);
    /* Closes every conversation and removes the socket. */
    void close();
    bool listening() const { return listen_fd_ >= 0; }

    /* Readable while a message may wait; -1 before the first listen. */
    int descriptor() const { return epoll_fd_; }
    /* Takes the next message without waiting; false when none waits.  An initiate handed
     * out earlier and not answered by then is declined.  The false answer that ends a
     * drain of what one look found does not look again: what came meanwhile keeps the
     * descriptor readable, and the call after it looks.  A false answer first sends the
     * acknowledgements held back (see post_ack_and_terminate). */
    bool next(Message &out);

    /* Opens a conversation with every server of app (only the one of topic when topic is
     * not empty; topics compare without regard to case) except this channel, asks each
     * with an initiate and collects the acknowledgements in the order they arrive.
     * Waits at most wait_ms in all.  Initiates that reach this channel meanwhile go to
     * the handler set below, else they wait in the queue. */
    std::vector<Answer> initiate(const std::string &app, const std::string &topic, int wait_ms = kInitiateWaitMs);
    void set_initiate_handler(std::function<void(const Message &)> handler) { initiate_handler_ = handler; }
    /* With a poke handler set, a conversation with a server to which a final poke of this
     * channel is still unanswered waits (at most kAnswerWaitMs) for that answer before it
     * starts, so that two pokes never travel to one program over two connections at once,
     * where the second could be read first.  Pokes that reach this channel meanwhile go to
     * the handler, which answers them and marks them answered (a program waiting the same
     * way for us is not kept waiting); they stay queued for next(). */
    void set_poke_handler(std::function<void(Message &)> handler) { poke_handler_ = handler; }

    /* Answer every initiate for app whose topic is empty or topic (names compare without
     * regard to case) at once with (app, topic), without handing it out by next(); an
     * initiator that conversed with this channel before takes that answer without asking
     * again.  Set after listen(); another answer set later closes the connections that
     * took the one before. */
    void set_standing_answer(const std::string &app, const std::string &topic);

    /* Acknowledge an initiate, naming this server's application and topic. */
    bool answer_initiate(PeerId peer, const std::string &app, const std::string &topic);
    /* Send a poke carrying block, an acknowledgement with status, or a terminate (which
     * also ends the conversation on this side).  False when the peer is unknown or gone;
     * a frame that cannot be sent whole ends the conversation, and next() hands out its
     * terminate. */
    bool post_poke(PeerId peer, const void *block, size_t size);
    /* A poke after which this side waits for nothing more in the conversation.  Over a
     * kept connection the server's acknowledgement and terminate do not make the
     * descriptor readable (unless the connection brings the server's events too, see
     * pw_channel_reverse.cpp): next() hands them out when it is next called (the owner
     * wakes for something else, or a later initiate to the same server takes them),
     * so a sender that does not await them is not woken for them.  Over any other
     * connection it is post_poke. */
    bool post_final_poke(PeerId peer, const void *block, size_t size);
    /* The same with the block in count parts, sent one after the other as they lie (a
     * large part is not copied into a block first). */
    bool post_final_poke(PeerId peer, const struct iovec *parts, size_t count);
    /* A final poke in a new conversation with the server of (app, topic) over a kept
     * connection that rests (or, made through pipe_name(), behind the conversations
     * still open on it), its initiate taking the standing answer in the same write,
     * without first looking whether the server is still there: a server that went away
     * is found by the write itself.  The conversation's id when the frames went out.  0
     * with *failed false when no such connection rests or its server had gone before
     * anything went out (the connection is dropped, nothing is reported): the caller
     * then takes the general way, initiate() and post_final_poke().  0 with *failed set
     * when the write failed part way, which ends the conversation as post_final_poke's
     * failure does. */
    PeerId poke_resting(const std::string &app, const std::string &topic, const struct iovec *parts, size_t count,
                        bool *failed);
    bool post_ack(PeerId peer, uint16_t status);
    bool post_terminate(PeerId peer);
    /* post_ack followed by post_terminate, both frames in one write.  Over a connection
     * whose initiator sends events one behind the other, a positive acknowledgement
     * (kAckPositive) and its terminate are held back, behind the answers of the earlier
     * conversations, until next() next answers false (or the channel waits or closes, or
     * sends over the same connection the other way, pw_channel_reverse.cpp);
     * a negative one goes out at once, with the answers held before it. */
    bool post_ack_and_terminate(PeerId peer, uint16_t status);

    /* Take back the room of a message's data that its reader is done with: the next poke is
     * read into it instead of into fresh memory (the largest, up to a few MiB, is kept). */
    void recycle(std::vector<uint8_t> &&room);

    /* Whether next() reads the connection that last brought messages straight away,
     * without asking which descriptors are ready (on by default; the tests compare
     * both ways). */
    void set_direct_reads(bool on) { direct_reads_ = on; }
    /* Whether this channel offers its name on the connections it dials through a second
     * name, and takes such offers, so that events between two programs travel over one
     * connection both ways (on by default; the tests compare both ways). */
    void set_reverse(bool on) { reverse_ = on; }

    /* Process id of the program at the other end, 0 when unknown.  Known for a while after
     * the conversation ends, since a received event names its sender by that window. */
    pid_t peer_pid(PeerId peer) const;
    /* Number of connections that carry or wait for a conversation; kept connections that
     * rest between conversations are not counted (for tests and clean-up). */
    size_t conversations() const;

private:
    // One connection.  It carries at most one conversation at a time; a kept one may carry
    // many, one after the other.
    struct Link {
        int fd = -1;
        pid_t pid = 0;
        bool dialled = false;          // this channel connected (it initiates over the link)
        bool kept = false;             // the server's answer stands: the link outlives its conversations
        bool closing = false;          // a kept link whose terminate went out and whose peer's has not come
        bool owes_answer = false;      // an initiate was handed out and is not answered yet
        bool unsent_initiate = false;  // the initiate goes out ahead of the conversation's first frame
        bool big_sends = false;        // the send buffer was grown for large frames
        bool quiet = false;            // dialled and kept: read by next() without waking the owner
        bool awaits_answer = false;    // dialled: a final poke went out and its conversation is open
        bool pipelined = false;        // made through pipe_name(): the initiator sends events one behind the other
        // The conversations of this link run against its connection's direction, which
        // its twin owns: read through the twin, never polled, its frames marked.
        bool reverse = false;
        uint64_t twin = 0;             // the link of the other direction over the same connection, 0 when none
        PeerId conv = 0;               // the conversation it carries, 0 when none
        uint64_t rested = 0;           // when it came to rest (the oldest resting link goes first)
        std::string name;              // dialled: the socket name
        std::string answer_app, answer_topic;  // dialled and kept: the standing answer
        std::string ask_app, ask_topic;        // the names of an unsent initiate
        std::vector<uint8_t> in;               // the start of a frame not yet whole
        std::vector<uint8_t> body;             // a large frame's body, read where its message keeps it
        size_t body_size = 0, body_got = 0;
        uint16_t body_kind = 0;
        // Dialled and pipelined: the conversations whose poke went out behind conv's,
        // oldest first; the server answers them in that order.
        RingQueue<PeerId> later;
        // Served and pipelined: the open conversations, oldest first (conv is the newest
        // while it is open), each with the frames its owner sent into it that cannot go
        // out before the earlier ones' answers.
        struct Turn {
            PeerId conv = 0;
            std::vector<uint8_t> out;
            bool done = false;  // its terminate is among out
        };
        RingQueue<Turn> turns;
        std::vector<uint8_t> held;  // answers that go out at the end of the owner's loop pass
    };

    bool open_dir(std::string *error);
    std::string reach(const std::string &name) const;
    bool ensure_epoll();
    uint64_t add_link(int fd, pid_t pid, bool dialled);
    bool folder_gone() const;
    void open_conv(uint64_t id, Link &link);
    void end_conv(Link &link);
    // Records conv as ended (its program stays known for a while) and forgets it.
    void forget(PeerId conv, pid_t pid);
    // Closes a link; one that carried a conversation (or was never used) reports its end first.
    void lose_link(uint64_t id, bool report);
    void rest(uint64_t id, Link &link);
    // Ends a link a frame could not be sent on; always false.
    bool lost(uint64_t id);
    bool evict_resting(bool dialled_only);
    Link *link_of(PeerId peer, uint64_t *id);
    // The kept link to the server of socket name that rests and whose standing answer
    // covers (app, topic); 0 when none.
    uint64_t resting_link(const std::string &name, const std::string &app, const std::string &topic) const;
    // Sends one frame (and an unsent initiate ahead of it) straight from where the body
    // lies, in count parts (at most kMaxParts).  On failure *gone (when given) says
    // whether the peer had closed before any byte went out.
    bool send_on(Link &link, uint16_t kind, const struct iovec *body, size_t count, bool then_terminate = false,
                 bool *gone = nullptr);
    bool send_on(Link &link, uint16_t kind, const void *body, size_t size, bool then_terminate = false);
    // After this side's terminate went out (ok) or failed: a kept link waits or rests,
    // any other closes.  Answers ok.
    bool ended(uint64_t id, Link &link, bool ok);
    bool send_names(Link &link, uint16_t kind, uint16_t *status, const std::string &app, const std::string &topic);
    // Binds a listening socket under name (see listen); -1 with *error set.
    int bind_name(const std::string &name, bool keep_live, std::string *error);
    // Pipelined connections (pw_channel_pipeline.cpp).  The kept dialled link to the
    // server of name that takes one more event now, 0 when none.
    uint64_t pipeline_link(const std::string &name, const std::string &app, const std::string &topic) const;
    // Opens a conversation behind the open ones of a dialled pipelined link; its id.
    PeerId open_later(uint64_t id, Link &link);
    // Forgets the conversation open_later opened last, whose frames never went out.
    void drop_later(uint64_t id, Link &link, PeerId conv);
    // Whether the standing answer a dialled kept link took covers (app, topic).
    static bool covers(const Link &link, const std::string &app, const std::string &topic);
    // The server's terminate ended link.conv: the next one waiting moves up; false when none.
    bool next_later(Link &link);
    // A served pipelined link: the frames of an answer into conv (ends: they end it),
    // held (hold) or sent with everything held before them.  False when the link was lost.
    bool answer_turn(uint64_t id, Link &link, PeerId conv, const uint8_t *frames, size_t size, bool ends, bool hold);
    // Whether the frames the owner sends on link go through answer_turn: a served,
    // kept, pipelined link.
    static bool in_turn(const Link &link) { return link.pipelined && link.kept && !link.dialled; }
    // Whether the owner may send into conv on link: not into a conversation of a dialled
    // pipelined link that others follow (their frames went out already).
    static bool sendable(const Link &link, PeerId conv) {
        return !link.dialled || !link.pipelined || (conv == link.conv && link.later.empty());
    }
    static void append_frame(std::vector<uint8_t> &out, uint16_t kind, const void *body, size_t size);
    // An acknowledgement with status and no names, and a terminate behind it when
    // then_terminate, written into out (kAnswerRoom bytes) for link; their size.
    static constexpr size_t kAnswerRoom = 18;
    static size_t ack_frames(uint8_t *out, const Link &link, uint16_t status, bool then_terminate);
    // The message number kind as it travels on link.
    static uint16_t wire(const Link &link, uint16_t kind) { return uint16_t(kind | (link.reverse ? kReverseBit : 0)); }
    // A served pipelined link: conv's terminate, in its turn (see answer_turn).
    bool end_turn(uint64_t id, Link &link, PeerId conv);
    // Writes bytes whole (see send_on); false when they could not go.
    static bool write_bytes(int fd, std::vector<uint8_t> &bytes);
    // Writes every link's held answers; a link that cannot take them is lost.
    void flush_held();
    // Ends the conversations of link besides conv (reporting each when report).
    void end_others(Link &link, bool report);
    bool stands(const std::string &app, const std::string &topic) const;
    void pump();
    // Reads the connections the poll set finds ready (and takes new ones).
    void look();
    // Takes the connections that wait; answers how many were taken off the queue.
    size_t accept_all(int fd, bool pipelined);
    // Stop or start watching the listening socket (see accept_all).
    void pause_accepting(bool retry_later);
    void resume_accepting();
    // Reads what waits on one link; false when the link is gone.
    bool read_link(uint64_t id);
    // Hands the whole frames among avail bytes at p to their link (a large one's start
    // goes to the room its message keeps); *used: the bytes taken.  False when the link is gone.
    bool split_frames(uint64_t id, const uint8_t *p, size_t avail, size_t *used);
    // Conversations against a connection's direction (pw_channel_reverse.cpp).  The offer
    // of this channel's name, written ahead of the first initiate of a connection dialled
    // through a second name; empty when nothing is offered.
    std::vector<uint8_t> offer() const;
    // Adds the link of the other direction to link; its id, 0 when none could be made.
    // dialled: the twin initiates (the server's side); app, topic: the name offered.
    uint64_t add_twin(uint64_t id, Link &link, bool dialled, const std::string &app, const std::string &topic);
    // A frame marked kReverseBit that came in on link (kind without the mark).
    bool reverse_frame(uint64_t id, Link &link, uint16_t kind, const uint8_t *body, size_t size,
                       std::vector<uint8_t> *whole);
    // The answers the twin of link holds, which go out with link's next write; null when none.
    std::vector<uint8_t> *twin_held(const Link &link);
    bool handle_frame(uint64_t id, Link &link, uint16_t wire_kind, const uint8_t *body, size_t size,
                      std::vector<uint8_t> *whole);
    std::vector<uint8_t> take_room(size_t size);
    void queue(Message &&m) { queue_.push_back(std::move(m)); }
    // Raises the queue signal while messages wait, and takes it down when none does.
    void settle();
    void decline_owed();
    // Hands the queued initiates to the initiate handler and unanswered pokes to the poke
    // handler while this channel waits for a peer (pw_channel_order.cpp).
    void answer_waiting();
    // Waits while a final poke to the server of socket name is unanswered (pw_channel_order.cpp).
    void await_answers(const std::string &name);
    // The connections whose frames are read without waking the owner (pw_channel_quiet.cpp).
    bool quiet_poke(uint64_t id, Link &link, const struct iovec *parts, size_t count);
    void watch(uint64_t id, Link &link);
    // Takes a dialled kept link off the owner's poll set (hang-ups still wake it).
    void hush(uint64_t id, Link &link);
    void read_quiet(const std::string *name);
    // The connection read without asking which are ready (pw_channel_direct.cpp): true
    // when it brought messages.
    bool read_hot();
    // socket_name(app, topic), kept for the next event to the same program (pw_channel_direct.cpp).
    const std::string &name_of(const std::string &app, const std::string &topic);

    int epoll_fd_ = -1;
    int listen_fd_ = -1;
    int event_fd_ = -1;
    int retry_fd_ = -1;      // a timer that looks at the listening socket again after a pause
    int dir_fd_ = -1;        // the runtime folder, checked when it was opened
    int pipe_fd_ = -1;       // the listening socket of pipe_name()
    bool via_proc_ = false;  // names are reached as /proc/self/fd/<dir_fd_>/<name>
    bool accepting_ = true;  // the listening socket is watched
    bool raised_ = false;    // the queue signal is up
    bool looked_ = false;    // next() looked and queued what it found; the owner drains it
    bool handed_initiate_ = false;  // next() handed out an initiate since decline_owed() last looked
    // While an initiate waits for its acknowledgements the queue signal stays down, so that
    // its poll wakes for the peers' bytes only; the signal is raised once the wait ends.
    bool hold_signal_ = false;
    bool standing_ = false;
    bool direct_reads_ = true;
    bool reverse_ = true;
    uint64_t hot_ = 0;        // the watched link that last brought messages
    unsigned hot_run_ = 0;    // looks in a row that read only it
    std::string standing_app_, standing_topic_;
    std::string dir_;
    std::string name_;  // the served socket name
    std::string app_, topic_;  // the names served
    std::string pipe_name_;  // the second socket name, empty when not served
    std::string named_app_, named_topic_, named_;  // name_of's last answer, empty when none
    std::map<uint64_t, Link> links_;
    size_t twins_ = 0;  // links of the other direction among links_, which add no connection
    size_t connections() const { return links_.size() - twins_; }
    ConvTable convs_;
    // The last few ended conversations' programs, oldest overwritten first (no peer id is 0).
    std::array<std::pair<PeerId, pid_t>, 256> ended_{};
    size_t ended_next_ = 0;
    RingQueue<Message> queue_;
    std::vector<uint8_t> spare_;  // room a reader gave back, for the next poke
    std::vector<uint8_t> out_;    // an unsent initiate's frame
    std::vector<uint64_t> quiet_ids_;  // read_quiet's list, its room kept between looks
    std::vector<uint64_t> held_ids_;   // links with answers held back
    PeerId next_peer_ = 1;
    uint64_t next_link_ = 1;
    uint64_t rest_clock_ = 0;
    std::function<void(const Message &)> initiate_handler_;
    std::function<void(Message &)> poke_handler_;
};

}  // namespace chan
}  // namespace pw

#endif
