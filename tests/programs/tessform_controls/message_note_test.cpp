// The message note: which texts an item shows (error before help before the signed
// note), the status-bar copy, where the window goes and the pointer's jitter.
#include <gtest/gtest.h>

#include "note_fixture.h"
#include "tessform/render/tr_codes.h"

using namespace tessform;

namespace {

class MessageNote : public ::testing::Test {
protected:
    MessageNote() : page_(&metrics_, &box_), note_(&surface_) { note_.Enable(true); }

    TFormObject *item(uint32_t type, pwgui::Rect rect) {
        objects_.push_back(std::make_unique<TFormObject>(&page_));
        TFormObject *o = objects_.back().get();
        o->typeCode = type;
        surface_.rects[o] = rect;
        return o;
    }

    pwgui::RuleFontMetrics metrics_;
    pwgui::ScriptedMessageBox box_;
    TPageObjects page_;
    notetest::RecordingSurface surface_;
    TMsgTool note_;
    std::vector<std::unique_ptr<TFormObject>> objects_;
};

TEST_F(MessageNote, AnInvalidItemWithHelpShowsBothTextsTheErrorNearestTheItem) {
    TFormObject *field = item(FL_ITEM_FIELD, {200, 200, 150, 20});
    field->helpText = "Your age in years";
    surface_.errors[field] = "Must be a number";
    note_.AddError(field);  // shows at once
    ASSERT_TRUE(surface_.visible);
    ASSERT_EQ(note_.texts().size(), 2u);
    const pwgui::Rect w = note_.windowRect();
    const bool below = w.y >= 200 + 20;
    const TNoteText &nearest = below ? note_.texts().front() : note_.texts().back();
    EXPECT_EQ(nearest.text, "Must be a number");
    EXPECT_EQ(nearest.colour, kNoteErrorText);
    // Outside help mode the help shows only beside an error; the status bar has the error.
    ASSERT_FALSE(surface_.status.empty());
    EXPECT_EQ(surface_.status.back(), "Must be a number");
    // An error without a message of its own gets the general one.
    TFormObject *other = item(FL_ITEM_FIELD, {200, 300, 150, 20});
    note_.AddError(other);
    EXPECT_EQ(note_.texts().front().text, kInvalidEntry);
}

TEST_F(MessageNote, HelpShowsOnlyInHelpMode) {
    TFormObject *field = item(FL_ITEM_FIELD, {200, 200, 150, 20});
    field->helpText = "Help\ttext\nhere";
    note_.FocusMoved(nullptr, field);
    EXPECT_FALSE(surface_.visible);
    note_.ShowHelp(true);
    note_.FocusMoved(nullptr, field);
    EXPECT_TRUE(surface_.visible);
    EXPECT_EQ(surface_.status.back(), "Help text here");  // white space made spaces
    note_.ViewerLostFocus();
    EXPECT_FALSE(surface_.visible);
}

TEST_F(MessageNote, ASignedLabelShowsNoWindowButTheStatusBarShowsTheNote) {
    TFormObject *label = item(FL_ITEM_LABEL, {200, 200, 150, 20});
    TFormObject *field = item(FL_ITEM_FIELD, {200, 260, 150, 20});
    note_.SetSignedItems({label, field});
    note_.FocusMoved(nullptr, label);
    EXPECT_FALSE(surface_.visible);
    ASSERT_FALSE(surface_.status.empty());
    EXPECT_EQ(surface_.status.back(), kSignedNote);
    EXPECT_EQ(note_.shownItem(), label);
    note_.FocusMoved(label, field);
    EXPECT_TRUE(surface_.visible);
    ASSERT_EQ(note_.texts().size(), 1u);
    EXPECT_EQ(note_.texts()[0].colour, kNoteSignedText);
}

TEST_F(MessageNote, OnePixelOfJitterChangesNothingTwoPixelsUpdate) {
    TFormObject *field = item(FL_ITEM_FIELD, {200, 200, 150, 20});
    note_.AddError(field);
    note_.Hide();
    surface_.status.clear();
    note_.Track(NoteEvent::MouseMove, field, 250, 210);  // the first position is only recorded
    EXPECT_TRUE(surface_.status.empty());
    note_.Track(NoteEvent::MouseMove, field, 251, 211);
    EXPECT_TRUE(surface_.status.empty());
    EXPECT_FALSE(surface_.visible);
    note_.Track(NoteEvent::MouseMove, field, 252, 210);
    EXPECT_FALSE(surface_.status.empty());
    EXPECT_TRUE(surface_.visible);
    // Disabled (the viewer holds it), nothing is followed.
    note_.Hide();
    note_.Enable(false);
    surface_.status.clear();
    note_.Track(NoteEvent::MouseMove, field, 300, 300);
    EXPECT_TRUE(surface_.status.empty());
}

// The note is a window of its own on the screen: once hidden (the viewer moved, or lost
// the focus), it shows again beside its item where the item is now, also for the item
// it showed last; while it stays up for that item, it stays where it is.
TEST_F(MessageNote, AHiddenNoteShowsAgainBesideItsItemWhereTheItemIsNow) {
    TFormObject *field = item(FL_ITEM_FIELD, {200, 200, 150, 20});
    note_.AddError(field);
    ASSERT_TRUE(surface_.visible);
    const pwgui::Rect first = note_.windowRect();
    const size_t placed = surface_.placed.size();
    // Up for the same item, it is not placed again.
    note_.FocusMoved(nullptr, field);
    EXPECT_EQ(surface_.placed.size(), placed);
    // The viewer moves 120 to the right and 80 down and hides the note on its move.
    note_.Hide();
    surface_.rects[field] = {320, 280, 150, 20};
    surface_.viewer = {220, 180, 800, 600};
    note_.FocusMoved(nullptr, field);
    ASSERT_TRUE(surface_.visible);
    ASSERT_GT(surface_.placed.size(), placed);
    EXPECT_EQ(surface_.placed.back().x, first.x + 120);
    EXPECT_EQ(surface_.placed.back().y, first.y + 80);
    EXPECT_EQ(note_.windowRect().x, first.x + 120);
    EXPECT_EQ(note_.windowRect().y, first.y + 80);
}

TEST_F(MessageNote, RemovingAShownItemHidesTheWindowAndItsEntryIsReused) {
    TFormObject *a = item(FL_ITEM_FIELD, {200, 200, 150, 20});
    TFormObject *b = item(FL_ITEM_FIELD, {200, 240, 150, 20});
    TFormObject *c = item(FL_ITEM_FIELD, {200, 280, 150, 20});
    note_.AddError(a);
    note_.AddError(b);
    EXPECT_EQ(note_.errorLive(), 2);
    EXPECT_TRUE(surface_.visible);
    note_.RemoveError(b);
    EXPECT_FALSE(surface_.visible);
    EXPECT_EQ(note_.errorLive(), 1);
    EXPECT_EQ(note_.errorSlots(), 2);
    note_.AddError(c);
    EXPECT_EQ(note_.errorSlots(), 2);
    EXPECT_TRUE(note_.HasError(c));
    EXPECT_FALSE(note_.HasError(b));
}

TEST_F(MessageNote, PlacementKeepsTheWindowOnTheScreen) {
    struct Case {
        pwgui::Rect item;
        const char *what;
    } cases[] = {
        {{1230, 400, 45, 20}, "next to the right edge"},
        {{1200, 990, 70, 20}, "in the lower right corner"},
        {{0, 0, 30, 20}, "in the upper left corner"},
        {{600, 995, 100, 20}, "at the bottom"},
    };
    for (const Case &k : cases) {
        TFormObject *field = item(FL_ITEM_FIELD, k.item);
        surface_.errors[field] = "A rather long message that needs a few lines to be shown in full";
        note_.AddError(field);
        const pwgui::Rect w = note_.windowRect();
        EXPECT_GE(w.x, 0) << k.what;
        EXPECT_LE(w.x + w.width - 1, 1280) << k.what;
        EXPECT_GE(w.y, 0) << k.what;
        // Beside the item: it does not cover the item's rectangle widened by the margin.
        const bool overlapsX = w.x < k.item.x + k.item.width && k.item.x < w.x + w.width;
        const bool overlapsY = w.y < k.item.y + k.item.height && k.item.y < w.y + w.height;
        EXPECT_FALSE(overlapsX && overlapsY) << k.what;
        note_.RemoveError(field);
    }
}

// The note of a field with an error and a help text (three lines at the mail form's
// width) goes to the first corner where its texts fit, and never covers the field: below
// it where the viewer has room, above it where it has not, outside the viewer where the
// viewer is too small or at the foot of the screen.
TEST_F(MessageNote, TheNoteLiesBesideItsFieldAtEveryCorner) {
    struct Case {
        pwgui::Rect viewer, item;
        bool below;
        const char *what;
    } cases[] = {
        {{400, 280, 433, 420}, {498, 429, 354, 19}, true, "room below in the viewer"},
        {{0, 0, 433, 175}, {95, 136, 354, 17}, false, "the viewer ends below the field"},
        {{0, 0, 150, 80}, {20, 40, 100, 19}, true, "a viewer too small for the note"},
        {{900, 940, 380, 84}, {950, 990, 300, 19}, false, "at the foot of the screen"},
    };
    for (const Case &k : cases) {
        surface_.viewer = k.viewer;
        TFormObject *field = item(FL_ITEM_FIELD, k.item);
        field->helpText = "Contains a short description of the subject of the email message.";
        surface_.errors[field] = "A message subject is required information.";
        note_.AddError(field);
        const pwgui::Rect w = note_.windowRect();
        const bool overlapsX = w.x < k.item.x + k.item.width && k.item.x < w.x + w.width;
        const bool overlapsY = w.y < k.item.y + k.item.height && k.item.y < w.y + w.height;
        EXPECT_FALSE(overlapsX && overlapsY) << k.what;
        EXPECT_EQ(w.y >= k.item.y + k.item.height, k.below) << k.what;
        EXPECT_EQ(note_.texts().size(), 2u) << k.what;
        note_.RemoveError(field);
    }
}

TEST_F(MessageNote, NearTheRightScreenEdgeTheWindowMovesLeft) {
    TFormObject *field = item(FL_ITEM_FIELD, {1240, 300, 30, 20});
    surface_.viewer = pwgui::Rect{900, 100, 380, 600};
    surface_.errors[field] = "Wrong";
    note_.AddError(field);
    const pwgui::Rect w = note_.windowRect();
    EXPECT_LE(w.x + w.width - 1, 1280);
    EXPECT_LT(w.x, 1240);
    // The texts sit 5 pixels inside the window.
    ASSERT_EQ(note_.texts().size(), 1u);
    EXPECT_EQ(note_.texts()[0].rect.x, 5);
}

}  // namespace

