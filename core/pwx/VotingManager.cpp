/*
 * VotingManager.cpp - "com.zyr.util.VotingManager": members register for a topic,
 * and a vote asks each of the topic's members in filing order; the first member with
 * the strictly highest positive vote wins and hands out its electable object, the
 * others are told they lost.
 *
 * The topic table is process-wide: a keyed list by topic whose values are member
 * lists by member object; the manager owns its members and deletes them when they are
 * deregistered or the table goes.  Every vote gets a number from an atomic counter,
 * so votes on different threads never share one.
 */
#include <atomic>
#include <mutex>

#include "pws_class.h"
#include "pwx/pws_global_pwx.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pws_voting.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"
#include "tu_list.h"

namespace {


// Runs elections among registered objects: a topic leads through g_topics to a member list, and
// VMVote works on that list in two passes, elect to find the winner and then tell_losers, before
// it asks the winner for its object. VotingManager_Initialize must have filled g_topics first;
// until then, and after VotingManager_Shutdown, registering and voting fail while deregistering
// succeeds with nothing to do. Each method loads g_topics once and holds the topic's entry while
// it works on the members, releasing it at the end.
const char kClass[] = PWS_IFACE_VotingManager;
const char kInterface[] = PWS_IFACE_VotingManager;

std::atomic<TULList *> g_topics{nullptr};
std::atomic<uint32_t> g_elections{0};
// Serializes start and shutdown with each other; the registration and voting methods don't take it
// and rely on the atomic load of g_topics.
std::mutex g_startLock;
PWSClassOnce g_once;

// Tell every member but the candidate that it lost.
PWSStatus tell_losers(TULList *members, PWSObject *candidate, uint32_t election) {
    // Runs as a second pass because the winner isn't known until the last vote is in. With a NULL
    // candidate no member matches, so every member is told it lost.
    PWSStatus s = PWSList_Walk(members, [candidate, election](void *value) {
        auto *member = static_cast<PWSObject *>(value);
        return member == candidate ? PWSStatus{0} : VMNotElected(member, election);
    });
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMVote, s);
}

// First pass: the candidate (its entry left held in *candidateEntry) or none.
PWSStatus elect(TULList *members, uint32_t election, const char *topic, PWSObject **objects, int32_t count,
                PWSObject **candidate, TULEntry **candidateEntry) {
    // Starting at 0 and replacing on strictly greater means a vote of 0 or less can't win and a
    // tie stays with the earlier member: votes 0, 3, 5, 5, 2 elect the third member.
    int32_t best = 0;
    PWSStatus s = PWSList_Walk(members, [&](PWSListItem &item) {
        auto *member = static_cast<PWSObject *>(item.value);
        int32_t vote = 0;
        PWSStatus cast = VMCastVote(member, election, topic, objects, count, &vote);
        // One member's failed cast fails the whole election, even if an earlier member already
        // leads.
        if (cast != 0) return cast;
        if (vote > best) {
            best = vote;
            // The former leader's entry is given up before the new one is kept, so at most one
            // member entry stays held when the walk ends.
            TULReleaseEntryLock(members, 0, candidateEntry);
            *candidate = member;
            *candidateEntry = item.keep();
        }
        return PWSStatus{0};
    });
    if (s == 0) return 0;
    // On failure the caller gets neither a candidate nor a held entry.
    TULReleaseEntryLock(members, 0, candidateEntry);
    *candidate = nullptr;
    return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMVote, s);
}

}  // namespace

PWSStatus PWS_VotingManager_VMRegisterVotingMember(PWSObject *manager, PWSObject *member, const char *topic) {
    TULList *topics = g_topics.load();
    if (!manager || !member || !topic) return PWS_BAD_ARGS(PWS_FN_PWS_VotingManager_VMRegisterVotingMember);
    if (!topics) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMRegisterVotingMember, -1);
    void *value = nullptr;
    TULEntry *topicEntry = nullptr;
    PWSStatus s = TULGetByKey(topics, 0, topic, 0, &value, &topicEntry);
    if (s == TE_MSG_NO_ENTRY) {
        // Members are keyed by their own address, hence the pointer hash. The list is made before
        // the table is locked, so it may turn out to be surplus.
        TULList *made = TULCreateHash(0, TULObjectEntryFree, TULPointerKeyHash);
        if (!made) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMRegisterVotingMember, -1);
        // Two registrations of a new topic at once: the list lock lets one file it.
        TULLockList(topics, 0);
        s = TULGetByKey(topics, 0, topic, 0, &value, &topicEntry);
        if (s == TE_MSG_NO_ENTRY) {
            s = TULSetByKey(topics, 0, topic, 0, made, &topicEntry);
            value = made;
        }
        TULUnlockList(topics, 0);
        // If another thread filed the topic between the first lookup and the lock, value is that
        // thread's list, and the empty one made here is discarded.
        if (value != made) TULDestroyList(made, 0);
    }
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMRegisterVotingMember, s);
    s = TULSetByKey(static_cast<TULList *>(value), 0, nullptr, reinterpret_cast<uintptr_t>(member), member, nullptr);
    TULReleaseEntryLock(topics, 0, &topicEntry);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMRegisterVotingMember, s);
}

