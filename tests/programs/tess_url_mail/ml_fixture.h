// The submission module in one process with the real form library: requests arrive
// as the viewer sends them (type 3 over the event channel), replies go to a channel
// peer of the test, the preferences form is the test's, and the viewer that shows
// the queue's question is a small program of the test that keeps what it was given.
#ifndef ML_FIXTURE_H
#define ML_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "su_doubles.h"
#include "su_module_fixture.h"
#include "su_requests.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tu_idle.h"
#include "ufl_node.h"

namespace mltest {

// Option codes of the form library: value, filename, mimetype.
constexpr uint32_t kValue = 0x4036;
constexpr uint32_t kFileName = 0x400A;
constexpr uint32_t kMimeType = 0x4020;

// The value of an option a reference from the form names ("" when none).
inline std::string option_of(PWSObject *form, const char *reference, uint32_t option) {
    char *text = nullptr;
    if (UFLGetLiteralByRef(form, reference, option, &text) != 0 || !text) return std::string();
    return text;
}

inline std::string base64_decode(const std::string &text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) continue;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

class MailFixture : public sutest::ModuleTest {
protected:
    MailFixture() : ModuleTest("ml_mail") {}
    // The core starts with the staged modules: the mail road reads and writes forms.
    std::string system_dir() override { return PWS_STAGE_LIB; }
    void prepare() override {
        ASSERT_EQ(mkdir((root_ + "/viewer").c_str(), 0700), 0);
        // The viewer the queue's question goes to keeps a copy of what it shows.
        std::string program = root_ + "/viewer/tessform";
        std::ofstream(program) << "#!/bin/sh\ncp \"$2\" '" << root_ << "/shown.frm'\n";
        chmod(program.c_str(), 0700);
        TECSetApplicationDirPath(0, (root_ + "/viewer").c_str());
        remove_prefs();
    }
    void clean_up() override { remove_prefs(); }

    // The preferences form where the viewer keeps it (the fixture's XDG_CONFIG_HOME).
    std::string prefs_path() const { return root_ + "/config/pagewise/prefs/prefs.frm"; }
    void remove_prefs() { std::remove(prefs_path().c_str()); }
    void write_prefs(const std::map<std::string, std::string> &fields) {
        for (const char *sub : {"/config/pagewise", "/config/pagewise/prefs"}) mkdir((root_ + sub).c_str(), 0700);
        std::string text = "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><global sid=\"global\"/>";
        for (const auto &f : fields) text += "<field sid=\"" + f.first + "\"><value>" + f.second + "</value></field>";
        text += "</page></XFDL>\n";
        std::ofstream(prefs_path()) << text;
    }
    // The text of an error reply, whether it came as text or as the error form: entities
    // read back and every run of white space (the form's line wrapping) one blank.
    std::string error_of(int32_t number) {
        std::string text = result_of(number);
        static const char *const kEntities[][2] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                                   {"&apos;", "'"}, {"&#x0D;", " "}, {"&amp;", "&"}};
        for (const auto &e : kEntities)
            for (size_t at; (at = text.find(e[0])) != std::string::npos;) text.replace(at, std::strlen(e[0]), e[1]);
        std::string out;
        for (char c : text) {
            bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
            if (blank && (out.empty() || out.back() == ' ')) continue;
            out += blank ? ' ' : c;
        }
        return out;
    }
    // The reply's form, read by the form library (UFLDestroy it), or NULL.
    PWSObject *form_of(int32_t number) { return UFLReadFormFromString(result_of(number).c_str(), 0); }
    std::string archive() const { return root_ + "/data/pagewise/archive"; }
    bool exists(const std::string &path) const { return access(path.c_str(), F_OK) == 0; }
};

// A small XFDL form whose field holds text.
inline std::string sample_form(const std::string &text) {
    return "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/><field sid=\"F\"><value>" + text +
           "</value></field></page></XFDL>\n";
}

}  // namespace mltest

#endif
