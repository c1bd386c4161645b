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
 * At most kMaxConversations are open at once, and a channel that runs out of
 * descriptors stops watching its listening socket for a moment instead of waking
 * for a connection it cannot take.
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
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pw {
namespace chan {

namespace {

constexpr size_t kHead = 6;
constexpr uint64_t kListenTag = ~uint64_t(0);
constexpr uint64_t kEventTag = ~uint64_t(0) - 1;
constexpr uint64_t kRetryTag = ~uint64_t(0) - 2;
// Conversations open at once; more wait in the listening queue until one ends.
constexpr size_t kMaxConversations = 128;
// How long a channel that ran out of descriptors waits before it accepts again.
constexpr long kRetryAcceptMs = 100;
constexpr int kWriteWaitMs = 5000;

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
    out->assign(reinterpret_cast<const char *>(body + *pos), n);
    *pos += n;
    return true;
}

// Turns one frame into a message; false when the body disagrees with its lengths.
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
    case kPoke:
        m->data.assign(body, body + size);
        return true;
    case kTerminate:
        return size == 0;
    default:
        return false;
    }
}

enum class Take { None, Frame, Broken };

// Takes the first whole frame off the front of in.
Take take_frame(std::vector<uint8_t> &in, Message *m, bool *valid) {
    if (in.size() < kHead) return Take::None;
    uint32_t len = get32(in.data());
    if (len > kMaxBody) return Take::Broken;
    if (in.size() - kHead < len) return Take::None;
    *m = Message();
    if (in.size() - kHead == len && get16(in.data() + 4) == kPoke) {
        // A poke that fills the buffer (a large one always does) becomes the message's data
        // where it lies, instead of a copy in fresh memory.
        in.erase(in.begin(), in.begin() + long(kHead));
        m->kind = kPoke;
        m->data.swap(in);
        in.clear();
        *valid = true;
        return Take::Frame;
    }
    *valid = decode(get16(in.data() + 4), in.data() + kHead, len, m);
    in.erase(in.begin(), in.begin() + long(kHead + len));
    return Take::Frame;
}

// The most room a channel keeps for its next large frame.
constexpr size_t kKeptRoom = 4u << 20;

