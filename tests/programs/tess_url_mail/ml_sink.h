// A scripted SMTP server of the tests on 127.0.0.1: it greets, answers every command
// by its script (a multi-line answer to HELO, as real servers give), takes the
// message up to the end mark, and records each connection's dialogue and the raw
// bytes of its DATA phase.
#ifndef ML_SINK_H
#define ML_SINK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "su_loopback.h"

namespace mltest {

struct Transaction {
    std::vector<std::string> commands;  // as received, without CR LF
    std::string data;                   // the raw bytes after 354, up to and with the end mark
};

class SmtpSink {
public:
    // Replies to RCPT TO for particular recipients ("550 5.1.1 ..."); others get 250.
    std::map<std::string, std::string> rcptReplies;
    // Accepts and then says nothing (a server that hangs).
    bool silent = false;
    // Answers HELO with a multi-line reply that never ends (until the client goes).
    bool endlessReply = false;
    // Takes the message and then closes without a word.
    bool dropAfterData = false;

    SmtpSink() {
        fd_ = sutest::listen_loopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~SmtpSink() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<Transaction> transactions() {
        std::lock_guard<std::mutex> hold(lock_);
        return done_;
    }
    // Waits until count transactions have ended (a client that leaves without QUIT ends
    // its transaction when the sink sees it go, which may be after the client's request
    // has come back); false if they did not within a generous while.
    bool wait_transactions(size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        return ended_.wait_for(hold, std::chrono::seconds(30), [&] { return done_.size() >= count; });
    }
    size_t connections() const { return connections_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++connections_;
            serve(c);  // one at a time, as the client sends them
            ::close(c);
        }
    }
    // False when the client went.
    bool put(int c, const std::string &text) {
        for (size_t done = 0; done < text.size();) {
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) {
                if (stop_) return false;
                continue;
            }
            ssize_t n = ::send(c, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // The next line (without CR LF); false when the client went.
    bool line(int c, std::string *out) {
        for (;;) {
            size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                *out = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            if (!fill(c)) return false;
        }
    }
    bool fill(int c) {
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char b[65536];
            ssize_t n = ::recv(c, b, sizeof b, 0);
            if (n <= 0) return false;
            buffer_.append(b, size_t(n));
            return true;
        }
        return false;
    }
    void serve(int c) {
        buffer_.clear();
        Transaction t;
        if (silent) {
            std::string ignored;
            while (line(c, &ignored)) {
            }
            return;
        }
        put(c, "220 sink.test ESMTP ready\r\n");
        std::string command;
        while (line(c, &command)) {
            t.commands.push_back(command);
            if (command.rfind("HELO ", 0) == 0 && endlessReply) {
                std::string lines;
                for (int i = 0; i < 1000; ++i) lines += "250-and more, and more, and more\r\n";
                put(c, "250-sink.test greets you at length\r\n");
                while (!stop_ && put(c, lines)) {
                }
                return record(t);
            } else if (command.rfind("HELO ", 0) == 0) {
                put(c, "250-sink.test greets you\r\n250-SIZE 1000000\r\n250 HELP\r\n");
            } else if (command.rfind("MAIL FROM:", 0) == 0) {
                put(c, "250 2.1.0 Ok\r\n");
            } else if (command.rfind("RCPT TO:<", 0) == 0) {
                std::string who = command.substr(9, command.size() - 10);
                auto scripted = rcptReplies.find(who);
                put(c, (scripted != rcptReplies.end() ? scripted->second : std::string("250 2.1.5 Ok")) + "\r\n");
            } else if (command == "DATA") {
                put(c, "354 End data with <CR><LF>.<CR><LF>\r\n");
                size_t end;
                while ((end = buffer_.find("\r\n.\r\n")) == std::string::npos && buffer_ != ".\r\n")
                    if (!fill(c)) return record(t);
                t.data = buffer_.substr(0, end + 5);
                buffer_.erase(0, end + 5);
                if (dropAfterData) return record(t);
                put(c, "250 2.0.0 Ok: queued as 1\r\n");
            } else if (command == "QUIT") {
                // Kept before the answer: a client that has read it finds the transaction.
                record(t);
                put(c, "221 2.0.0 Bye\r\n");
                return;
            } else {
                put(c, "502 5.5.2 Error: command not recognized\r\n");
            }
        }
        record(t);
    }
    void record(const Transaction &t) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_.push_back(t);
        }
        ended_.notify_all();
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> connections_{0};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable ended_;
    std::vector<Transaction> done_;
    std::string buffer_;
};

}  // namespace mltest

#endif
