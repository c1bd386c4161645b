// What the UFDL engine's tests share: every error report of a test collected as
// one line each, and a parse through the dump actions.
#ifndef UFDL_FIXTURE_H
#define UFDL_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tess_err.h"
#include "ufdl_dump_actions.h"

// Every error report made while it lives, one line each (the handler's line text).
class ReportLines {
  public:
    ReportLines() {
        lines().clear();
        EXPECT_EQ(0, TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, remember, 0, 0, 0, 0,
                                            &handler_));
    }
    ~ReportLines() { TEDeRegisterErrorHandler(theGlobalSystem, handler_); }
    ReportLines(const ReportLines &) = delete;
    ReportLines &operator=(const ReportLines &) = delete;

    static std::vector<std::string> &lines() {
        static std::vector<std::string> seen;
        return seen;
    }
    // Whether some report holds text.
    static bool has(const std::string &text) {
        for (const std::string &line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string all() {
        std::string text;
        for (const std::string &line : lines()) text += line + "\n";
        return text;
    }

  private:
    static void remember(TEHandle, int32_t, const char *text) { lines().push_back(text ? text : ""); }
    int32_t handler_ = 0;
};

class UfdlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TEClearError(theGlobalSystem);
        reports_ = std::make_unique<ReportLines>();
    }
    void TearDown() override { reports_.reset(); }

    static std::vector<std::string> &seen() { return ReportLines::lines(); }
    static bool reported(const std::string &text) { return ReportLines::has(text); }
    static std::string all_reports() { return ReportLines::all(); }

    // The accepted tree of text, or "error" after a failed parse.
    static std::string tree(const std::string &text, int32_t flags = 0, SLICCIncludeFunc include = nullptr) {
        ufdldump::Result r;
        int16_t s = ufdldump::parse(text, &r, flags, include);
        return s == 0 ? r.tree : "error " + std::to_string(s);
    }

    // The dump of the one option of an item f in a small form, or "error <status>".
    static std::string statement(const std::string &text) {
        const std::string head = "version = \"3.0.0\";\np = new page {\n f = new field {\n";
        ufdldump::Result r;
        int16_t s = ufdldump::parse(head + text + "\n }\n}\n", &r);
        if (s != 0) return "error " + std::to_string(s);
        const std::string open = "(item f field ";
        size_t at = r.tree.find(open);
        return at == std::string::npos ? r.tree : r.tree.substr(at + open.size(), r.tree.size() - at - open.size() - 3);
    }

    std::unique_ptr<ReportLines> reports_;
};

#endif
