// The generic interface's listeners and the event classes: notification order by
// priority and type, a failing listener that stops the notification, ownership of
// listener objects, events and the notify functions, the default callback
// procedures, property locks and the print decoration base class.
#include <map>

#include "pws_core_start.h"
#include "pwx_fixture.h"

using namespace pwxtest;

namespace {

// Sends events from one source object to listener objects and reads back who heard them, in what
// order, and who was deleted when. A listener's procedure appends its name to a shared string, so
// a whole notification can be checked as text such as "BACD". The results sit in globals because
// the procedures are plain functions that receive nothing but objects; the fixture clears those of
// the listener tests before each test. The later tests reuse the fixture for event contents, for
// default procedures that must fail with cleared outputs, and for property locks.
std::map<PWSObject *, std::string> g_names;
std::string g_heard;
// The listener of this name fails. While it is empty none does, provided that every listener has a
// non-empty name: one missing from g_names would get an empty name, match, and fail.
std::string g_failOn;
// Counts deletions instead of flagging them, so a listener deleted twice would show as 2. The
// pointers are just keys here and may outlive their objects.
std::map<PWSObject *, int> g_deletedListeners;

// The name is added before the answer is chosen, so a failing listener still appears in g_heard.
int16_t handle_event(PWSObject *listener, PWSObject *) {
    g_heard += g_names[listener];
    return g_names[listener] == g_failOn ? 7 : 0;
}

// The answer must be 0, because a delete listener that answers anything else stops the deletion.
int16_t note_deleted(PWSObject *object) {
    ++g_deletedListeners[object];
    return 0;
}

class Listeners : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_names.clear();
        g_heard.clear();
        g_failOn.clear();
        g_deletedListeners.clear();
        ASSERT_EQ(PWS_GenericInterface_RegisterClass(), 0);
        ASSERT_EQ(PWS_PWXListener_RegisterClass(), 0);
        source = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, 0, 0);
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override {
        // The source is null if a test has deleted it itself or if the set-up stopped before
        // making it. Otherwise it goes before the base fixture is torn down, and takes its
        // registered listeners with it.
        if (source) {
            EXPECT_EQ(PWSObject_DeleteObject(source), 0);
        }
        ObjectTest::TearDown();
    }
    // A listener object with its own event procedure bound into slot 0.
    PWSObject *listener(const std::string &name, bool bind = true) {
        // The vector must be private because a slot is written into it below. In a shared vector
        // the procedure would reach the other listeners too, including those meant to stay
        // unbound.
        PWSObject *l = PWSObject_AllocateObject("com.zyr.pwx.PWXListener", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
        EXPECT_NE(l, nullptr);
        if (bind) l->vepv->tables[2]->procs[0] = PWSSlot(handle_event);
        EXPECT_EQ(PWSObject_RegisterDeleteListener(l, note_deleted, 0, 0), 0);
        g_names[l] = name;
        // A new listener may get the address of one deleted earlier, so its count is set back to
        // zero.
        g_deletedListeners[l] = 0;
        return l;
    }
    // The event stays the sender's: it is deleted here whether or not the notification failed, and
    // the caller gets the notification's status.
    PWSStatus send(uint32_t type) {
        PWSObject *event = PWSCreateEvent(source, nullptr, type);
        EXPECT_NE(event, nullptr);
        PWSStatus s = GINotifyListeners(source, event);
        EXPECT_EQ(PWSObject_DeleteObject(event), 0);
        return s;
    }
    PWSObject *source = nullptr;
};

TEST_F(Listeners, HighestPriorityFirstThenTypeZero) {
    PWSObject *a = listener("A"), *b = listener("B"), *c = listener("C"), *d = listener("D");
    ASSERT_EQ(GIRegisterListener(source, a, 5, 10), 0);
    ASSERT_EQ(GIRegisterListener(source, b, 5, 20), 0);
    ASSERT_EQ(GIRegisterListener(source, c, 5, 10), 0);
    ASSERT_EQ(GIRegisterListener(source, d, 0, 0), 0);
    // Type 5 reaches B first (priority 20), then A and C (both 10, A registered earlier), and D
    // last, since listeners of type 0 follow those of the exact type. Type 7 has no listener of
    // its own, so only D hears it. An event of type 0 reaches D once, not twice.
    struct Case {
        uint32_t type;
        const char *heard;
    } cases[] = {{5, "BACD"}, {7, "D"}, {0, "D"}};
    for (const Case &c : cases) {
        g_heard.clear();
        EXPECT_EQ(send(c.type), 0);
        EXPECT_EQ(g_heard, c.heard) << c.type;
    }
}

