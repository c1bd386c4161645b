// The built-in compute functions as a form reaches them: a small XFDL form read by
// the form library whose fields compute the functions of the package "system" over
// four fields a user types into (a0 to a3).  Each input is split at its zero bytes
// into the four texts; they are typed into the fields (value set, computes run) and
// every computed value is checked:
//  - typed texts that are all valid UTF-8 give valid UTF-8 values everywhere;
//  - for ASCII texts the string functions give exactly what their byte rules give
//    (a model of those rules here);
//  - pad gives exactly the length asked, the case conversions keep the length and
//    every byte but an ASCII letter's, substr gives a part of its range that lacks at
//    most a character at each end, replace keeps a start and an end of the text around
//    the new text, strpbrk answers the start of a character of the text that is one
//    of the set, URLDecode gives back what URLEncode made of a valid UTF-8 text;
//  - countLines counts characters: a text counts as many lines as the same text with
//    each character outside ASCII written as one ASCII letter;
//  - the date functions give the UTC calendar of a moment written in seconds up to
//    the end of the year 9999 (2038 and after too), and dateToSeconds the moment of
//    a date (yyyymmdd, 1970 to 2900) at midnight.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "pws_stubs.h"
#include "tu_misc.h"
#include "tu_utf8.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

namespace {

constexpr int kTexts = 4;

// What each computed field computes; a0 to a3 are the typed texts.
struct Computed {
    const char *sid;
    const char *compute;
};

const Computed kComputed[] = {
    {"strlen", "strlen(a0.value)"},
    {"substr", "substr(a0.value, a1.value, a2.value)"},
    {"strstr", "strstr(a0.value, a3.value)"},
    {"strrstr", "strrstr(a0.value, a3.value)"},
    {"strpbrk", "strpbrk(a0.value, a3.value)"},
    {"toupper", "toupper(a0.value)"},
    {"tolower", "tolower(a0.value)"},
    {"strmatch", "strmatch(a3.value, a0.value)"},
    {"replace", "replace(a0.value, a1.value, a2.value, a3.value)"},
    {"trim", "trim(a0.value)"},
    {"urlencode", "URLEncode(a0.value)"},
    {"urldecode", "URLDecode(a0.value)"},
    {"urlback", "URLDecode(URLEncode(a0.value))"},
    {"countwords", "countWords(a0.value)"},
    {"padleft", "pad(a0.value, a1.value)"},
    {"padright", "pad(a0.value, a1.value, \"right\")"},
    {"padcenter", "pad(a0.value, a1.value, \"center\")"},
    {"padhow", "pad(a0.value, a1.value, a3.value)"},
    {"countlines", "countLines(a0.value, a1.value)"},
    {"decimal", "decimal(a0.value, a1.value)"},
    {"sum", "sum(a1.value, a2.value, a3.value)"},
    {"round", "round(a1.value, a2.value)"},
    {"power", "power(a1.value, a2.value)"},
    {"exp", "exp(a1.value)"},
    {"fact", "fact(a1.value)"},
    {"mod", "mod(a1.value, a2.value)"},
    {"log", "log(a1.value, a2.value)"},
    {"compound", "compound(a1.value, a2.value)"},
    {"annuity", "annuity(a1.value, a2.value)"},
    {"formatdate", "formatString(a0.value, \"fdate.format\")"},
    {"formatlong", "formatString(a0.value, \"flong.format\")"},
    {"formatupper", "formatString(a0.value, \"fupper.format\")"},
    {"formattitle", "formatString(a0.value, \"ftitle.format\")"},
    {"formatdollar", "formatString(a0.value, \"fdollar.format\")"},
    {"formattime", "formatString(a0.value, \"ftime.format\")"},
    {"validdate", "isValidFormat(a0.value, \"fdate.format\")"},
    {"get", "get(a0.value)"},
    {"time", "time(a1.value)"},
    {"date", "date(a1.value)"},
    {"day", "day(a1.value)"},
    {"month", "month(a1.value)"},
    {"year", "year(a1.value)"},
    {"hour", "hour(a1.value)"},
    {"minute", "minute(a1.value)"},
    {"second", "second(a1.value)"},
    {"dayofweek", "dayOfWeek(a1.value)"},
    {"endofmonth", "endOfMonth(a1.value)"},
    {"datetoseconds", "dateToSeconds(a2.value, a3.value)"},
    {"datemidnight", "dateToSeconds(a2.value)"},
};
constexpr size_t kComputedCount = sizeof kComputed / sizeof kComputed[0];

std::string xml_text(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string form_text() {
    std::string items;
    for (int i = 0; i < kTexts; ++i) items += "<field sid=\"a" + std::to_string(i) + "\"><value></value></field>";
    // Fields whose formats formatString and isValidFormat use.
    const char *formats[][2] = {{"fdate", "<ae>date</ae>"}, {"flong", "<ae>date</ae><ae>long</ae>"},
                                {"fupper", "<ae>string</ae><ae>upper_case</ae>"},
                                {"ftitle", "<ae>string</ae><ae>title_case</ae>"},
                                {"fdollar", "<ae>dollar</ae><ae>add_ds</ae>"}, {"ftime", "<ae>time</ae>"}};
    for (const auto &f : formats)
        items += std::string("<field sid=\"") + f[0] + "\"><format content=\"array\">" + f[1] + "</format></field>";
    for (const Computed &c : kComputed)
        items += std::string("<field sid=\"") + c.sid + "\"><value content=\"compute\"><compute>" + xml_text(c.compute) +
                 "</compute></value></field>";
    return "<XFDL version=\"4.1.0\"><page sid=\"P\">" + items + "</page></XFDL>";
}

PWSObject *value_node(PWSObject *form, const std::string &sid) {
    return UFLDereference(form, ("P." + sid + ".value").c_str(), 0, 0x10000);
}

struct Form {
    PWSObject *form = nullptr;
    PWSObject *typed[kTexts] = {};
    PWSObject *computed[kComputedCount] = {};
};

const Form &the_form() {
    static const Form made = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        fuzzcore::check(xfdlsetup::start_parsers() != nullptr);
        Form f;
        f.form = UFLReadFormFromString(form_text().c_str(), 0);
        fuzzcore::check(f.form != nullptr);
        for (int i = 0; i < kTexts; ++i) {
            f.typed[i] = value_node(f.form, "a" + std::to_string(i));
            fuzzcore::check(f.typed[i] != nullptr);
        }
        for (size_t i = 0; i < kComputedCount; ++i) {
            f.computed[i] = value_node(f.form, kComputed[i].sid);
            fuzzcore::check(f.computed[i] != nullptr);
        }
        return f;
    }();
    return made;
}

bool ascii(const std::string &text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool utf8(const std::string &text) { return TUIsUTF8(text.data(), text.size()) != 0; }

// A plain whole number of at most six digits (the integers the model reads); false
// for any other text, whose reading the model leaves to the library.
bool small_integer(const std::string &text, int64_t &out) {
    if (text.empty() || text.size() > 7) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// The byte rules of the string functions, for ASCII texts.
std::string model_substr(const std::string &s, int64_t start, int64_t end) {
    const int64_t length = static_cast<int64_t>(s.size());
    const int64_t from = start < 0 ? 0 : start, to = end >= length ? length - 1 : end;
    return to < from ? "" : s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
}

std::string model_replace(const std::string &s, int64_t start, int64_t end, const std::string &with) {
    const int64_t length = static_cast<int64_t>(s.size());
    const int64_t from = start < 0 ? 0 : std::min(start, length), to = end < 0 ? 0 : std::min(end, length);
    if (to < from) return "";
    std::string out = s.substr(0, static_cast<size_t>(from)) + with;
    if (to < length) out += s.substr(static_cast<size_t>(to + 1));
    return out;
}

std::string model_pad(const std::string &s, int64_t wanted, const std::string &how) {
    if (wanted < 1) return "";
    const size_t L = static_cast<size_t>(wanted), n = s.size();
    std::string out;
    if (how == "left") {
        out = s.substr(0, L);
        out.resize(L, ' ');
    } else if (how == "right") {
        out = n >= L ? s.substr(n - L) : std::string(L - n, ' ') + s;
    } else if (n < L) {
        out = std::string((L - n) / 2, ' ') + s;
        out.resize(L, ' ');
    } else {
        out = s.substr((n - L) / 2, L);
    }
    return out;
}

std::string model_strpbrk(const std::string &s, const std::string &set) {
    const size_t found = set.empty() ? std::string::npos : s.find_first_of(set);
    return found == std::string::npos ? "-1" : std::to_string(found);
}

// Where a character of valid UTF-8 text starts.
bool char_start(const std::string &s, size_t at) {
    return at == s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

// The text with each character outside ASCII written as one ASCII letter.
std::string ascii_shadow(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const size_t length = TUUTF8CharLength(s.data() + i, s.size() - i);
        out += length == 1 ? s[i] : 'x';
        i += length;
    }
    return out;
}

int32_t lines_of(const std::string &text, int32_t width) {
    int32_t lines = 0;
    fuzzcore::check(TUWordWrap(text.c_str(), width, nullptr, nullptr, &lines, -1) == 0);
    return lines;
}

std::string two(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The checks of the string functions.
// Where the field of sid is in kComputed.
size_t index_of(const char *sid) {
    for (size_t i = 0; i < kComputedCount; ++i)
        if (std::strcmp(kComputed[i].sid, sid) == 0) return i;
    std::abort();
}

void check_texts(const std::vector<std::string> &t, const std::vector<std::string> &v) {
    const std::string &s = t[0];
    auto value = [&](const char *sid) -> const std::string & { return v[index_of(sid)]; };
    const bool allUtf8 = utf8(t[0]) && utf8(t[1]) && utf8(t[2]) && utf8(t[3]);
    if (allUtf8)
        for (size_t i = 0; i < kComputedCount; ++i) fuzzcore::check(utf8(v[i]));
    const bool allAscii = ascii(t[0]) && ascii(t[1]) && ascii(t[2]) && ascii(t[3]);
    int64_t a1 = 0, a2 = 0;
    const bool n1 = small_integer(t[1], a1), n2 = small_integer(t[2], a2);

    fuzzcore::check(value("strlen") == std::to_string(s.size()));
    // Case: the length and every byte but an ASCII letter's kept.
    for (const char *sid : {"toupper", "tolower"}) {
        const std::string &c = value(sid);
        fuzzcore::check(c.size() == s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const bool letter = (s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z');
            fuzzcore::check(letter ? (c[i] | 0x20) == (s[i] | 0x20) : c[i] == s[i]);
        }
    }
    if (n1 && n2) {
        const std::string &sub = value("substr"), &rep = value("replace");
        const std::string bytes = model_substr(s, a1, a2);
        if (allAscii) {
            fuzzcore::check(sub == bytes);
            fuzzcore::check(rep == model_replace(s, a1, a2, t[3]));
        }
        // A part of the range's bytes, short of at most one character at each end.
        fuzzcore::check(sub.size() <= bytes.size() && bytes.size() - sub.size() <= 6);
        fuzzcore::check(bytes.find(sub) != std::string::npos);
        if (!rep.empty()) {
            fuzzcore::check(rep.size() <= s.size() + t[3].size());
            const size_t with = rep.find(t[3]);
            fuzzcore::check(with != std::string::npos);
            fuzzcore::check(s.compare(0, with, rep, 0, with) == 0);
        }
    }
    if (n1 && a1 >= 1 && a1 <= 100000) {
        for (const char *sid : {"padleft", "padright", "padcenter"}) fuzzcore::check(value(sid).size() == size_t(a1));
        if (allAscii) {
            fuzzcore::check(value("padleft") == model_pad(s, a1, "left"));
            fuzzcore::check(value("padright") == model_pad(s, a1, "right"));
            fuzzcore::check(value("padcenter") == model_pad(s, a1, "center"));
        }
        fuzzcore::check(value("padhow").empty() || value("padhow").size() == size_t(a1));
        // Lines are counted by characters.
        fuzzcore::check(value("countlines") == std::to_string(lines_of(ascii_shadow(s), int32_t(a1))));
    }
    const std::string &found = value("strpbrk");
    if (allAscii) fuzzcore::check(found == model_strpbrk(s, t[3]));
    if (found != "-1") {
        const size_t p = std::stoul(found);
        fuzzcore::check(p < s.size());
        if (allUtf8) {
            fuzzcore::check(char_start(s, p));
            const size_t length = TUUTF8CharLength(s.data() + p, s.size() - p);
            fuzzcore::check(t[3].find(s.substr(p, length)) != std::string::npos);
        }
    }
    if (allUtf8) fuzzcore::check(value("urlback") == s);
    fuzzcore::check(utf8(value("urldecode")));
}

// The checks of the date functions: a1 a moment in seconds, a2 a date yyyymmdd.
void check_dates(const std::vector<std::string> &t, const std::vector<std::string> &v) {
    auto value = [&](const char *sid) -> const std::string & { return v[index_of(sid)]; };
    const std::string &s = t[1];
    bool digits = !s.empty() && s.size() <= 12 && s[0] != '0';
    for (char c : s) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const time_t at = static_cast<time_t>(std::strtoll(s.c_str(), nullptr, 10));
        struct tm when {};
        fuzzcore::check(gmtime_r(&at, &when) != nullptr);
        const int year = when.tm_year + 1900;
        if (year <= 9999) {
            fuzzcore::check(value("year") == std::to_string(year));
            fuzzcore::check(value("month") == two(when.tm_mon + 1));
            fuzzcore::check(value("day") == two(when.tm_mday));
            fuzzcore::check(value("hour") == two(when.tm_hour));
            fuzzcore::check(value("minute") == two(when.tm_min));
            fuzzcore::check(value("second") == two(when.tm_sec));
            fuzzcore::check(value("dayofweek") == std::to_string(when.tm_wday + 1));
            fuzzcore::check(value("date") == std::to_string(year) + two(when.tm_mon + 1) + two(when.tm_mday));
            // The same time of day on the month's last day.
            const std::string &end = value("endofmonth");
            fuzzcore::check(!end.empty());
            const time_t last = static_cast<time_t>(std::strtoll(end.c_str(), nullptr, 10));
            struct tm then {};
            fuzzcore::check(gmtime_r(&last, &then) != nullptr);
            fuzzcore::check(then.tm_year == when.tm_year && then.tm_mon == when.tm_mon);
            fuzzcore::check(last - at == int64_t(then.tm_mday - when.tm_mday) * 86400);
        } else {
            fuzzcore::check(value("year").empty() && value("date").empty());
        }
    }
    // A date written yyyymmdd: its midnight, 1970 to 2900.
    const std::string &d = t[2];
    bool eight = d.size() == 8;
    for (char c : d) eight = eight && c >= '0' && c <= '9';
    if (eight) {
        const int yyyymmdd = std::atoi(d.c_str());
        struct tm date {};
        date.tm_year = yyyymmdd / 10000 - 1900;
        date.tm_mon = (yyyymmdd / 100) % 100 - 1;
        date.tm_mday = yyyymmdd % 100;
        struct tm normal = date;
        const time_t midnight = timegm(&normal);
        const bool real = normal.tm_mday == date.tm_mday && normal.tm_mon == date.tm_mon && date.tm_mon >= 0;
        const int year = yyyymmdd / 10000;
        if (real && year >= 1970 && year <= 2900 && midnight > 0)
            fuzzcore::check(value("datemidnight") == std::to_string(midnight));
        else if (!real || year > 2900)
            fuzzcore::check(value("datemidnight").empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    const Form &f = the_form();
    // The four texts, split at zero bytes (a field's text holds none).
    std::vector<std::string> texts(kTexts);
    size_t k = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (++k == kTexts) break;
        } else {
            texts[k] += static_cast<char>(data[i]);
        }
    }
    for (int i = 0; i < kTexts; ++i) {
        char *copy = cp_strdup(texts[i].c_str());
        fuzzcore::check(copy != nullptr);
        FNSetValue(f.typed[i], copy, FN_ENCODING_PLAIN);
        fuzzcore::check(CNRunComputes(f.form, f.typed[i]) == 0);
    }
    std::vector<std::string> values(kComputedCount);
    for (size_t i = 0; i < kComputedCount; ++i) {
        const char *v = FNGetValue(f.computed[i], FN_ENCODING_PLAIN);
        values[i] = v ? v : "";
    }
    check_texts(texts, values);
    check_dates(texts, values);
    return 0;
}
