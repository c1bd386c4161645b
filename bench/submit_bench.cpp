// A 5 MB form posted over loopback through tess_url's network layer (stepped as the
// program steps it: wait on its sockets, then one bounded step) against libcurl's
// curl_easy_perform of the same POST.  The server is the submission tests' loopback
// server, answering a small form.
#include <curl/curl.h>
#include <poll.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pw_net.h"
#include "pws_bench.h"
#include "su_loopback.h"

using pwsbench::Measure;

namespace {

// 5,242,880 bytes. It is both the length of the file written and the body length announced to
// libcurl, so the two must stay equal.
constexpr size_t kFormSize = 5u << 20;

struct Setup {
    sutest::Loopback server;
    std::string form, answer;
    Setup() {
        server.answer.body = "<XFDL>thank you</XFDL>";
        form = pwsbench::scratch_dir() + "/form.xfdl";
        answer = pwsbench::scratch_dir() + "/answer.frm";
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before a post reads it.
        std::ofstream(form, std::ios::binary) << std::string(kFormSize, 'x');
    }
};

// Made on first use and shared by both benchmarks and by the Waiter, so the server starts once.
Setup &setup() {
    static Setup s;
    return s;
}

// Receives the engine's callbacks for one request. It offers no credentials, names the answer file
// and ends the stepping loop through done; success is judged separately from the request's status.
class Waiter : public pw::net::Observer {
public:
    bool done = false;
    void progress(pw::net::Request &, int32_t) override {}
    bool credentials(pw::net::Request &, const std::string &, bool, std::string *, std::string *) override {
        return false;
    }
    std::string answer_file(pw::net::Request &, const std::string &) override { return setup().answer; }
    void finished(pw::net::Request &) override { done = true; }
};

// Returns 0 at the end of the file, which tells libcurl that the body is finished.
size_t read_file(char *buffer, size_t size, size_t count, void *data) {
    return std::fread(buffer, size, count, static_cast<FILE *>(data));
}
// libcurl expects a byte count; fwrite counts items, which is the same because libcurl passes a
// size of 1.
size_t write_file(char *buffer, size_t size, size_t count, void *data) {
    return std::fwrite(buffer, size, count, static_cast<FILE *>(data));
}

const bool registered = [] {
    auto r = pwsbench::pair(
        "submit_post_5MB", Measure::Time, 1.2,
        [](benchmark::State &state) {
            Setup &s = setup();
            // One engine serves every pass of a run, while the peer makes a new curl handle each
            // time.
            pw::net::Engine engine;
            if (!engine.start("PWS_Viewer", "4.1")) state.SkipWithError("the engine did not start");
            for (auto _ : state) {
                Waiter waiter;
                pw::net::Request *request = nullptr;
                // A post that is refused leaves a null request, which skips the loop and is
                // reported by the check after it.
                if (!engine.post({s.server.url("/submit"), s.form, "application/x-xfdl"}, &waiter, &request))
                    request = nullptr;
                while (request && !waiter.done) {
                    struct pollfd fds[16];
                    int timeout = -1;
                    int n = engine.wait_sources(fds, 16, &timeout);
                    // Polls only when the step returns false; otherwise the loop goes straight
                    // round. A negative timeout becomes 50 ms, so done is looked at again even if
                    // no socket wakes the poll.
                    if (!engine.step()) ::poll(fds, nfds_t(n), timeout < 0 ? 50 : timeout);
                }
                if (!request || request->status() != pw::net::kSucceeded) state.SkipWithError("the post failed");
                // Deleted before the waiter goes out of scope, so the request never outlives its
                // observer.
                delete request;
            }
        },
        [](benchmark::State &state) {
            Setup &s = setup();
            for (auto _ : state) {
                CURL *e = curl_easy_init();
                FILE *in = std::fopen(s.form.c_str(), "rb");
                FILE *out = std::fopen(s.answer.c_str(), "wb");
                curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/x-xfdl");
                // A name with nothing after the colon makes libcurl leave the header out, so no
                // 100-continue exchange can delay the body.
                headers = curl_slist_append(headers, "Expect:");
                std::string url = s.server.url("/submit");
                curl_easy_setopt(e, CURLOPT_URL, url.c_str());
                curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                // The body comes through the read callback, so libcurl cannot know its length
                // unless told. HTTP/1.0 has no chunked bodies to fall back on.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(kFormSize));
                curl_easy_setopt(e, CURLOPT_READFUNCTION, read_file);
                curl_easy_setopt(e, CURLOPT_READDATA, in);
                curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_file);
                curl_easy_setopt(e, CURLOPT_WRITEDATA, out);
                curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
                curl_easy_setopt(e, CURLOPT_USERAGENT, "PWS_Viewer/4.1");
                if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("the post failed");
                // libcurl does not copy this list, so it must stay until the transfer is over.
                curl_slist_free_all(headers);
                std::fclose(in);
                std::fclose(out);
                curl_easy_cleanup(e);
            }
        });
    r.ours->Unit(benchmark::kMillisecond);
    r.peer->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