// An equal priority does not mean order of registration. The first listener keeps the front and
// each newcomer goes directly behind it: A, then A B, then A C B.
TEST_F(Listeners, EqualPrioritiesRunFirstThenNewestBack) {
    ASSERT_EQ(GIRegisterListener(source, listener("A"), 3, 0), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("B"), 3, 0), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("C"), 3, 0), 0);
    EXPECT_EQ(send(3), 0);
    EXPECT_EQ(g_heard, "ACB");
}

TEST_F(Listeners, RegisteringAgainMovesAListenerToItsNewPriority) {
    PWSObject *a = listener("A");
    ASSERT_EQ(GIRegisterListener(source, a, 3, 1), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("B"), 3, 5), 0);
    // With priorities 1 and 5 the order would be B A; raising A to 9 turns it round. A is heard
    // once, so registering again moves its entry and does not add a second one.
    ASSERT_EQ(GIRegisterListener(source, a, 3, 9), 0);
    EXPECT_EQ(send(3), 0);
    EXPECT_EQ(g_heard, "AB");
}

TEST_F(Listeners, AFailingListenerStopsTheNotification) {
    ASSERT_EQ(GIRegisterListener(source, listener("A"), 5, 30), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("B"), 5, 20), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("C"), 5, 10), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("D"), 0, 0), 0);
    g_failOn = "B";
    // B's own answer of 7 does not come through: the sender sees -1. C, which has a lower
    // priority, and D of type 0 are not reached.
    EXPECT_EQ(send(5), -1);
    EXPECT_EQ(g_heard, "AB");
    Record r = last_record();
    EXPECT_EQ(r.type, TE_ERRORINFO);
    EXPECT_EQ(r.message, static_cast<uint32_t>(TE_MSG_CALL_FAILED));
    EXPECT_EQ(r.location, 642u);  // the notifying stub's record comes last
}

TEST_F(Listeners, AnUnboundListenerFailsWith144) {
    // Nothing is bound into this listener, so the class's default procedure runs and fails. That
    // stops the notification like any other failure, which is why D stays silent.
    ASSERT_EQ(GIRegisterListener(source, listener("U", false), 5, 0), 0);
    ASSERT_EQ(GIRegisterListener(source, listener("D"), 0, 0), 0);
    EXPECT_EQ(send(5), -1);
    EXPECT_EQ(g_heard, "");
    // Asks for the TE_ERROR record because the notifying stub adds a TE_ERRORINFO record of its
    // own after it.
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.message, static_cast<uint32_t>(TE_MSG_UNIMPLEMENTED));
    EXPECT_EQ(r.location, 679u);
}

TEST_F(Listeners, ListenersBelongToTheirObject) {
    EXPECT_EQ(send(5), 0);  // no listener ever: nothing to do
    PWSObject *stranger = listener("S");
    // Removing a listener that was never registered answers 0 and leaves it alone, so the test
    // still owns it and deletes it at the end.
    EXPECT_EQ(GIDeregisterListener(source, stranger, 5), 0);
    EXPECT_EQ(g_deletedListeners[stranger], 0);
    PWSObject *a = listener("A");
    ASSERT_EQ(GIRegisterListener(source, a, 5, 0), 0);
    // Taking out a registered listener also deletes it. From here on the pointer may be used only
    // as a key for its count.
    EXPECT_EQ(GIDeregisterListener(source, a, 5), 0);
    EXPECT_EQ(g_deletedListeners[a], 1);
    EXPECT_EQ(send(5), 0);
    EXPECT_EQ(g_heard, "");

    PWSObject *b = listener("B"), *c = listener("C");
    ASSERT_EQ(GIRegisterListener(source, b, 5, 0), 0);
    ASSERT_EQ(GIRegisterListener(source, c, 0, 0), 0);
    // Deleting the source deletes the listeners it still holds, whatever type they were registered
    // for.
    EXPECT_EQ(PWSObject_DeleteObject(source), 0);
    // Keeps TearDown from deleting the source a second time.
    source = nullptr;
    EXPECT_EQ(g_deletedListeners[b], 1);
    EXPECT_EQ(g_deletedListeners[c], 1);
    EXPECT_EQ(PWSObject_DeleteObject(stranger), 0);
}

TEST_F(Listeners, GIGetPWXAnswersTheRegistry) {
    // Starts as a valid object, so the null found afterwards must have been written by the call.
    PWSObject *registry = source;
    EXPECT_EQ(GIGetPWX(source, &registry), 0);
    EXPECT_EQ(registry, nullptr);  // no registry started in this test
}

// Events and the notify functions.
std::string g_seenText;
// Kept only for comparing with the sender's buffer. The text it points to belongs to the event's
// data and must not be read once the notification is over.
const char *g_seenAddress = nullptr;
int32_t g_seenKind = -1;