// Reads what waits without blocking; false on end of stream or a hard error.  A large
// frame is read into spare's room when it is big enough (its pages are already there).
bool read_available(int fd, std::vector<uint8_t> &in, std::vector<uint8_t> *spare = nullptr) {
    uint8_t buf[65536];
    for (;;) {
        // A large frame whose head has come gets room for all of it at once, instead of the
        // buffer doubling (and moving) several times while it arrives.
        if (in.size() >= kHead) {
            size_t frame = kHead + size_t(get32(in.data()));
            if (frame > in.capacity() && frame <= kMaxBody + kHead) {
                if (spare && spare->capacity() >= frame) {
                    spare->assign(in.begin(), in.end());
                    in.swap(*spare);
                    std::vector<uint8_t>().swap(*spare);
                } else {
                    in.reserve(frame);
                }
            }
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            in.insert(in.end(), buf, buf + n);
            if (in.size() > kMaxBody + kHead + sizeof buf) return true;  // let the caller judge the frame
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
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
    if (!pw::private_dir(dir)) {
        const int saved = errno;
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

bool Channel::listen(const std::string &app, const std::string &topic, std::string *error) {
    if (listen_fd_ >= 0) {
        set_error(error, "the channel already serves a name");
        return false;
    }
    std::string dir = runtime_dir(error);
    if (dir.empty()) return false;
    std::string path = dir + "/" + socket_name(app, topic);
    struct sockaddr_un addr;
    if (!fill_address(path, &addr)) {
        set_error(error, path + ": name too long for a socket");
        return false;
    }
    // The socket is bound and listening under a private name first and only then linked
    // under its real name, so a sender never finds the name before connections are taken.
    static unsigned serial = 0;
    std::string temp = dir + "/.bind-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    struct sockaddr_un temp_addr;
    if (!fill_address(temp, &temp_addr)) {
        set_error(error, temp + ": name too long for a socket");
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_error(error, std::string("socket: ") + std::strerror(errno));
        return false;
    }
    ::unlink(temp.c_str());
    if (::bind(fd, reinterpret_cast<struct sockaddr *>(&temp_addr), sizeof temp_addr) != 0 || ::listen(fd, 64) != 0) {
        set_error(error, temp + ": " + std::strerror(errno));
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    // link() refuses a name that exists, so two servers starting at once cannot both
    // take it; a leftover of a server that is gone is replaced, a live server keeps it.
    int rc = ::link(temp.c_str(), path.c_str());
    if (rc != 0 && errno == EEXIST) {
        int probe = connect_same_user(path, nullptr);
        if (probe >= 0) {
            ::close(probe);
            ::close(fd);
            ::unlink(temp.c_str());
            set_error(error, path + ": the name is in use");
            return false;
        }
        ::unlink(path.c_str());
        rc = ::link(temp.c_str(), path.c_str());
    }
    int saved = errno;
    ::unlink(temp.c_str());
    if (rc != 0) {
        set_error(error, path + ": " + std::strerror(saved));
        ::close(fd);
        return false;
    }
    if (epoll_fd_ < 0) {
        epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
        event_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        struct epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.u64 = kEventTag;
        if (epoll_fd_ < 0 || event_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event_fd_, &ev) != 0) {
            set_error(error, std::string("epoll: ") + std::strerror(errno));
            ::close(fd);
            ::unlink(path.c_str());
            close();
            return false;
        }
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
            ::unlink(path.c_str());
            return false;
        }
    }
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        set_error(error, std::string("epoll: ") + std::strerror(errno));
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    listen_fd_ = fd;
    accepting_ = true;
    path_ = path;
    return true;
}

void Channel::close() {
    while (!conns_.empty()) drop_conn(conns_.begin()->first);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(path_.c_str());
        path_.clear();
    }
    if (event_fd_ >= 0) ::close(event_fd_);
    if (retry_fd_ >= 0) ::close(retry_fd_);
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    event_fd_ = retry_fd_ = epoll_fd_ = -1;
    accepting_ = true;
    queue_.clear();
}

bool Channel::send_frame(int fd, uint32_t kind, const void *body, size_t size) {
    if (size > kMaxBody) return false;
    uint8_t head[kHead];
    for (int i = 0; i < 4; ++i) head[i] = uint8_t(uint32_t(size) >> (8 * i));
    head[4] = uint8_t(kind);
    head[5] = uint8_t(kind >> 8);
    // The head and the body go out together, neither copied into a frame first.
    struct iovec parts[2] = {{head, kHead}, {const_cast<void *>(body), size}};
    const size_t total = kHead + size;
    size_t done = 0;
    int64_t deadline = now_ms() + kWriteWaitMs;
    while (done < total) {
        struct iovec left[2];
        int count = 0;
        if (done < kHead) left[count++] = {head + done, kHead - done};
        size_t inBody = done > kHead ? done - kHead : 0;
        if (size > inBody) left[count++] = {static_cast<uint8_t *>(parts[1].iov_base) + inBody, size - inBody};
        struct msghdr msg = {};
        msg.msg_iov = left;
        msg.msg_iovlen = size_t(count);
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int64_t left = deadline - now_ms();
            struct pollfd p = {fd, POLLOUT, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

PeerId Channel::add_conn(int fd, pid_t pid) {
    if (epoll_fd_ < 0) {
        // A channel that only initiates still needs somewhere to hear its peers.
        epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
        event_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        struct epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.u64 = kEventTag;
        if (epoll_fd_ >= 0 && event_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event_fd_, &ev);
    }
    PeerId id = next_peer_++;
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (epoll_fd_ < 0 || ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return 0;
    }
    Conn c;
    c.fd = fd;
    c.pid = pid;
    conns_.emplace(id, std::move(c));
    return id;
}

void Channel::drop_conn(PeerId peer) {
    auto it = conns_.find(peer);
    if (it == conns_.end()) return;
    if (epoll_fd_ >= 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    ended_[peer] = it->second.pid;
    if (ended_.size() > 256) ended_.erase(ended_.begin());
    conns_.erase(it);
    resume_accepting();  // a descriptor and a place are free again
}

void Channel::queue(Message &&m) {
    queue_.push_back(std::move(m));
    signal();
}

void Channel::signal() {
    if (event_fd_ < 0 || hold_signal_) return;
    uint64_t one = 1;
    ssize_t n = ::write(event_fd_, &one, sizeof one);
    (void)n;
}

size_t Channel::accept_all() {
    size_t taken = 0;
    while (conns_.size() < kMaxConversations) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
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
        add_conn(fd, pid);
    }
    pause_accepting(false);  // full: the next one waits until a conversation ends
    return taken;
}

void Channel::pause_accepting(bool retry_later) {
    if (epoll_fd_ < 0 || listen_fd_ < 0) return;
    if (accepting_) {
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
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
    if (accepting_ || epoll_fd_ < 0 || listen_fd_ < 0 || conns_.size() >= kMaxConversations) return;
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev) == 0) accepting_ = true;
}

void Channel::recycle(std::vector<uint8_t> &&room) {
    if (room.capacity() > spare_.capacity() && room.capacity() <= kKeptRoom) {
        room.clear();
        spare_.swap(room);
    }
}

bool Channel::read_conn(PeerId peer, Conn &conn) {
    bool open = read_available(conn.fd, conn.in, &spare_);
    for (;;) {
        Message m;
        bool valid = false;
        Take t = take_frame(conn.in, &m, &valid);
        if (t == Take::Broken) {
            open = false;
            break;
        }
        if (t == Take::None) break;
        if (!valid) continue;
        m.peer = peer;
        if (m.kind == kTerminate) {
            queue(std::move(m));
            return false;
        }
        queue(std::move(m));
    }
    if (!open) {
        Message m;
        m.kind = kTerminate;
        m.peer = peer;
        queue(std::move(m));
    }
    return open;
}

void Channel::pump() {
    if (epoll_fd_ < 0) return;
    struct epoll_event events[32];
    for (;;) {
        int n = ::epoll_wait(epoll_fd_, events, 32, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bool any = false;
        for (int i = 0; i < n; ++i) {
            uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                // Progress only when a connection was taken: a listening socket that
                // cannot be served must not keep this loop turning.
                if (accept_all() > 0) any = true;
            } else if (tag == kRetryTag) {
                uint64_t expirations;
                ssize_t got = ::read(retry_fd_, &expirations, sizeof expirations);
                (void)got;
                resume_accepting();
                any = true;  // the timer is spent: the next round sees the socket or nothing
            } else if (tag != kEventTag) {
                auto it = conns_.find(PeerId(tag));
                if (it == conns_.end()) continue;
                any = true;
                if (!read_conn(it->first, it->second)) drop_conn(PeerId(tag));
            }
        }
        if (!any) return;  // only the queue signal is up
    }
}

void Channel::decline_owed() {
    std::vector<PeerId> owed;
    for (auto &kv : conns_)
        if (kv.second.owes_answer) owed.push_back(kv.first);
    for (PeerId p : owed) post_terminate(p);
}

bool Channel::next(Message &out) {
    decline_owed();
    if (queue_.empty()) pump();
    if (queue_.empty()) {
        uint64_t value;
        if (event_fd_ >= 0) {
            ssize_t n = ::read(event_fd_, &value, sizeof value);
            (void)n;
        }
        return false;
    }
    out = std::move(queue_.front());
    queue_.pop_front();
    if (out.kind == kInitiate) {
        auto it = conns_.find(out.peer);
        if (it != conns_.end()) it->second.owes_answer = true;
    }
    return true;
}

std::vector<Answer> Channel::initiate(const std::string &app, const std::string &topic, int wait_ms) {
    std::vector<Answer> answers;
    std::string dir = runtime_dir();
    if (dir.empty()) return answers;
    std::string own = path_.empty() ? std::string() : path_.substr(path_.rfind('/') + 1);
    std::vector<std::string> names;
    if (!topic.empty()) {
        names.push_back(socket_name(app, topic));
    } else {
        std::string prefix = socket_name(app, std::string());
        if (DIR *d = ::opendir(dir.c_str())) {
            while (struct dirent *e = ::readdir(d))
                if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
    }
    std::vector<uint8_t> body;
    put_name(body, app);
    put_name(body, topic);

    struct Pending {
        int fd;
        pid_t pid;
        std::vector<uint8_t> in;
    };
    std::vector<Pending> pending;
    for (const std::string &name : names) {
        if (name == own) continue;  // a program never converses with itself
        pid_t pid = 0;
        int fd = connect_same_user(dir + "/" + name, &pid);
        if (fd < 0) continue;
        if (!send_frame(fd, kInitiate, body)) {
            ::close(fd);
            continue;
        }
        pending.push_back(Pending{fd, pid, {}});
    }

    // The queue signal would keep the channel's descriptor readable all through the wait
    // and turn the poll below into a spin: it is taken down now and raised again after.
    const bool held = hold_signal_;
    hold_signal_ = true;
    if (event_fd_ >= 0) {
        uint64_t value;
        ssize_t drained = ::read(event_fd_, &value, sizeof value);
        (void)drained;
    }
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
            if (initiate_handler_) {
                std::deque<Message> rest;
                while (!queue_.empty()) {
                    Message m = std::move(queue_.front());
                    queue_.pop_front();
                    if (m.kind != kInitiate) {
                        rest.push_back(std::move(m));
                        continue;
                    }
                    auto it = conns_.find(m.peer);
                    if (it == conns_.end()) continue;
                    it->second.owes_answer = true;
                    initiate_handler_(m);
                    it = conns_.find(m.peer);
                    if (it != conns_.end() && it->second.owes_answer) post_terminate(m.peer);
                }
                queue_.swap(rest);
            }
        }
        for (size_t i = 0; i < pending.size();) {
            if (!fds[i].revents) {
                ++i;
                continue;
            }
            Pending &p = pending[i];
            bool open = read_available(p.fd, p.in);
            Message m;
            bool valid = false;
            Take t = take_frame(p.in, &m, &valid);
            if (t == Take::None && open) {
                ++i;
                continue;
            }
            if (t == Take::Frame && valid && m.kind == kAck) {
                PeerId id = add_conn(p.fd, p.pid);
                if (id) {
                    conns_[id].in = std::move(p.in);
                    answers.push_back(Answer{id, m.app, m.topic});
                }
            } else {
                ::close(p.fd);  // declined, gone, or not speaking our frames
            }
            pending.erase(pending.begin() + long(i));
            fds.erase(fds.begin() + long(i));
        }
    }
    for (auto &p : pending) ::close(p.fd);
    hold_signal_ = held;
    if (!queue_.empty()) signal();
    return answers;
}

bool Channel::answer_initiate(PeerId peer, const std::string &app, const std::string &topic) {
    auto it = conns_.find(peer);
    if (it == conns_.end()) return false;
    std::vector<uint8_t> body;
    put16(body, 0);
    put_name(body, app);
    put_name(body, topic);
    if (!send_frame(it->second.fd, kAck, body)) return false;
    it->second.owes_answer = false;
    return true;
}

bool Channel::post_poke(PeerId peer, const void *block, size_t size) {
    auto it = conns_.find(peer);
    if (it == conns_.end() || (size && !block)) return false;
    return send_frame(it->second.fd, kPoke, block, size);
}

bool Channel::post_ack(PeerId peer, uint16_t status) {
    auto it = conns_.find(peer);
    if (it == conns_.end()) return false;
    std::vector<uint8_t> body;
    put16(body, status);
    put_name(body, std::string());
    put_name(body, std::string());
    return send_frame(it->second.fd, kAck, body);
}

bool Channel::post_terminate(PeerId peer) {
    auto it = conns_.find(peer);
    if (it == conns_.end()) return false;
    bool ok = send_frame(it->second.fd, kTerminate, std::vector<uint8_t>());
    drop_conn(peer);
    return ok;
}

pid_t Channel::peer_pid(PeerId peer) const {
    auto it = conns_.find(peer);
    if (it != conns_.end()) return it->second.pid;
    auto ended = ended_.find(peer);
    return ended == ended_.end() ? 0 : ended->second;
}

}  // namespace chan
}  // namespace pw
