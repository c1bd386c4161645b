/*
 * pw_channel.cpp - conversations between the programs of one user over Unix
 * domain stream sockets.
 *
 * A frame is a little-endian uint32 body length, a uint16 message number and the
 * body.  Initiate bodies hold the application and the topic (each a uint16 length
 * and its bytes), acknowledgements a uint16 status followed by the same two names,
 * pokes the block as it is, terminates nothing.  A frame whose body disagrees with
 * its own lengths is dropped; a body longer than kMaxBody ends the conversation,
 * since nothing after it could be trusted to start a frame.
 *
 * A server with a standing answer acknowledges an initiate with the status bit 0x0100:
 * the answer stands for every later conversation over the connection, which is kept
 * (a program that looks only at the names reads it as any acknowledgement).  Over a
 * kept connection an initiate with the bit 0x8000 of its message number takes that
 * answer, and none is sent.  On a kept connection a server that ends a conversation
 * takes nothing but the next initiate afterwards; an initiator that ends one waits for
 * the server's terminate, sent in reply, before it starts the next.  Over a connection
 * made through the server's second name an initiate that takes the standing answer may
 * also come while a conversation is open, and opens the next behind it
 * (pw_channel_pipeline.cpp); there the bit 0x4000 of a message number marks the frames
 * of a conversation the server opened towards its initiator (pw_channel_reverse.cpp).
 *
 * At most kMaxConversations connections are open at once (resting kept ones give way
 * to new ones), and a channel that runs out of descriptors stops watching its
 * listening socket for a moment instead of waking for a connection it cannot take.
 */
#include "pw_channel.h"

