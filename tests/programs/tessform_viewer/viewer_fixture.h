// The viewer window's tests: the render fixture's started core, form library and
// parsers, plus a program of the test's own (scripted services, a toolbar that keeps
// its buttons' states, a list of viewers it owns) and windows whose posted work waits
// in one queue until the test pumps it.
#ifndef VIEWER_FIXTURE_H
#define VIEWER_FIXTURE_H

#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tessform_render/render_fixture.h"
#include "tessform/app/ta_app.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/viewer/tv_plain.h"
#include "tessform/viewer/tv_program.h"
#include "tessform/viewer/tv_texts.h"
#include "tessform/viewer/tv_viewer.h"
#include "tv_ids.h"

namespace viewertest {

// A viewer opened here gets windows that only store what they are told, while its focus events and
// posted work land in one queue owned by FakeProgram. ViewerTest writes form text to a file,
// builds a viewer from it and hands it to the program, which owns it from then on. Queued work
// runs only in Pump, so a test opens a page, pumps, acts on a control and reads values back.
// Closed viewers are parked until the pump's loop ends, and teardown frees the viewers before the
// test's folder goes.
class FakeProgram;

// Keeps the last geometry it was given and hands it back, so a test can read what the pane asked
// for. It borrows both the pane and the queue, which must outlive it.
class FakePaneWindow : public tessform::TPaneWindow {
public:
    FakePaneWindow(tessform::TFormPane &pane, std::deque<std::function<void()>> &queue) : pane_(pane), queue_(queue) {}
    void Place(int x, int y, int w, int h) override {
        rect = {x, y, w, h};
    }
    void SetScrollRanges(int h, int v) override {
        rangeX = h;
        rangeY = v;
    }
    void ScrollRanges(int *h, int *v) const override {
        *h = rangeX;
        *v = rangeY;
    }
    void ScrollTo(int x, int y) override {
        // Clamped to the range set last: with rangeX 40, a request for 55 stores 40 and one for -3
        // stores 0.
        posX = std::max(0, std::min(x, rangeX));
        posY = std::max(0, std::min(y, rangeY));
    }
    void ScrollPosition(int *x, int *y) const override {
        *x = posX;
        *y = posY;
    }
    void Size(int *w, int *h) const override {
        *w = rect.width;
        *h = rect.height;
    }
    void Enable(bool e) override { enabled = e; }
    bool IsEnabled() const override { return enabled; }
    /* The focus event reaches the pane later, from the queue. */
    void SetFocus() override {
        ++focusCount;
        // The queued piece holds the pane's address, not this window's, so the pane must still
        // exist when the piece is pumped.
        queue_.push_back([p = &pane_] { p->EvSetFocus(); });
    }
    pwgui::Rect rect;
    int rangeX = 0, rangeY = 0, posX = 0, posY = 0, focusCount = 0;
    bool enabled = true;

private:
    tessform::TFormPane &pane_;
    std::deque<std::function<void()>> &queue_;
};

class FakeWindow : public tessform::TViewerWindow {
public:
    explicit FakeWindow(std::deque<std::function<void()>> &queue) : queue_(queue) {}
    std::unique_ptr<tessform::TPaneWindow> MakePane(tessform::TFormPane &pane) override {
        return std::make_unique<FakePaneWindow>(pane, queue_);
    }
    // Accepts all work and runs none of it here; the caller has returned before Pump reaches the
    // piece.
    bool Post(std::function<void()> work) override {
        queue_.push_back(std::move(work));
        return true;
    }
    void Show(bool s) override { shown = s; }
    void Enable(bool e) override { enabled = e; }
    bool IsEnabled() const override { return enabled; }
    void ClientSize(int *w, int *h) const override {
        *w = 0;
        *h = 0;
    }
    bool PointerInside() const override { return pointerInside; }
    bool shown = false, enabled = true, pointerInside = true;

private:
    std::deque<std::function<void()>> &queue_;
};

// Holds the last state set for each command. Reading a command through [] that was never set
// inserts false, so use find or count to tell "never set" from "off".
class FakeToolbar : public tessform::TViewerToolbar {
public:
    void Enable(int command, bool e) override { enabled[command] = e; }
    void SetPressed(int command, bool p) override { pressed[command] = p; }
    void SetStatusText(const std::string &t) override { status = t; }
    std::map<int, bool> enabled, pressed;
    std::string status;
};

class FakeProgram : public tessform::TViewerEnvironment {
public:
    // The services table points at this object's own members, so the program must stay where it
    // was built; the fixture holds it by pointer.
    FakeProgram() {
        services.clock = &clock;
        services.messageBox = &messages;
        services.beeper = &beeper;
        services.screen = &screen;
        services.screenFonts = &fonts;
        services.fileDialogs = &dialogs;
        clock.Set(1000 * 1000);
    }
    ~FakeProgram() override { Clear(); }
    void Clear() {
        // Viewers that share a form: the owner goes last.
        std::vector<std::unique_ptr<tessform::TFormViewer>> owners;
        // Owners are moved out, which leaves null entries behind; clearing the list then destroys
        // the viewers that only borrow a form while that form still exists.
        for (auto &v : viewers)
            if (v && v->ownsForm) owners.push_back(std::move(v));
        viewers.clear();
        owners.clear();
        dead.clear();
        // Emptied last and without running: the pieces may point at viewers just destroyed, and
        // destroying a viewer could itself post more.
        queue.clear();
    }