PWSStatus PWS_VotingManager_VMDeregisterVotingMember(PWSObject *manager, PWSObject *member, const char *topic) {
    TULList *topics = g_topics.load();
    if (!manager || !topic) return PWS_BAD_ARGS(PWS_FN_PWS_VotingManager_VMDeregisterVotingMember);
    // With no table there is no registration left to remove, so this counts as done, as do an
    // unknown topic and an unknown member below.
    if (!topics) return 0;
    void *value = nullptr;
    TULEntry *topicEntry = nullptr;
    PWSStatus s = TULGetByKey(topics, 0, topic, 0, &value, &topicEntry);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMDeregisterVotingMember, s);
    // Removes the member's entry alone: the topic stays filed even when its last member goes.
    s = TULDestroyByKey(static_cast<TULList *>(value), 0, nullptr, reinterpret_cast<uintptr_t>(member));
    TULReleaseEntryLock(topics, 0, &topicEntry);
    return s == 0 || s == TE_MSG_NO_ENTRY ? 0 : PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMDeregisterVotingMember, s);
}

PWSStatus PWS_VotingManager_VMVote(PWSObject *manager, const char *topic, PWSObject **objects, int32_t count,
                                   PWSObject **elected) {
    if (!manager || !elected || !topic) return PWS_BAD_ARGS(PWS_FN_PWS_VotingManager_VMVote);
    *elected = nullptr;
    TULList *topics = g_topics.load();
    if (!topics) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMVote, -1);
    void *value = nullptr;
    TULEntry *topicEntry = nullptr;
    PWSStatus s = TULGetByKey(topics, 0, topic, 0, &value, &topicEntry);
    if (s == TE_MSG_NO_ENTRY) return 0;  // nobody ever registered: no election
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMVote, s);
    auto *members = static_cast<TULList *>(value);
    // fetch_add returns the old count, so the first election is number 1. The same number goes to
    // every call made to members during this vote, letting them tie those calls together.
    const uint32_t election = g_elections.fetch_add(1) + 1;

    PWSObject *candidate = nullptr;
    TULEntry *candidateEntry = nullptr;
    s = elect(members, election, topic, objects, count, &candidate, &candidateEntry);
    if (s == 0) s = tell_losers(members, candidate, election);
    PWSObject *object = nullptr;
    // Reached only when both passes succeeded. Without a candidate, object stays NULL and the vote
    // still returns 0, so callers must test *elected as well as the status.
    if (s == 0 && candidate && (s = VMGetElectedObject(candidate, election, &object)) != 0) PWS_PASSED_UP(PWS_FN_PWS_VotingManager_VMVote, s);
    // The winner's entry is held until it has handed out its object, and is released before the
    // topic entry through which its list was reached.
    TULReleaseEntryLock(members, 0, &candidateEntry);
    TULReleaseEntryLock(topics, 0, &topicEntry);
    // Both entries are released by now on success and failure alike; on failure *elected keeps the
    // NULL set at the start.
    if (s != 0) return s;
    *elected = object;
    return 0;
}

PWSStatus PWS_VotingManager_RegisterClass(void) {
    // The base class has to be registered before the class that names it as its parent.
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_VotingManager_RegisterClass, s);
    return PWSClass_RegisterStandard(g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_GenericInterface, 2,
                                     {PWS_SLOTS_VotingManager},
                                     PWS_FN_PWS_VotingManager_RegisterClass, nullptr);
}

PWSObject *PWS_VotingManager_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_VotingManager_RegisterClass, kClass, PWS_FN_PWS_VotingManager_CreateObject);
}

PWSStatus VotingManager_Initialize(void) {
    std::lock_guard<std::mutex> hold(g_startLock);
    // A filled g_topics marks the manager as started, so a repeated call does nothing.
    if (g_topics.load()) return 0;
    // Topics are compared as text, hence the string hash. Destroying this table frees each topic's
    // member list, and that in turn deletes the members.
    TULList *topics = TULCreateHash(0, TULListEntryFree, TULStringKeyHash);
    PWSObject *manager = topics ? PWS_VotingManager_CreateObject() : nullptr;
    if (!manager || PWXRegisterInterface(PWSGetGlobalPWX(), manager, kInterface, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                         PWS_VERSION_1_0, 0, nullptr, 0, nullptr) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_VotingManager_Initialize, TE_MSG_CALL_FAILED);
        if (manager) PWSObject_DeleteObject(manager);
        TULDestroyList(topics, 0);
        return -1;
    }
    // Published last, so a failed start leaves g_topics NULL and can be tried again.
    g_topics.store(topics);
    return 0;
}

PWSStatus VotingManager_Shutdown(void) {
    std::lock_guard<std::mutex> hold(g_startLock);
    // The table is taken out of g_topics before it is destroyed, so later calls find none, and a
    // second shutdown returns 0.
    TULList *topics = g_topics.exchange(nullptr);
    if (!topics) return 0;
    PWSStatus s = TULDestroyList(topics, 0);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_VotingManager_Shutdown, s);
}
