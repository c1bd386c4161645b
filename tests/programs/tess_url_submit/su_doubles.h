// The scripted services the submission module's tests run it with: a password
// prompt that answers from a script, a browser that records what it is asked to
// show, a status view that keeps its state, and a text measure of fixed-width
// characters.
#ifndef SU_DOUBLES_H
#define SU_DOUBLES_H

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "submit/su_private.h"

namespace sutest {

struct PromptAnswer {
    bool ok = false;
    std::string user, password;
};

class ScriptedPrompt : public SUCredentialPrompt {
public:
    std::deque<PromptAnswer> answers;
    bool consent = true;
    std::vector<std::string> prompts;        // as shown
    std::vector<std::string> startUsers;     // the fields the dialog started with
    std::vector<std::string> startPasswords;
    std::vector<std::string> consentHosts;
    bool ask(const std::string &prompt, std::string *user, std::string *password) override {
        prompts.push_back(prompt);
        startUsers.push_back(*user);
        startPasswords.push_back(*password);
        if (answers.empty()) return false;
        PromptAnswer a = answers.front();
        answers.pop_front();
        if (a.ok) {
            *user = a.user;
            *password = a.password;
        }
        return a.ok;
    }
    bool consent_plain_text(const std::string &host) override {
        consentHosts.push_back(host);
        return consent;
    }
};

class RecordingBrowser : public SUBrowserBridge {
public:
    std::vector<std::string> shown;
    std::vector<std::string> told;
    int result = 0;
    std::string service() override { return "generic"; }
    int show(const std::string &url) override {
        shown.push_back(url);
        return result;
    }
    void tell(const std::string &text) override { told.push_back(text); }
};

class FakeView : public SUStatusView {
public:
    bool iconic = true;
    int restores = 0, minimises = 0, repaints = 0;
    SURect rect{100, 100, 500, 150};
    SURect desk{0, 0, 1280, 1024};
    bool minimised() override { return touched(), iconic; }
    void restore() override {
        touched();
        iconic = false;
        ++restores;
    }
    void minimise() override {
        touched();
        iconic = true;
        ++minimises;
    }
    SURect frame() override { return touched(), rect; }
    SURect desktop() override { return touched(), desk; }
    void place(const SURect &r) override {
        touched();
        rect = r;
    }
    void repaint(bool, bool) override {
        touched();
        ++repaints;
    }
    void to_foreground() override { touched(); }
    // The threads the window was touched from.
    std::set<std::thread::id> threads() {
        std::lock_guard<std::mutex> hold(lock_);
        return threads_;
    }

private:
    void touched() {
        std::lock_guard<std::mutex> hold(lock_);
        threads_.insert(std::this_thread::get_id());
    }
    std::mutex lock_;
    std::set<std::thread::id> threads_;
};

// Every character is 7 pixels wide; lines break anywhere.
class FixedMeasure : public SUTextMeasure {
public:
    int32_t lines(const std::string &text, int32_t width) override {
        int32_t perLine = std::max<int32_t>(1, width / 7);
        return std::max<int32_t>(1, (int32_t(text.size()) + perLine - 1) / perLine);
    }
};

struct Doubles {
    ScriptedPrompt prompt;
    RecordingBrowser browser;
    FakeView view;
    FixedMeasure measure;
};

// The doubles the next su_make_services hands out (one set per test).
Doubles &doubles();
void reset_doubles();

}  // namespace sutest

#endif