    pwgui::Services &Gui() override { return services; }
    const tessform::TViewerPrefs &Prefs() const override { return prefs; }
    bool PrintMode() const override { return printMode; }
    tessform::TViewerToolbar *Toolbar() override { return &toolbar; }
    void SetFrameTitle(const std::string &t) override { frameTitle = t; }
    void ShowFrame(bool s) override { frameShown = s; }
    void PlaceFrame(int x, int y, int w, int h) override { framePlace = {x, y, w, h}; }
    std::unique_ptr<tessform::TViewerWindow> MakeWindow(tessform::TFormViewer &) override {
        return std::make_unique<FakeWindow>(queue);
    }
    void SetCurrentViewer(tessform::TFormViewer *v) override { current = v; }
    tessform::TFormViewer *CurrentViewer() override { return current; }
    void AdoptViewer(std::unique_ptr<tessform::TFormViewer> viewer) override {
        viewers.push_back(std::move(viewer));
    }
    // The viewer may be closing itself from one of its own methods, so it is moved to the dead
    // list instead of being deleted under its caller.
    void DestroyViewer(tessform::TFormViewer *viewer) override {
        closed.push_back(viewer);
        for (auto &v : viewers)
            if (v.get() == viewer) dead.push_back(std::move(v));
        // Moving a viewer out left a null in its slot; dropping it keeps Last from answering null
        // while other viewers remain.
        viewers.erase(std::remove(viewers.begin(), viewers.end(), nullptr), viewers.end());
    }
    int ReportOpenFailure(tessform::TFormViewer *viewer) override {
        // The status is read before the viewer is told to close.
        failures.push_back(viewer->status);
        viewer->CloseViewer(1);
        return -1;
    }
    // Only records the request, with a null path kept as an empty string; no viewer is made.
    int OpenForm(const char *path, const char *, int flags) override {
        opened.push_back({path ? path : "", flags});
        return 0;
    }
    std::string PrefsFolder() override { return prefsFolder; }
    std::string PrefsFormPath() override { return prefsFolder.empty() ? "" : prefsFolder + "/prefs.frm"; }
    void ReloadPrefs() override { ++prefsReloaded; }
    int CheckForm(tessform::TFormViewer &, PWSObject *, bool) override { return checkResult; }
    std::string CreateTempFile(const char *suffix, const char *) override {
        std::string name = tempFolder + "/TMPXXXXXX";
        // mkstemp writes the chosen name over the six X's, so it needs a writable, terminated
        // buffer.
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int fd = mkstemp(buffer.data());
        if (fd < 0) return std::string();
        close(fd);
        std::string made(buffer.data());
        std::string withSuffix = made + "." + suffix;
        // The suffix is passed without its dot: "TMPab12cd" with "txt" becomes "TMPab12cd.txt". If
        // the rename fails the unsuffixed name is returned, since that is the file that exists.
        if (rename(made.c_str(), withSuffix.c_str()) != 0) return made;
        return withSuffix;
    }
    void ShowErrorHistory() override { ++errorHistories; }
    int PrintFallback(tessform::TFormViewer &) override {
        ++printFallbacks;
        return 0;
    }
    std::string LoadText(uint32_t id) override { return tessform::LoadProgramText(id); }
    tessform::TFrameMetrics Metrics() override { return metrics; }

    /* Runs posted work until none is left (at most limit pieces); the pieces run. */
    int Pump(int limit = 10000) {
        int ran = 0;
        while (!queue.empty() && ran < limit) {
            // Taken off the queue before it runs, so work that posts more, or pumps again, does
            // not meet this piece a second time. Work posted meanwhile runs in the same call, up
            // to the limit.
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
            ++ran;
        }
        // Closed viewers are freed only after the loop, because pieces run in it may still point
        // at them.
        dead.clear();
        return ran;
    }
    /* The viewers the program shows now. */
    tessform::TFormViewer *Last() { return viewers.empty() ? nullptr : viewers.back().get(); }

