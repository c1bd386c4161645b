// A small HTTP server of the tests on 127.0.0.1: it records every request as it
// arrived (raw bytes) and answers each by the script of the test (an answer, a 401
// with a Basic challenge until the right credentials come, a stall that never
// reads or answers, a slow reader).
#ifndef SU_LOOPBACK_H
#define SU_LOOPBACK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sutest {

// A listening socket on 127.0.0.1 at a free port (*port), or -1.
inline int listen_loopback(int *port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

struct Answer {
    int status = 200;
    std::string reason = "OK";
    std::string type = "application/x-xfdl";
    std::string body;
    std::string extraHeaders;  // each ending in CRLF
};

class Loopback {
public:
    enum Mode { kAnswer, kStall, kSlowRead, kBasic };
    Mode mode = kAnswer;
    Answer answer;
    std::string expectedAuthorization;  // kBasic: the header value that lets a request in
    // kAnswer: when set, the answer to each request (its raw bytes) in place of answer;
    // called on the server's threads.
    std::function<Answer(const std::string &raw)> respond;
    size_t slowChunk = 65536;           // kSlowRead: bytes per read
    int slowPauseMs = 10;
    // kSlowRead: once part of a body is in, nothing more is read until release().
    bool holdBody = false;

    Loopback() {
        fd_ = listen_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~Loopback() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        for (std::thread &t : workers_)
            if (t.joinable()) t.join();
        ::close(fd_);
    }
    // Answers 401 with a Basic challenge until a request carries this Authorization.
    void let_in(const std::string &authorization) {
        mode = kBasic;
        expectedAuthorization = authorization;
    }
    int port() const { return port_; }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_.size();
    }
    // Bytes of the body received so far by the current request (kSlowRead).
    size_t received() const { return received_; }
    // Connections taken so far.
    size_t accepted() const { return accepted_; }
    // Lets a held body be read on.
    void release() {
        std::lock_guard<std::mutex> hold(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++accepted_;
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    // Reads until the headers and the whole body (by Content-Length) are in.
    bool read_request(int c, std::string *raw) {
        size_t need = std::string::npos;
        char buf[65536];
        while (!stop_) {
            if (need != std::string::npos && raw->size() >= need) return true;
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            size_t want = mode == kSlowRead ? slowChunk : sizeof buf;
            ssize_t n = ::recv(c, buf, std::min(want, sizeof buf), 0);
            if (n <= 0) return false;
            raw->append(buf, size_t(n));
            size_t end = raw->find("\r\n\r\n");
            if (end != std::string::npos) {
                received_ = raw->size() - end - 4;
                if (need == std::string::npos) {
                    std::string head = raw->substr(0, end);
                    size_t at = head.find("Content-Length: ");
                    size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
                    need = end + 4 + length;
                }
            }
            if (mode == kSlowRead && holdBody && received_ > 0) {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [this] { return released_ || stop_; });
            }
            if (mode == kSlowRead) std::this_thread::sleep_for(std::chrono::milliseconds(slowPauseMs));
        }
        return false;
    }
    void serve(int c) {
        if (mode == kStall) {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(c);
            return;
        }
        std::string raw;
        bool whole = read_request(c, &raw);
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(raw);
        }
        if (!whole) {
            ::close(c);
            return;
        }
        Answer a = mode == kAnswer && respond ? respond(raw) : answer;
        if (mode == kBasic && raw.find("Authorization: " + expectedAuthorization + "\r\n") == std::string::npos) {
            a.status = 401;
            a.reason = "Unauthorized";
            a.type = "text/html";
            a.body = "<html>no</html>";
            a.extraHeaders = "WWW-Authenticate: Basic realm=\"forms\"\r\n";
        }
        // An empty type sends no Content-Type at all.
        std::string out = "HTTP/1.0 " + std::to_string(a.status) + " " + a.reason + "\r\n" +
                          (a.type.empty() ? std::string() : "Content-Type: " + a.type + "\r\n") +
                          "Content-Length: " + std::to_string(a.body.size()) + "\r\n" + a.extraHeaders + "\r\n" +
                          a.body;
        for (size_t done = 0; done < out.size();) {
            ssize_t n = ::send(c, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> received_{0};
    std::atomic<size_t> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<std::string> requests_;
};

}  // namespace sutest

#endif