// Copies the text while the event is being delivered, as its data need not last longer. Other
// kinds leave the last text in place, so a test checks the kind first. An answer of -1 makes the
// notification fail.
int16_t read_event(PWSObject *, PWSObject *event) {
    PWSObject *data = nullptr;
    if (PWXGetEventData(event, &data) != 0) return -1;
    PWUDGetType(data, &g_seenKind);
    char *text = nullptr;
    if (g_seenKind == PWUD_KIND_STRING && PWUDGetString(data, &text) == 0 && text) {
        g_seenText = text;
        g_seenAddress = text;
    }
    return 0;
}

using Events = Listeners;

TEST_F(Events, AnEventCarriesSourceDataAndTypeAndOwnsNeither) {
    PWSObject *data = PWSUserData_New(0);
    PWSObject *event = PWSCreateEvent(source, data, PWX_EVENT_STARTED);
    ASSERT_NE(event, nullptr);
    PWSObject *out = nullptr;
    uint32_t type = 0;
    EXPECT_EQ(PWXGetEventSource(event, &out), 0);
    EXPECT_EQ(out, source);
    EXPECT_EQ(PWXGetEventData(event, &out), 0);
    EXPECT_EQ(out, data);
    EXPECT_EQ(PWXGetEventType(event, &type), 0);
    EXPECT_EQ(type, 24004u);
    EXPECT_EQ(PWSObject_DeleteObject(event), 0);
    // The data can still be written after the event is gone, so whoever made it has to delete it.
    EXPECT_EQ(PWUDSetLong(data, 1), 0);  // still alive
    EXPECT_EQ(PWSObject_DeleteObject(data), 0);

    PWSObject *blank = PWS_PWXEvent_CreateObject();
    ASSERT_NE(blank, nullptr);
    // Both outputs get values that could not pass for empty. An event with nothing set must
    // overwrite them with null and 0 and still answer success.
    out = source;
    type = 9;
    EXPECT_EQ(PWXGetEventType(blank, &type), 0);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(PWXGetEventSource(blank, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(PWXGetEventData(blank, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(PWSObject_DeleteObject(blank), 0);
}

TEST_F(Events, NotifyOfStringDeliversACopy) {
    PWSObject *reader = listener("R");
    // Replaces the procedure that the helper bound. This affects only this reader, whose vector is
    // private.
    reader->vepv->tables[2]->procs[0] = PWSSlot(read_event);
    ASSERT_EQ(GIRegisterListener(source, reader, 7, 0), 0);
    char text[] = "abc";
    // The fixture does not clear this string, so text left by an earlier test could otherwise pass
    // for the delivered one.
    g_seenText.clear();
    EXPECT_EQ(PWSNotifyListenersOfString(source, text, 7), 0);
    EXPECT_EQ(g_seenKind, PWUD_KIND_STRING);
    EXPECT_EQ(g_seenText, "abc");
    EXPECT_NE(g_seenAddress, text);

    EXPECT_EQ(PWSNotifyListenersOfRaw(nullptr, 1, 7), -1);
    EXPECT_EQ(last_record().message, static_cast<uint32_t>(TE_MSG_INVALID_PARAMETERS));

    // An object passed in stays alive.
    PWSObject *kept = PWSUserData_New(0);
    // The object travels inside user data: the listener sees the interface kind, not the object
    // itself. Deleting it afterwards must succeed, so the notification may not have taken it over.
    EXPECT_EQ(PWSNotifyListenersOfObject(source, kept, 7), 0);
    EXPECT_EQ(g_seenKind, PWUD_KIND_INTERFACE);
    EXPECT_EQ(PWSObject_DeleteObject(kept), 0);
    int raw = 0;
    EXPECT_EQ(PWSNotifyListenersOfRaw(source, reinterpret_cast<uintptr_t>(&raw), 7), 0);
    EXPECT_EQ(g_seenKind, PWUD_KIND_RAW);
}

TEST_F(Events, DefaultCallbacksClearTheirOutputsAndAnswer144) {
    ASSERT_EQ(PWS_PWXInterfaceListener_RegisterClass(), 0);
    ASSERT_EQ(PWS_PWXCriteriaMatchingHandler_RegisterClass(), 0);
    ASSERT_EQ(PWS_PWXPropertyFreeHandler_RegisterClass(), 0);
    ASSERT_EQ(PWS_Extension_RegisterClass(), 0);
    PWSObject *il = PWSObject_AllocateObject("com.zyr.pwx.PWXInterfaceListener", PWS_VERSION_1_0, 0, 0);
    PWSObject *ch = PWSObject_AllocateObject("com.zyr.pwx.PWXCriteriaMatchingHandler", PWS_VERSION_1_0, 0, 0);
    PWSObject *fh = PWSObject_AllocateObject("com.zyr.pwx.PWXPropertyFreeHandler", PWS_VERSION_1_0, 0, 0);
    PWSObject *ext = PWSObject_AllocateObject("com.zyr.pwx.Extension", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    ASSERT_TRUE(il && ch && fh && ext);

    // The outputs start non-zero, so the checks below show that the default procedure clears them
    // even though it fails. A caller that overlooks the failure then finds no stale object or
    // score.
    PWSObject *object = source;
    uint32_t version = 5, score = 5;
    int16_t answer = 5;
    EXPECT_EQ(PWXAskForInterface(il, "x", PWS_VERSION_1_0, 0, nullptr, 0, &object, &version, &score, &answer), -1);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(score, 0u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(last_record(TE_ERROR).location, 735u);

    // Set again because the call before has just zeroed both; otherwise the next checks would pass
    // without anything being written.
    score = 5;
    answer = 5;
    EXPECT_EQ(PWXInterfaceMatchCriteria(ch, source, PWS_VERSION_1_0, 0, nullptr, 0, &score, &answer), -1);
    EXPECT_EQ(score, 0u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(last_record(TE_ERROR).message, static_cast<uint32_t>(TE_MSG_UNIMPLEMENTED));

    EXPECT_EQ(PWXFreeProperty(fh, 0, nullptr), -1);
    EXPECT_EQ(last_record(TE_ERROR).location, 732u);
    EXPECT_EQ(ExtensionInit(ext, nullptr), -1);
    EXPECT_EQ(last_record(TE_ERROR).location, 741u);

    for (PWSObject *o : {il, ch, fh, ext}) EXPECT_EQ(PWSObject_DeleteObject(o), 0);
}

TEST_F(Events, PropertyLockReleasesItsEntryAndStaysForItsOwner) {
    // The list frees its values with TULStringFree, so the value put into it has to be a heap copy
    // and not a literal.
    TULList *list = TULCreateHash(0, TULStringFree, TULStringKeyHash);
    ASSERT_EQ(TULSetByKey(list, 0, "p", 0, cp_strdup("v"), nullptr), 0);
    void *value = nullptr;
    TULEntry *entry = nullptr;
    ASSERT_EQ(TULGetByKey(list, 0, "p", 0, &value, &entry), 0);
    // The look-up above left the entry locked. The new object takes over that lock, and releasing
    // it is from now on done through the object.
    PWSObject *lock = PWXPropertyLockCreateObjectWithLock(list, 0, entry);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(PWXReleaseProperty(lock), 0);
    // The entry is free again: destroying it does not wait.
    EXPECT_EQ(TULDestroyByKey(list, 0, "p", 0), 0);
    // Releasing the entry does not delete the lock object, which its owner still has to do.
    EXPECT_EQ(PWSObject_DeleteObject(lock), 0);
    EXPECT_EQ(TULDestroyList(list, 0), 0);

    PWSObject *empty = PWS_PWXPropertyLock_CreateObject();
    ASSERT_NE(empty, nullptr);
    // A lock object made without an entry has nothing to release, and says so with -1 instead of
    // passing it over.
    EXPECT_EQ(PWXReleaseProperty(empty), -1);
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.location, 530u);
    EXPECT_EQ(r.message, static_cast<uint32_t>(TE_MSG_CALL_FAILED));
    EXPECT_EQ(PWSObject_DeleteObject(empty), 0);
}

TEST_F(Events, PrintAdornerDefaultsClearOutputsAndAnswer144) {
    ASSERT_EQ(PWS_PrintAdorner_RegisterClass(), 0);
    // A second call answers 0 here, where PWSObject_RegisterClass itself refuses a duplicate, so
    // the helper may be called again by anyone who needs the class.
    ASSERT_EQ(PWS_PrintAdorner_RegisterClass(), 0);
    PWSObject *adorner = PWSObject_AllocateObject("com.zyr.viewer.printing.PrintAdorner", PWS_VERSION_1_0, 0, 0);
    ASSERT_NE(adorner, nullptr);
    int32_t run = 9, a = 9, b = 9;
    EXPECT_EQ(PDStartPrintRun(adorner, nullptr, &run), -1);
    EXPECT_EQ(run, 0);
    EXPECT_EQ(last_record(TE_ERROR).location, 2055u);
    EXPECT_EQ(PDGetMetrics(adorner, 0, nullptr, 0, &a, &b), -1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    char *t[6];
    // Any non-null address will do as a start value: it is never read as text, and each of the six
    // outputs must be null after the call.
    for (char *&p : t) p = reinterpret_cast<char *>(&run);
    EXPECT_EQ(PDGetDecorations(adorner, 0, nullptr, 0, 0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]), -1);
    for (char *p : t) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(PDFinishPrintRun(adorner, 0, nullptr), -1);
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.location, 2061u);
    EXPECT_EQ(r.message, static_cast<uint32_t>(TE_MSG_UNIMPLEMENTED));
    EXPECT_EQ(PWSObject_DeleteObject(adorner), 0);
}

}  // namespace