#include "pw_base.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pw {
namespace chan {

namespace {

// The most parts a frame's body is sent in.
constexpr size_t kMaxParts = 4;
constexpr uint64_t kListenTag = ~uint64_t(0);
constexpr uint64_t kEventTag = ~uint64_t(0) - 1;
constexpr uint64_t kRetryTag = ~uint64_t(0) - 2;
constexpr uint64_t kPipeListenTag = ~uint64_t(0) - 3;
// How long a channel that ran out of descriptors waits before it accepts again.
constexpr long kRetryAcceptMs = 100;
constexpr int kWriteWaitMs = 5000;
// The message-number bit of an initiate that takes a standing answer (see the head of
// this file; kStandsStatus marks the acknowledgement that gives one).
constexpr uint16_t kStandingBit = 0x8000;
// Kept connections of this channel to servers that rest between conversations.
constexpr size_t kMaxRestingDialled = 16;
// A frame body from this size on is read straight into the room its message keeps.
constexpr size_t kInPlace = 16u * 1024u;
// What one read takes at most into the stack.
constexpr size_t kReadChunk = 64u * 1024u;
// A connection that sends a large frame gets a send buffer that takes a whole MiB or two,
// so the writer is not woken for every part the reader takes.
constexpr int kLargeSendBuffer = 2 << 20;
// The most room a channel keeps for its next large frame.
constexpr size_t kKeptRoom = 4u << 20;

int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_name(std::vector<uint8_t> &out, const std::string &s) {
    size_t n = std::min<size_t>(s.size(), 0xFFFF);
    put16(out, uint16_t(n));
    out.insert(out.end(), s.begin(), s.begin() + long(n));
}

uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads a uint16-counted name at *pos, never past size.
bool get_name(const uint8_t *body, size_t size, size_t *pos, std::string *out) {
    if (size - *pos < 2) return false;
    size_t n = get16(body + *pos);
    *pos += 2;
    if (size - *pos < n) return false;
    // Most acknowledgements carry no names: an empty one costs no copy.
    if (n)
        out->assign(reinterpret_cast<const char *>(body + *pos), n);
    else
        out->clear();
    *pos += n;
    return true;
}

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    // A name mostly comes back spelled as it went out: the bytes are compared first.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Whether an initiate for (app, topic) gets the answer (answer_app, answer_topic).
bool answered_by(const std::string &answer_app, const std::string &answer_topic, const std::string &app,
             const std::string &topic) {
    return same_name(answer_app, app) && (topic.empty() || same_name(answer_topic, topic));
}

// Turns one frame other than a poke into a message; false when the body disagrees with
// its lengths.
bool decode(uint32_t kind, const uint8_t *body, size_t size, Message *m) {
    m->kind = kind;
    size_t pos = 0;
    switch (kind) {
    case kInitiate:
        return get_name(body, size, &pos, &m->app) && get_name(body, size, &pos, &m->topic) && pos == size;
    case kAck:
        if (size < 2) return false;
        m->status = get16(body);
        pos = 2;
        return get_name(body, size, &pos, &m->app) && get_name(body, size, &pos, &m->topic) && pos == size;
    case kTerminate:
        return size == 0;
    default:
        return false;
    }
}

bool fill_address(const std::string &path, struct sockaddr_un *addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A non-blocking connection to path whose server runs as this user, or -1.
int connect_same_user(const std::string &path, pid_t *pid) {
    struct sockaddr_un addr;
    if (!fill_address(path, &addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    uid_t uid = 0;
    if (::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0 ||
        !peer_credentials(fd, &uid, pid) || uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string set_error(std::string *error, const std::string &text) {
    if (error) *error = text;
    return std::string();
}

void put_head(uint8_t *head, uint16_t kind, size_t size) {
    for (int i = 0; i < 4; ++i) head[i] = uint8_t(uint32_t(size) >> (8 * i));
    head[4] = uint8_t(kind);
    head[5] = uint8_t(kind >> 8);
}

// Writes every part, waiting (at most kWriteWaitMs in all) while the peer's buffer is full.
// On failure *gone (when given) says whether the peer had closed before any byte went out.
bool write_all(int fd, struct iovec *parts, int count, bool *gone = nullptr) {
    int64_t deadline = -1;
    bool any = false;
    if (gone) *gone = false;
    while (count > 0) {
        struct msghdr msg = {};
        msg.msg_iov = parts;
        msg.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            any = any || n > 0;
            size_t done = size_t(n);
            while (count > 0 && done >= parts->iov_len) {
                done -= parts->iov_len;
                ++parts;
                --count;
            }
            if (count > 0) {
                parts->iov_base = static_cast<uint8_t *>(parts->iov_base) + done;
                parts->iov_len -= done;
            }
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            if (gone) *gone = !any && (errno == EPIPE || errno == ECONNRESET);
            return false;
        }
        if (deadline < 0) deadline = now_ms() + kWriteWaitMs;
        int64_t left = deadline - now_ms();
        struct pollfd p = {fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
    }
    return true;
}

// Appends what waits on fd without blocking, up to the end of the first frame: what the
// peer sent behind it stays in the socket for the connection's reader, which hands it out
// in turn (taken here, nothing would read it until more came).  False on end of stream or
// a hard error.
bool read_some(int fd, std::vector<uint8_t> &in) {
    uint8_t buf[4096];
    for (;;) {
        size_t want = kHead - std::min(in.size(), kHead);
        if (!want) {
            const uint32_t len = get32(in.data());
            if (len > kMaxBody) return true;  // let the caller judge the frame
            want = kHead + len - in.size();
            if (!want) return true;
        }
        ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want), MSG_DONTWAIT);
        if (n > 0) {
            in.insert(in.end(), buf, buf + n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

std::string runtime_dir(std::string *error) {
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (xdg && xdg[0] == '/') {
        dir = std::string(xdg);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        dir += "/pagewise";
    } else {
        dir = "/tmp/pagewise-" + std::to_string(::geteuid());
    }
    const pw::Result made = pw::private_dir(dir);
    if (!made) {
        const int saved = made.code();
        if (saved == EPERM) return set_error(error, dir + ": a link, or a folder of another user");
        if (saved == ENOTDIR) return set_error(error, dir + ": not a folder");
        return set_error(error, dir + ": " + std::strerror(saved));
    }
    return dir;
}

std::string socket_name(const std::string &app, const std::string &topic) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    auto put = [&](const std::string &s) {
        for (unsigned char c : s) {
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
                out += char(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    put(app);
    out += '.';
    put(topic);
    return out;
}

bool peer_credentials(int fd, uid_t *uid, pid_t *pid) {
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    if (uid) *uid = cred.uid;
    if (pid) *pid = cred.pid;
    return true;
}

Channel::Channel() = default;

Channel::~Channel() { close(); }

bool Channel::open_dir(std::string *error) {
    if (dir_fd_ >= 0) return true;
    std::string dir = runtime_dir(error);
    if (dir.empty()) return false;
    // The folder that was checked by name is opened and checked again as the object it
    // is; from then on every name is reached through this descriptor.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        const int saved = fd < 0 ? errno : EPERM;
        if (fd >= 0) ::close(fd);
        set_error(error, dir + ": " + std::strerror(saved));
        return false;
    }
    dir_fd_ = fd;
    dir_ = dir;
    // Where /proc is there, a socket name is reached through the open folder itself.
    struct stat proc;
    via_proc_ = ::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &proc) == 0 && proc.st_dev == st.st_dev &&
                proc.st_ino == st.st_ino;
    return true;
}

bool Channel::folder_gone() const {
    struct stat st;
    return dir_fd_ >= 0 && ::fstat(dir_fd_, &st) == 0 && st.st_nlink == 0;
}

std::string Channel::reach(const std::string &name) const {
    if (via_proc_) return "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + name;
    return dir_ + "/" + name;
}

bool Channel::ensure_epoll() {
    if (epoll_fd_ >= 0) return true;
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    event_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    raised_ = false;
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kEventTag;
    if (epoll_fd_ < 0 || event_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event_fd_, &ev) != 0) {
        if (event_fd_ >= 0) ::close(event_fd_);
        if (epoll_fd_ >= 0) ::close(epoll_fd_);
        event_fd_ = epoll_fd_ = -1;
        return false;
    }
    return true;
}

int Channel::bind_name(const std::string &name, bool keep_live, std::string *error) {
    const std::string path = dir_ + "/" + name;
    struct sockaddr_un addr;
    if (!fill_address(path, &addr) || !fill_address(reach(name), &addr)) {
        set_error(error, path + ": name too long for a socket");
        return -1;
    }
    // The socket is bound and listening under a private name first and only then linked
    // under its real name, so a sender never finds the name before connections are taken.
    static unsigned serial = 0;
    const std::string temp = ".bind-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    struct sockaddr_un temp_addr;
    if (!fill_address(reach(temp), &temp_addr)) {
        set_error(error, dir_ + "/" + temp + ": name too long for a socket");
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_error(error, std::string("socket: ") + std::strerror(errno));
        return -1;
    }
    ::unlinkat(dir_fd_, temp.c_str(), 0);
    if (::bind(fd, reinterpret_cast<struct sockaddr *>(&temp_addr), sizeof temp_addr) != 0 || ::listen(fd, 64) != 0) {
        set_error(error, dir_ + "/" + temp + ": " + std::strerror(errno));
        ::close(fd);
        ::unlinkat(dir_fd_, temp.c_str(), 0);
        return -1;
    }
    // link() refuses a name that exists, so two servers starting at once cannot both
    // take it; a leftover of a server that is gone is replaced, a live server keeps it
    // (unless keep_live is off: the second name of a server that holds the first).
    int rc = ::linkat(dir_fd_, temp.c_str(), dir_fd_, name.c_str(), 0);
    if (rc != 0 && errno == EEXIST) {
        int probe = keep_live ? connect_same_user(reach(name), nullptr) : -1;
        if (probe >= 0) {
            ::close(probe);
            ::close(fd);
            ::unlinkat(dir_fd_, temp.c_str(), 0);
            set_error(error, path + ": the name is in use");
            errno = EADDRINUSE;  // told apart from the failures of the system's calls
            return -1;
        }
        ::unlinkat(dir_fd_, name.c_str(), 0);
        rc = ::linkat(dir_fd_, temp.c_str(), dir_fd_, name.c_str(), 0);
    }
    int saved = errno;
    ::unlinkat(dir_fd_, temp.c_str(), 0);
    if (rc != 0) {
        set_error(error, path + ": " + std::strerror(saved));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Channel::listen(const std::string &app, const std::string &topic, std::string *error) {
    if (listen_fd_ >= 0) {
        set_error(error, "the channel already serves a name");
        return false;
    }
    if (!open_dir(error)) return false;
    const std::string name = socket_name(app, topic);
    int fd = bind_name(name, true, error);
    if (fd < 0) return false;
    if (!ensure_epoll()) {
        set_error(error, std::string("epoll: ") + std::strerror(errno));
        ::close(fd);
        ::unlinkat(dir_fd_, name.c_str(), 0);
        close();
        return false;
    }
    // The retry timer is made now: once descriptors run out, none could be made.
    if (retry_fd_ < 0) {
        retry_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        struct epoll_event tev = {};
        tev.events = EPOLLIN;
        tev.data.u64 = kRetryTag;
        if (retry_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, retry_fd_, &tev) != 0) {
            set_error(error, std::string("timer: ") + std::strerror(errno));
            ::close(fd);
            ::unlinkat(dir_fd_, name.c_str(), 0);
            return false;
        }
    }
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        set_error(error, std::string("epoll: ") + std::strerror(errno));
        ::close(fd);
        ::unlinkat(dir_fd_, name.c_str(), 0);
        return false;
    }
    listen_fd_ = fd;
    accepting_ = true;
    name_ = name;
    app_ = app;
    topic_ = topic;
    return true;
}

void Channel::set_standing_answer(const std::string &app, const std::string &topic) {
    if (standing_ && standing_app_ == app && standing_topic_ == topic) return;
    // Initiators that took the old answer must not take it again: their links go.
    std::vector<uint64_t> kept;
    for (auto &kv : links_)
        if (!kv.second.dialled && kv.second.kept) kept.push_back(kv.first);
    for (uint64_t id : kept) lose_link(id, true);
    standing_ = true;
    standing_app_ = app;
    standing_topic_ = topic;
    // Only conversations over kept connections go one behind the other, so the second
    // name is served from now on.  It is a speed-up: without it, initiators converse as
    // before.
    if (listen_fd_ < 0 || pipe_fd_ >= 0) return;
    const std::string pipe = pipe_name(app_, topic_);
    pipe_fd_ = bind_name(pipe, false, nullptr);
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kPipeListenTag;
    if (pipe_fd_ >= 0 && accepting_ && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, pipe_fd_, &ev) != 0) {
        ::close(pipe_fd_);
        pipe_fd_ = -1;
        ::unlinkat(dir_fd_, pipe.c_str(), 0);
    }
    if (pipe_fd_ >= 0) pipe_name_ = pipe;
}

void Channel::close() {
    // Answers held back go out first: their initiators count them.
    flush_held();
    while (!links_.empty()) lose_link(links_.begin()->first, false);
    if (pipe_fd_ >= 0) {
        ::close(pipe_fd_);
        pipe_fd_ = -1;
        if (dir_fd_ >= 0) ::unlinkat(dir_fd_, pipe_name_.c_str(), 0);
        pipe_name_.clear();
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        if (dir_fd_ >= 0) ::unlinkat(dir_fd_, name_.c_str(), 0);
        name_.clear();
    }
    if (event_fd_ >= 0) ::close(event_fd_);
    if (retry_fd_ >= 0) ::close(retry_fd_);
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
    event_fd_ = retry_fd_ = epoll_fd_ = dir_fd_ = -1;
    dir_.clear();
    accepting_ = true;
    raised_ = false;
    standing_ = false;
    queue_.clear();
}

size_t Channel::conversations() const {
    size_t n = 0;
    for (const auto &kv : links_)
        if (!kv.second.kept || kv.second.conv) ++n;
    return n;
}

uint64_t Channel::add_link(int fd, pid_t pid, bool dialled) {
    if (!ensure_epoll()) {
        ::close(fd);
        return 0;
    }
    uint64_t id = next_link_++;
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return 0;
    }
    Link &l = links_[id];
    l.fd = fd;
    l.pid = pid;
    l.dialled = dialled;
    return id;
}

void Channel::open_conv(uint64_t id, Link &link) {
    PeerId conv = next_peer_++;
    convs_.put(conv, id);
    // A served pipelined link answers its conversations in the order they opened; one
    // left without its turn would hold back every later answer.
    if (link.pipelined && !link.dialled) {
        try {
            link.turns.push_back(Link::Turn{conv, {}, false});
        } catch (...) {
            convs_.erase(conv);
            throw;
        }
    }
    link.conv = conv;
    link.owes_answer = false;
    link.closing = false;
}

void Channel::forget(PeerId conv, pid_t pid) {
    ended_[ended_next_++ % ended_.size()] = {conv, pid};
    convs_.erase(conv);
}

void Channel::end_conv(Link &link) {
    if (!link.conv) return;
    forget(link.conv, link.pid);
    link.conv = 0;
    link.owes_answer = false;
    link.unsent_initiate = false;
    link.awaits_answer = false;
}

void Channel::lose_link(uint64_t id, bool report) {
    auto it = links_.find(id);
    if (it == links_.end()) return;
    Link &l = it->second;
    // The other direction of the connection ends with it, its conversations reported first.
    if (l.twin) {
        const uint64_t other = l.twin;
        l.twin = 0;
        auto o = links_.find(other);
        if (o != links_.end()) {
            o->second.twin = 0;
            lose_link(other, report);
        }
    }
    // A connection that never carried a conversation ends as one of its own would.
    if (report && !l.conv && !l.kept && !l.dialled) open_conv(id, l);
    // The conversations behind or before conv on a pipelined link end with it, each
    // reported in the order they opened.
    if (!l.dialled) end_others(l, report);
    if (report && l.conv && !l.closing) {
        Message m;
        m.kind = kTerminate;
        m.peer = l.conv;
        queue(std::move(m));
    }
    end_conv(l);
    if (l.dialled) end_others(l, report);
    // The connection belongs to the link of its own direction.
    if (!l.reverse) {
        if (epoll_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, l.fd, nullptr);
        ::close(l.fd);
    } else {
        --twins_;
    }
    links_.erase(it);
    resume_accepting();  // a descriptor and a place are free again
}

void Channel::rest(uint64_t id, Link &link) {
    link.rested = ++rest_clock_;
    // A link of two directions lasts as long as its connection.
    if (!link.dialled || link.reverse || link.twin) return;
    // One resting link per server is enough, and only the newest few are kept.
    size_t resting = 0;
    uint64_t twin = 0;
    for (auto &kv : links_) {
        const Link &o = kv.second;
        if (!o.dialled || !o.kept || o.conv || o.closing || o.reverse || o.twin) continue;
        ++resting;
        if (kv.first != id && o.name == link.name) twin = kv.first;
    }
    if (twin) {
        lose_link(twin, false);
        --resting;
    }
    if (resting > kMaxRestingDialled) evict_resting(true);
}

bool Channel::evict_resting(bool dialled_only) {
    uint64_t oldest = 0, when = 0;
    auto idle = [](const Link &o) { return o.kept && !o.conv && !o.closing && o.turns.empty() && o.held.empty(); };
    for (auto &kv : links_) {
        const Link &o = kv.second;
        if (o.reverse || !idle(o) || (dialled_only && (!o.dialled || o.twin))) continue;
        // A connection that carries both ways rests when both directions do.
        if (o.twin && !idle(links_.at(o.twin))) continue;
        if (!oldest || o.rested < when) {
            oldest = kv.first;
            when = o.rested;
        }
    }
    if (!oldest) return false;
    lose_link(oldest, false);
    return true;
}

bool Channel::covers(const Link &link, const std::string &app, const std::string &topic) {
    return answered_by(link.answer_app, link.answer_topic, app, topic);
}

uint64_t Channel::resting_link(const std::string &name, const std::string &app, const std::string &topic) const {
    uint64_t resting = 0;
    for (const auto &kv : links_) {
        const Link &o = kv.second;
        if (o.dialled && o.kept && !o.conv && !o.closing && !o.reverse && o.name == name && covers(o, app, topic))
            resting = kv.first;
    }
    return resting;
}

Channel::Link *Channel::link_of(PeerId peer, uint64_t *id) {
    const uint64_t *c = convs_.find(peer);
    if (!c) return nullptr;
    auto it = links_.find(*c);
    if (it == links_.end()) return nullptr;
    if (id) *id = it->first;
    return &it->second;
}

bool Channel::send_on(Link &link, uint16_t kind, const void *body, size_t size, bool then_terminate) {
    struct iovec part = {const_cast<void *>(body), size};
    return send_on(link, kind, &part, size ? 1 : 0, then_terminate);
}

bool Channel::send_on(Link &link, uint16_t kind, const struct iovec *body, size_t count, bool then_terminate,
                      bool *gone) {
    if (gone) *gone = false;
    size_t size = 0;
    for (size_t i = 0; i < count; ++i) size += body[i].iov_len;
    if (size > kMaxBody || count > kMaxParts) return false;
    struct iovec parts[kMaxParts + 4];
    int n = 0;
    // Answers held for the other direction of the connection go out in the same write.
    std::vector<uint8_t> *folded = twin_held(link);
    if (folded) parts[n++] = {folded->data(), folded->size()};
    if (link.unsent_initiate) {
        // The initiate that took the standing answer goes out with the first frame.
        out_.assign(kHead, 0);
        put_name(out_, link.ask_app);
        put_name(out_, link.ask_topic);
        put_head(out_.data(), wire(link, uint16_t(kInitiate | kStandingBit)), out_.size() - kHead);
        parts[n++] = {out_.data(), out_.size()};
    }
    uint8_t head[kHead];
    put_head(head, wire(link, kind), size);
    parts[n++] = {head, kHead};
    for (size_t i = 0; i < count; ++i)
        if (body[i].iov_len) parts[n++] = body[i];
    uint8_t end[kHead];
    if (then_terminate) {
        put_head(end, wire(link, kTerminate), 0);
        parts[n++] = {end, kHead};
    }
    if (size >= kInPlace && !link.big_sends) {
        int room = kLargeSendBuffer;
        ::setsockopt(link.fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        link.big_sends = true;
    }
    if (!write_all(link.fd, parts, n, gone)) return false;
    if (folded) folded->clear();
    link.unsent_initiate = false;
    return true;
}

bool Channel::send_names(Link &link, uint16_t kind, uint16_t *status, const std::string &app, const std::string &topic) {
    std::vector<uint8_t> body;
    if (status) put16(body, *status);
    put_name(body, app);
    put_name(body, topic);
    return send_on(link, kind, body.data(), body.size());
}

bool Channel::stands(const std::string &app, const std::string &topic) const {
    return standing_ && answered_by(standing_app_, standing_topic_, app, topic);
}

void Channel::settle() {
    if (event_fd_ < 0) return;
    const bool want = !queue_.empty() && !hold_signal_;
    if (want == raised_) return;
    uint64_t value = 1;
    ssize_t n = want ? ::write(event_fd_, &value, sizeof value) : ::read(event_fd_, &value, sizeof value);
    (void)n;
    raised_ = want;
}

size_t Channel::accept_all(int listener, bool pipelined) {
    size_t taken = 0;
    for (;;) {
        // A full channel makes room by closing a kept connection that rests.
        if (connections() >= kMaxConversations && !evict_resting(false)) break;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // Out of descriptors or memory the connection stays queued and the socket
            // stays readable: watching it now would wake us for nothing, again and again.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pause_accepting(true);
            return taken;
        }
        ++taken;
        uid_t uid = 0;
        pid_t pid = 0;
        if (!peer_credentials(fd, &uid, &pid) || uid != ::geteuid()) {
            ::close(fd);  // another user's program never gets a conversation
            continue;
        }
        const uint64_t id = add_link(fd, pid, false);
        if (id) links_.at(id).pipelined = pipelined;
    }
    pause_accepting(false);  // full: the next one waits until a conversation ends
    return taken;
}

void Channel::pause_accepting(bool retry_later) {
    if (epoll_fd_ < 0 || listen_fd_ < 0) return;
    if (accepting_) {
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
        if (pipe_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, pipe_fd_, nullptr);
        accepting_ = false;
    }
    // Descriptors may be freed elsewhere in the process, where no conversation of ours
    // ends: look again after a while.
    if (retry_later && retry_fd_ >= 0) {
        struct itimerspec when = {};
        when.it_value.tv_sec = kRetryAcceptMs / 1000;
        when.it_value.tv_nsec = (kRetryAcceptMs % 1000) * 1000000L;
        ::timerfd_settime(retry_fd_, 0, &when, nullptr);
    }
}

void Channel::resume_accepting() {
    if (accepting_ || epoll_fd_ < 0 || listen_fd_ < 0 || connections() >= kMaxConversations) return;
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev) != 0) return;
    accepting_ = true;
    ev.data.u64 = kPipeListenTag;
    if (pipe_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, pipe_fd_, &ev);
}

void Channel::recycle(std::vector<uint8_t> &&room) {
    // The room keeps its size: the next frame of the same size needs no filling.
    if (room.capacity() > spare_.capacity() && room.capacity() <= kKeptRoom) spare_.swap(room);
}

std::vector<uint8_t> Channel::take_room(size_t size) {
    std::vector<uint8_t> room;
    if (spare_.capacity() >= size) room.swap(spare_);
    room.resize(size);
    return room;
}

bool Channel::handle_frame(uint64_t id, Link &link, uint16_t wire_kind, const uint8_t *body, size_t size,
                           std::vector<uint8_t> *whole) {
    if (wire_kind & kReverseBit) {
        const uint16_t kind = uint16_t(wire_kind & ~kReverseBit);
        if (link.twin) return reverse_frame(id, link, kind, body, size, whole);
        // The initiator's offer of its name (an acknowledgement whose answer stands):
        // this channel's events to that name may travel back over the connection.
        Message offered;
        if (kind == kAck && decode(kAck, body, size, &offered) && (offered.status & kStandsStatus))
            add_twin(id, link, true, offered.app, offered.topic);
        return true;  // any other frame of a direction the connection does not carry is dropped
    }
    const bool standing = (wire_kind & kStandingBit) != 0;
    const uint16_t kind = uint16_t(wire_kind & ~kStandingBit);
    if (link.closing) {
        // What comes after our terminate belonged to the conversation that ended; the
        // server's terminate frees the link for the next one.
        if (kind == kTerminate && !standing) {
            link.closing = false;
            rest(id, link);
        }
        return true;
    }
    if (!link.conv && link.dialled) {
        lose_link(id, false);  // a server speaks only inside a conversation of ours
        return false;
    }
    // A kept link of a server rests between conversations: what comes before the next
    // initiate belonged to the conversation that ended.
    if (!link.conv && link.kept && kind != kInitiate) return true;
    Message m;
    if (whole && kind == kPoke) {
        m.kind = kPoke;
        m.data = std::move(*whole);
    } else if (kind == kPoke) {
        // A small poke's bytes go into the room its reader gave back after the last one,
        // as a large one's do: a conversation that repeats allocates nothing for them.
        m.kind = kPoke;
        if (size) {
            m.data = take_room(size);
            std::memcpy(m.data.data(), body, size);
        }
    } else if (!decode(kind, body, size, &m)) {
        return true;  // dropped: the next frame starts where this one says it ends
    }
    if (link.conv && standing && kind == kInitiate && link.pipelined && link.kept && !link.dialled &&
        stands(m.app, m.topic)) {
        // The initiator's next event, sent before this side answered the last one: a
        // conversation of its own behind the open one.
        open_conv(id, link);
        return true;
    }
    if (!link.conv && kind == kInitiate) {
        const bool ours = stands(m.app, m.topic);
        if (standing && !ours) {
            // The initiator took an answer this channel does not give (any more).
            uint8_t head[kHead];
            put_head(head, wire(link, kTerminate), 0);
            struct iovec part = {head, kHead};
            write_all(link.fd, &part, 1);
            lose_link(id, false);
            return false;
        }
        open_conv(id, link);
        if (ours) {
            link.kept = true;
            if (standing) return true;
            uint16_t status = kStandsStatus;
            if (!send_names(link, kAck, &status, standing_app_, standing_topic_)) {
                lose_link(id, false);
                return false;
            }
            return true;
        }
    } else if (standing) {
        return true;  // a standing answer's frame outside its place
    } else if (!link.conv) {
        open_conv(id, link);
    }
    if (kind == kInitiate && in_turn(link)) {
        // Over a connection that carries conversations one behind the other, the owner's
        // answer to an initiate handed out could not tell which of the open ones it is
        // for (a decline would end the newest): only the initiates the standing answer
        // takes at once have a place there.  The connection ends, each conversation with
        // its terminate.
        lose_link(id, true);
        return false;
    }
    m.peer = link.conv;
    const bool ends = kind == kTerminate;
    queue(std::move(m));
    if (!ends) return true;
    if (!link.kept) {
        end_conv(link);
        lose_link(id, false);
        return false;
    }
    // A server answers the initiator's terminate with its own, which the initiator waits
    // for before its next conversation over the link; an initiator needs no answer, since
    // the server takes nothing but an initiate once it ended a conversation.
    if (!link.dialled && in_turn(link)) return end_turn(id, link, link.conv);
    end_conv(link);
    if (link.dialled && next_later(link)) return true;
    if (!link.dialled) {
        uint8_t head[kHead];
        put_head(head, wire(link, kTerminate), 0);
        struct iovec part = {head, kHead};
        if (!write_all(link.fd, &part, 1)) {
            lose_link(id, false);
            return false;
        }
    }
    rest(id, link);
    return true;
}

bool Channel::read_link(uint64_t id) {
    auto it = links_.find(id);
    if (it == links_.end()) return false;
    // A link of the other direction is read with the connection's own.
    if (it->second.reverse) return read_link(it->second.twin);
    uint8_t buf[kReadChunk];
    for (;;) {
        Link &l = it->second;
        if (l.body_size) {
            // A large frame goes straight into the room its message keeps.
            const size_t want = l.body_size - l.body_got;
            ssize_t n = ::recv(l.fd, l.body.data() + l.body_got, want, MSG_DONTWAIT);
            if (n > 0) {
                l.body_got += size_t(n);
                if (l.body_got < l.body_size) {
                    if (size_t(n) < want) return true;
                    continue;
                }
                std::vector<uint8_t> whole;
                whole.swap(l.body);
                const size_t size = l.body_size;
                l.body_size = l.body_got = 0;
                if (!handle_frame(id, l, l.body_kind, whole.data(), size, &whole)) return false;
                if (whole.capacity()) recycle(std::move(whole));
                // A link that wakes the owner is reported again while bytes wait, so the
                // read after a large frame, which nearly always finds nothing, is left to
                // the next look.  A quiet link is read on until it is empty.
                if (!l.quiet) return true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            lose_link(id, true);
            return false;
        }
        ssize_t n = ::recv(l.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            lose_link(id, true);
            return false;
        }
        const uint8_t *p = buf;
        size_t avail = size_t(n);
        if (!l.in.empty()) {
            l.in.insert(l.in.end(), buf, buf + n);
            p = l.in.data();
            avail = l.in.size();
        }
        size_t used = 0;
        if (!split_frames(id, p, avail, &used)) return false;
        if (p == buf) {
            l.in.assign(buf + used, buf + avail);
        } else {
            l.in.erase(l.in.begin(), l.in.begin() + long(used));
        }
        if (size_t(n) < sizeof buf && !l.body_size) return true;  // a short read: nothing more waits now
    }
}

bool Channel::split_frames(uint64_t id, const uint8_t *p, size_t avail, size_t *used_out) {
    Link &l = links_.at(id);
    size_t used = 0;
    while (avail - used >= kHead) {
        const uint32_t len = get32(p + used);
        const uint16_t kind = get16(p + used + 4);
        if (len > kMaxBody) {
            // Nothing after it could be trusted to start a frame.
            lose_link(id, true);
            return false;
        }
        if (avail - used - kHead >= len) {
            if (!handle_frame(id, l, kind, p + used + kHead, len, nullptr)) return false;
            used += kHead + len;
            continue;
        }
        if (len >= kInPlace) {
            std::vector<uint8_t> room = take_room(len);
            const size_t have = avail - used - kHead;
            std::memcpy(room.data(), p + used + kHead, have);
            l.body.swap(room);
            l.body_size = len;
            l.body_got = have;
            l.body_kind = kind;
            used = avail;
        }
        break;
    }
    *used_out = used;
    return true;
}

void Channel::pump() {
    if (epoll_fd_ < 0) return;
    // The connection that spoke last goes first, then those that are ready; the answers
    // to our own final pokes that quiet connections hold come last, and only in a look
    // that found the first one silent (at the latest after a run of such looks): queued
    // behind what came with them, they are handed out after it, never on its way.
    if (read_hot()) return;
    look();
    read_quiet(nullptr);
}

void Channel::look() {
    // Whatever is left keeps the descriptor readable and the owner calls next() until it
    // answers false, so a pass that queued messages ends here; one that only made other
    // progress (a connection taken, a link come to rest) looks again.
    struct epoll_event events[32];
    for (;;) {
        int n = ::epoll_wait(epoll_fd_, events, 32, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bool any = false;
        const size_t before = queue_.size();
        for (int i = 0; i < n; ++i) {
            uint64_t tag = events[i].data.u64;
            if (tag == kListenTag || tag == kPipeListenTag) {
                // Progress only when a connection was taken: a listening socket that
                // cannot be served must not keep this loop turning.
                if (tag == kListenTag ? accept_all(listen_fd_, false) > 0 : accept_all(pipe_fd_, true) > 0)
                    any = true;
            } else if (tag == kRetryTag) {
                uint64_t expirations;
                ssize_t got = ::read(retry_fd_, &expirations, sizeof expirations);
                (void)got;
                resume_accepting();
                any = true;  // the timer is spent: the next round sees the socket or nothing
            } else if (tag != kEventTag) {
                if (links_.find(tag) == links_.end()) continue;
                any = true;
                const size_t had = queue_.size();
                read_link(tag);
                if (queue_.size() > had) hot_ = tag;
            }
        }
        if (!any || queue_.size() > before) return;  // only the queue signal is up, or messages wait
    }
}

void Channel::decline_owed() {
    // Only an initiate handed out by next() can be owed an answer: while none was handed
    // out since the links were last looked at, they need no look.
    if (!handed_initiate_) return;
    std::vector<PeerId> owed;
    for (auto &kv : links_)
        if (kv.second.owes_answer && kv.second.conv) owed.push_back(kv.second.conv);
    for (PeerId p : owed) post_terminate(p);
    handed_initiate_ = false;
}

bool Channel::next(Message &out) {
    decline_owed();
    if (queue_.empty()) {
        // The owner drains until a false answer.  When the messages of the last look are
        // all handed out, that answer needs no look of its own: whatever came meanwhile
        // keeps the descriptor readable, so the owner's poll returns at once and its next
        // call looks.  A drain then costs one look instead of two.
        const bool drained = looked_;
        looked_ = false;
        if (!drained) pump();
        if (queue_.empty()) {
            // The loop pass ends: the answers held back go now, after whatever the owner
            // sent in reply, which they would only have delayed.
            flush_held();
            settle();
            return false;  // a link lost by the flush raised the signal for its terminate
        }
        looked_ = true;
    }
    out = std::move(queue_.front());
    queue_.pop_front();
    if (out.kind == kInitiate) {
        if (Link *l = link_of(out.peer, nullptr)) {
            l->owes_answer = true;
            handed_initiate_ = true;
        }
    }
    // The owner drains until a false answer: while messages remain it is awake and the
    // signal need not go up; it comes down once the queue is empty.
    if (queue_.empty()) settle();
    return true;
}

std::vector<Answer> Channel::initiate(const std::string &app, const std::string &topic, int wait_ms) {
    std::vector<Answer> answers;
    if (!open_dir(nullptr)) return answers;
    std::vector<std::string> names;
    if (!topic.empty()) {
        names.push_back(socket_name(app, topic));
    } else {
        std::string prefix = socket_name(app, std::string());
        int fd = ::openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR *d = fd >= 0 ? ::fdopendir(fd) : nullptr) {
            while (struct dirent *e = ::readdir(d))
                if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
            ::closedir(d);
        } else if (fd >= 0) {
            ::close(fd);
        }
        std::sort(names.begin(), names.end());
    }
    std::vector<uint8_t> body;
    put_name(body, app);
    put_name(body, topic);

    struct Pending {
        int fd;
        pid_t pid;
        std::string name;
        bool pipelined;  // dialled through pipe_name()
        bool offered;    // this channel's name was offered ahead of the initiate
        std::vector<uint8_t> in;
    };
    // Servers that wait for answers held back here must not wait through our wait.
    flush_held();
    std::vector<Pending> pending;
    for (const std::string &name : names) {
        if (name == name_ && listen_fd_ >= 0) continue;  // a program never converses with itself
        // A quiet connection to this server may hold the end of the last conversation,
        // which frees it for this one.
        read_quiet(&name);
        if (!topic.empty()) await_answers(name);
        // A kept link to the server whose standing answer covers this initiate takes it
        // at once; the initiate goes out with the conversation's first frame.
        const uint64_t resting = resting_link(name, app, topic);
        if (resting) {
            Link &l = links_[resting];
            char byte;
            ssize_t peek = ::recv(l.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (peek < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                open_conv(resting, l);
                l.unsent_initiate = true;
                l.ask_app = app;
                l.ask_topic = topic;
                answers.push_back(Answer{l.conv, l.answer_app, l.answer_topic});
                continue;
            }
            lose_link(resting, false);  // the server went away (or spoke out of turn)
        }
        pid_t pid = 0;
        // A server that takes events one behind the other serves a second name, which
        // only a named initiate dials (pw_channel_pipeline.cpp).
        int fd = topic.empty() ? -1 : connect_same_user(reach(pipe_name(app, topic)), &pid);
        const bool pipelined = fd >= 0;
        if (fd < 0) fd = connect_same_user(reach(name), &pid);
        if (fd < 0 && errno == ENOENT && folder_gone()) {
            // The folder was removed since it was checked: the one there now is checked
            // and held instead.
            ::close(dir_fd_);
            dir_fd_ = -1;
            if (!open_dir(nullptr)) break;
            fd = connect_same_user(reach(name), &pid);
        }
        if (fd < 0) continue;
        uint8_t head[kHead];
        put_head(head, kInitiate, body.size());
        const std::vector<uint8_t> offered = pipelined ? offer() : std::vector<uint8_t>();
        struct iovec parts[3] = {{const_cast<uint8_t *>(offered.data()), offered.size()}, {head, kHead},
                                 {body.data(), body.size()}};
        if (!write_all(fd, offered.empty() ? parts + 1 : parts, offered.empty() ? 2 : 3)) {
            ::close(fd);
            continue;
        }
        pending.push_back(Pending{fd, pid, name, pipelined, !offered.empty(), {}});
    }

    // The queue signal would keep the channel's descriptor readable all through the wait
    // and turn the poll below into a spin: it is taken down now and raised again after.
    const bool held = hold_signal_;
    hold_signal_ = true;
    settle();
    int64_t deadline = now_ms() + wait_ms;
    while (!pending.empty()) {
        int64_t left = deadline - now_ms();
        if (left <= 0) break;
        std::vector<struct pollfd> fds;
        for (auto &p : pending) fds.push_back({p.fd, POLLIN, 0});
        if (epoll_fd_ >= 0) fds.push_back({epoll_fd_, POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), int(left));
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (epoll_fd_ >= 0 && fds.back().revents) {
            // Servers that initiate towards us meanwhile are answered now, so that two
            // programs asking each other at once do not both wait for the other.
            pump();
            answer_waiting();
        }
        for (size_t i = 0; i < pending.size();) {
            if (!fds[i].revents) {
                ++i;
                continue;
            }
            Pending &p = pending[i];
            bool open = read_some(p.fd, p.in);
            bool whole = false, taken = false;
            if (p.in.size() >= kHead) {
                const uint32_t len = get32(p.in.data());
                const uint16_t wire_kind = get16(p.in.data() + 4);
                whole = len <= kMaxBody && p.in.size() - kHead >= len;
                Message m;
                if (whole && wire_kind == kAck &&
                    decode(kAck, p.in.data() + kHead, len, &m)) {
                    uint64_t id = add_link(p.fd, p.pid, true);
                    if (id) {
                        Link &l = links_[id];
                        l.name = p.name;
                        l.pipelined = p.pipelined;
                        if (m.status & kStandsStatus) {
                            l.kept = true;
                            l.answer_app = m.app;
                            l.answer_topic = m.topic;
                        }
                        open_conv(id, l);
                        answers.push_back(Answer{l.conv, m.app, m.topic});
                        if (p.offered && l.kept) add_twin(id, l, false, app_, topic_);
                        // What came behind the answer (the server's events over the
                        // connection, when it took the offer) waits in the socket, which
                        // wakes the owner: the read stopped at the answer's end.
                        assert(p.in.size() == kHead + len);
                    }
                    taken = true;
                } else if (len > kMaxBody) {
                    whole = true;
                }
            }
            if (!whole && open) {
                ++i;
                continue;
            }
            if (!taken) ::close(p.fd);  // declined, gone, or not speaking our frames
            pending.erase(pending.begin() + long(i));
            fds.erase(fds.begin() + long(i));
        }
    }
    for (auto &p : pending) ::close(p.fd);
    hold_signal_ = held;
    settle();
    return answers;
}

std::vector<uint8_t> Channel::offer() const {
    std::vector<uint8_t> frame;
    // Only a name whose standing answer lets the server's events in without asking.
    if (!reverse_ || listen_fd_ < 0 || !stands(app_, topic_)) return frame;
    frame.resize(kHead);
    put16(frame, kStandsStatus);
    put_name(frame, app_);
    put_name(frame, topic_);
    put_head(frame.data(), uint16_t(kAck | kReverseBit), frame.size() - kHead);
    return frame;
}

bool Channel::answer_initiate(PeerId peer, const std::string &app, const std::string &topic) {
    uint64_t id = 0;
    Link *l = link_of(peer, &id);
    if (!l) return false;
    uint16_t status = 0;
    if (!send_names(*l, kAck, &status, app, topic)) return lost(id);
    l->owes_answer = false;
    return true;
}

bool Channel::post_poke(PeerId peer, const void *block, size_t size) {
    uint64_t id = 0;
    Link *l = link_of(peer, &id);
    if (!l || (size && !block) || !sendable(*l, peer)) return false;
    if (in_turn(*l)) {
        std::vector<uint8_t> frame;
        append_frame(frame, wire(*l, kPoke), block, size);
        return answer_turn(id, *l, peer, frame.data(), frame.size(), false, false);
    }
    watch(id, *l);
    return send_on(*l, kPoke, block, size) || lost(id);
}

bool Channel::post_ack(PeerId peer, uint16_t status) {
    uint64_t id = 0;
    Link *l = link_of(peer, &id);
    if (!l || !sendable(*l, peer)) return false;
    if (in_turn(*l)) {
        uint8_t frames[kAnswerRoom];
        return answer_turn(id, *l, peer, frames, ack_frames(frames, *l, status, false), false, false);
    }
    watch(id, *l);
    return send_names(*l, kAck, &status, std::string(), std::string()) || lost(id);
}

bool Channel::lost(uint64_t id) {
    // A frame that did not go out whole leaves nothing after it that the peer could read
    // as a frame: the connection ends, and with it the conversation.
    lose_link(id, true);
    settle();
    return false;
}

bool Channel::post_terminate(PeerId peer) {
    uint64_t id = 0;
    Link *l = link_of(peer, &id);
    if (!l) return false;
    if (l->unsent_initiate) {
        // The server never heard of this conversation: the link simply rests again.
        end_conv(*l);
        return true;
    }
    // A pipelined initiator's conversation whose poke went out is ended by its server,
    // which answers them in order: a terminate of ours would land in a later one.
    if (l->dialled && l->pipelined && l->kept && (peer != l->conv || l->awaits_answer)) return true;
    if (in_turn(*l)) return end_turn(id, *l, peer);
    return ended(id, *l, send_on(*l, kTerminate, static_cast<const void *>(nullptr), 0));
}

bool Channel::post_ack_and_terminate(PeerId peer, uint16_t status) {
    uint64_t id = 0;
    Link *l = link_of(peer, &id);
    if (!l || !sendable(*l, peer)) return false;
    // A positive answer over a pipelined link waits for the end of the owner's loop pass.
    if (in_turn(*l)) {
        uint8_t frames[kAnswerRoom];
        const size_t size = ack_frames(frames, *l, status, true);
        return answer_turn(id, *l, peer, frames, size, true, (status & kAckPositive) != 0);
    }
    // The acknowledgement is built where it is sent from: its status and two empty names.
    const uint8_t body[3 * sizeof(uint16_t)] = {uint8_t(status), uint8_t(status >> 8), 0, 0, 0, 0};
    return ended(id, *l, send_on(*l, kAck, body, sizeof body, true));
}

bool Channel::ended(uint64_t id, Link &link, bool ok) {
    if (ok && link.kept && !link.owes_answer) {
        end_conv(link);
        if (link.dialled)
            link.closing = true;  // until the server's terminate comes
        else
            rest(id, link);
        return true;
    }
    lose_link(id, false);
    return ok;
}

void Channel::append_frame(std::vector<uint8_t> &out, uint16_t kind, const void *body, size_t size) {
    const size_t at = out.size();
    out.resize(at + kHead);
    put_head(out.data() + at, kind, size);
    if (size) out.insert(out.end(), static_cast<const uint8_t *>(body), static_cast<const uint8_t *>(body) + size);
}

size_t Channel::ack_frames(uint8_t *out, const Link &link, uint16_t status, bool then_terminate) {
    // The body: the status and two empty names (a uint16 length each).
    constexpr size_t kBody = 3 * sizeof(uint16_t);
    static_assert(2 * kHead + kBody == kAnswerRoom, "an answer's room holds an acknowledgement and a terminate");
    put_head(out, wire(link, kAck), kBody);
    out[kHead] = uint8_t(status);
    out[kHead + 1] = uint8_t(status >> 8);
    std::memset(out + kHead + 2, 0, kBody - 2);
    if (!then_terminate) return kHead + kBody;
    put_head(out + kHead + kBody, wire(link, kTerminate), 0);
    return kAnswerRoom;
}

bool Channel::end_turn(uint64_t id, Link &link, PeerId conv) {
    uint8_t head[kHead];
    put_head(head, wire(link, kTerminate), 0);
    return answer_turn(id, link, conv, head, kHead, true, false);
}

bool Channel::write_bytes(int fd, std::vector<uint8_t> &bytes) {
    struct iovec part = {bytes.data(), bytes.size()};
    return write_all(fd, &part, bytes.empty() ? 0 : 1);
}

pid_t Channel::peer_pid(PeerId peer) const {
    if (const uint64_t *c = convs_.find(peer)) {
        auto it = links_.find(*c);
        if (it != links_.end()) return it->second.pid;
    }
    for (const auto &e : ended_)
        if (e.first == peer) return e.second;
    return 0;
}

}  // namespace chan
}  // namespace pw