    pwgui::Services services;
    pwgui::ScriptedClock clock;
    pwgui::ScriptedMessageBox messages;
    pwgui::CountingBeeper beeper;
    pwgui::FixedScreen screen;
    pwgui::RuleFontMetrics fonts;
    pwgui::ScriptedFileDialogs dialogs;
    tessform::TViewerPrefs prefs;
    FakeToolbar toolbar;
    bool printMode = false, frameShown = false;
    int checkResult = 0, prefsReloaded = 0, errorHistories = 0, printFallbacks = 0;
    std::string frameTitle, prefsFolder, tempFolder = "/tmp";
    pwgui::Rect framePlace;
    tessform::TFrameMetrics metrics;
    tessform::TFormViewer *current = nullptr;
    // Declared before the viewers, so it is destroyed after them; their windows hold references to
    // it.
    std::deque<std::function<void()>> queue;
    std::vector<std::unique_ptr<tessform::TFormViewer>> viewers, dead;
    // For comparing addresses only: after Pump the viewers behind these pointers are gone.
    std::vector<tessform::TFormViewer *> closed;
    std::vector<int> failures;
    std::vector<std::pair<std::string, int>> opened;
};

/* Item actions that record what was activated. */
class RecordingActions : public tessform::TItemActions {
public:
    // A null item is recorded as an empty name. A test sets answer to choose what the viewer is
    // told.
    int Activate(tessform::TControlHost &, tessform::TFormObject *item, int32_t *) override {
        activated.push_back(item ? item->name : std::string());
        return answer;
    }
    std::vector<std::string> activated;
    int answer = 0;
};

class ViewerTest : public rendertest::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        program_ = std::make_unique<FakeProgram>();
        char folder[] = "/tmp/tvtestXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        program_->tempFolder = folder_;
        previousActions_ = tessform::RegisterItemActions(&actions_);
    }
    void TearDown() override {
        // The previous actions go back first, as actions_ dies with this fixture.
        tessform::RegisterItemActions(previousActions_);
        // Viewers are destroyed before the base class tears down what they were built on.
        program_.reset();
        std::error_code ec;
        // The error_code form reports a failure instead of throwing out of teardown.
        std::filesystem::remove_all(folder_, ec);
        RenderTest::TearDown();
    }
    // A file in the test's folder holding text.
    std::string file(const std::string &name, const std::string &text) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is on file before
        // a viewer reads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A viewer of the first page of a form in UFDL text (read from a file, as a user's).
    tessform::TFormViewer *open(const std::string &body, const char *version = "4.0.0") {
        const std::string text = std::string("version = \"") + version + "\";\n" + body;
        // The counter gives each form its own file (form1.frm, form2.frm), so a test can open
        // several without overwriting one.
        const std::string path = file("form" + std::to_string(++files_) + ".frm", text);
        auto viewer = std::make_unique<tessform::TFormViewer>(*program_, path, path, nullptr, nullptr, 0);
        // Taken before ownership moves to the program. The pointer is borrowed and ends with the
        // viewer.
        tessform::TFormViewer *made = viewer.get();
        program_->AdoptViewer(std::move(viewer));
        return made;
    }
    // The items are wrapped in a page named p1, hence references such as "p1.a.value"; globals
    // come before the page.
    tessform::TFormViewer *open_page(const std::string &items, const char *version = "4.0.0",
                                     const std::string &globals = "") {
        return open(globals + "p1 = new page\n{\n" + items + "\n}\n", version);
    }
    // Null if no item has that name. The cast is unchecked, so the item's control must really be a
    // TPlainControl.
    static tessform::TPlainControl *control(tessform::TFormViewer *v, const char *name) {
        tessform::TFormObject *o = v->FindItem(name);
        return o ? static_cast<tessform::TPlainControl *>(v->EnsureControl(o)) : nullptr;
    }
    static std::string value(tessform::TFormViewer *v, const char *reference) {
        char *text = nullptr;
        // The marker tells a failed or null lookup from a literal that is empty.
        if (UFLGetLiteralByRef(v->FormNode(), reference, 0, &text) != 0 || !text) return "<none>";
        return text;
    }

    std::unique_ptr<FakeProgram> program_;
    RecordingActions actions_;
    tessform::TItemActions *previousActions_ = nullptr;
    std::string folder_;
    int files_ = 0;
};

}  // namespace viewertest

#endif
