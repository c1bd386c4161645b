/*
 * tv_plain.h - what the viewer uses until the real controls, item actions and note
 * are registered (and what its tests use): a control that only keeps its state, a
 * note that only keeps its lists, and item actions that close, save and print.
 */
#ifndef TV_PLAIN_H
#define TV_PLAIN_H

#include <algorithm>
#include <string>
#include <vector>

#include "tessform/render/tr_control.h"

namespace tessform {

/* A control without a window: it keeps what the pane pushes and what a test types. */
class TPlainControl : public TItemControl {
public:
    explicit TPlainControl(int32_t id) : id_(id) {}
    int32_t Id() const override { return id_; }
    void Move(const ControlRect &r) override { rect = r; }
    void MoveLabel(const ControlRect &r) override { labelRect = r; }
    void Show(bool s) override { shown = s; }
    void ShowLabel(bool s) override { labelShown = s; }
    bool IsShown() const override { return shown; }
    void Enable(bool e) override { enabled = e; }
    void SetColours(uint32_t f, uint32_t b) override {
        font = f;
        background = b;
    }
    void SetLabelColours(uint32_t f, uint32_t b) override {
        labelFont = f;
        labelBackground = b;
    }
    void SetLabelText(const std::string &t) override { label = t; }
    void Repaint(bool) override { ++repaints; }
    void ShowValue(const std::string &t) override { text = t; }
    std::string GetText() override { return text; }
    bool IsModified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    void SetChecked(bool c) override { checked = c; }
    bool IsChecked() const override { return checked; }
    void SetEditState(int s) override { editState = s; }
    void ClearChoices() override { choices.clear(); }
    void AddChoice(TFormObject *cell) override { choices.push_back(cell); }
    void SetChoice(int i) override { choice = i; }
    int GetChoice() const override { return choice; }
    /* Taking the focus tells the pane, as a control's focus event would. */
    void SetFocus() override {
        const bool had = focused;
        focused = true;
        if (!had && host && item) host->Notify(item, kNotifyFocus);
    }
    bool HasFocus() const override { return focused; }
    void GetSelection(long *from, long *to) const override {
        *from = selFrom;
        *to = selTo;
    }
    void SetSelection(long from, long to) override {
        selFrom = from;
        selTo = to;
    }
    void SelectAll() override {
        selFrom = 0;
        selTo = static_cast<long>(text.size());
    }
    int CommitEdit(bool beep) override;
    bool WasDrawnOn() const override { return drawn; }
    void ClearDrawn() override { drawn = false; }

    /* What a user does: types a text into the control (it becomes modified). */
    void Type(const std::string &t) {
        text = t;
        modified = true;
    }

    TControlHost *host = nullptr;
    TFormObject *item = nullptr;
    ControlRect rect, labelRect;
    bool shown = true, labelShown = true, enabled = true, modified = false, checked = false, focused = false;
    bool drawn = false;
    uint32_t font = 0, background = 0, labelFont = 0, labelBackground = 0;
    std::string text, label;
    int editState = kEditReadWrite, choice = -1, repaints = 0;
    long selFrom = 0, selTo = 0;
    std::vector<TFormObject *> choices;

private:
    int32_t id_;
};

/* The plain control of an item: a TPlainControl for every type that has a window. */
std::unique_ptr<TItemControl> MakePlainControl(const TControlCreateArgs &args);
/* Whether an item of that type (and version, for boxes) gets a window. */
bool ItemHasWindow(TFormObject *item);

/* A note without a window: it keeps its lists. */
class TPlainNote : public TMessageNote {
public:
    void Enable(bool e) override { enabled = e; }
    void AddError(TFormObject *item) override {
        if (!HasError(item)) errors.push_back(item);
    }
    void RemoveError(TFormObject *item) override {
        errors.erase(std::remove(errors.begin(), errors.end(), item), errors.end());
    }
    bool HasError(TFormObject *item) const override {
        return std::find(errors.begin(), errors.end(), item) != errors.end();
    }
    void Hide() override { ++hides; }
    void ShowHelp(bool on) override { help = on; }
    void SetSignedItems(const std::vector<TFormObject *> &items) override { signedItems = items; }
    void Forget(TFormObject *item) override {
        RemoveError(item);
        signedItems.erase(std::remove(signedItems.begin(), signedItems.end(), item), signedItems.end());
    }

    bool enabled = false, help = false;
    int hides = 0;
    std::vector<TFormObject *> errors, signedItems;
};

/* Item actions until the real ones are registered: cancel asks to close, save saves,
 * print prints; everything else has nothing to do. */
class TPlainActions : public TItemActions {
public:
    int Activate(TControlHost &host, TFormObject *item, int32_t *requests) override;
};

}  // namespace tessform

#endif
