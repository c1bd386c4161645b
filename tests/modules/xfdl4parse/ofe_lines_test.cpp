// Start lines of elements that follow short runs of layout: every run length up to a
// little past one vector round, each kind of break at each place in the run, so the
// last bytes before an element are counted whether they fill a round or not.  The
// lines are checked against expat's own count.
#include <expat.h>

#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

class OfeLines : public XfdlTest {
protected:
    static void ofe_collect(PWSObject *node, std::vector<int32_t> *lines) {
        // Nodes the reader makes up have no line; the version option shares the root's.
        if (FNGetStartLine(node) != 0) lines->push_back(FNGetStartLine(node));
        for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) ofe_collect(k, lines);
    }
    static std::vector<int32_t> read_lines(const std::string &text) {
        PWSObject *form = read(text);
        std::vector<int32_t> lines;
        if (!form) return lines;
        ofe_collect(form, &lines);
        FNDestroy(form);
        if (lines.size() > 1) lines.erase(lines.begin() + 1);  // the version option
        return lines;
    }
};

TEST_F(OfeLines, ShortRunsBeforeAnElementAreCountedAtEveryLength) {
    const char *const breaks[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\r"};
    for (const char *lineBreak : breaks) {
        const std::string brk = lineBreak;
        for (size_t run = 0; run <= 36; ++run) {
            // The break at every place of a run of blanks (and one run with no break).
            for (size_t at = 0; at <= run; ++at) {
                std::string layout(run, ' ');
                layout.insert(at, brk);
                // Breaks before the page and the item, and in the value, whose element
                // follows its item's start tag by the run alone.
                const std::string text = "<XFDL version=\"4.0.0\">" + layout + "<page sid=\"P\">" + layout +
                                         "<field sid=\"F\">" + layout + "<value>v" + brk + "w</value>" + layout +
                                         "<label>L</label></field>" + layout + "<field sid=\"G\"/></page></XFDL>";
                EXPECT_EQ(read_lines(text), xfdltest::expat_lines(text))
                    << "run " << run << " break at " << at << " kind " << (&lineBreak - breaks);
            }
        }
    }
}

// An element near the end of the document: the round that would read past the end is
// not taken.
TEST_F(OfeLines, ElementsCloseToTheEndOfTheDocument) {
    for (const char *lineBreak : {"\n", "\r\n", "\r"}) {
        for (size_t run = 0; run <= 20; ++run) {
            const std::string layout = std::string(run, ' ') + lineBreak;
            const std::string text = "<XFDL version=\"4.0.0\"><page sid=\"P\">" + layout + "<f sid=\"F\">" + layout +
                                     "<v/></f></page></XFDL>";
            EXPECT_EQ(read_lines(text), xfdltest::expat_lines(text)) << "run " << run;
        }
    }
}

}  // namespace