namespace {

// The status bar follows the item: a corrected item's error leaves it, and an item with
// nothing to say takes the note's line off it; a text the note did not put there stays.
TEST_F(MessageNote, TheStatusLineFollowsTheItemAndGoesWithACorrectedError) {
    TFormObject *field = item(FL_ITEM_FIELD, {200, 200, 150, 20});
    TFormObject *plain = item(FL_ITEM_FIELD, {200, 240, 150, 20});
    note_.AddError(field);
    ASSERT_FALSE(surface_.status.empty());
    EXPECT_EQ(surface_.status.back(), "This entry is invalid. Please try again.");
    // Corrected: the line goes with the note.
    note_.RemoveError(field);
    ASSERT_FALSE(surface_.status.empty());
    EXPECT_EQ(surface_.status.back(), "");
    // Again in error, then the focus moves on to an item with nothing to say.
    note_.AddError(field);
    EXPECT_EQ(surface_.status.back(), "This entry is invalid. Please try again.");
    note_.FocusMoved(field, plain);
    EXPECT_EQ(surface_.status.back(), "");
    // Nothing of the note's on the bar: nothing is taken off it.
    surface_.status.clear();
    note_.FocusMoved(plain, plain);
    EXPECT_TRUE(surface_.status.empty());
}

}  // namespace
