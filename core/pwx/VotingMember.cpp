/*
 * VotingMember.cpp - "com.zyr.util.VotingMember", the base class of every member of
 * a vote: it keeps the electable object (the object a member hands out when it wins)
 * in a record of its own instance word.  Casting a vote is each member class's own.
 */
#include <cerrno>

#include "cp_mem.h"
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pws_voting.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


// Gives each voting member a small heap record, reached through instance word 1, that remembers
// one object for the member to hand out. Registering the class adds a startup listener that
// allocates the record and a delete listener that frees it; the getter and setter work on it in
// between and report an error if it is absent. The base vote method always fails, so a class that
// is to take part must supply its own.
const char kClass[] = PWS_IFACE_VotingMember;

struct MemberRecord {
    // Borrowed: nothing here deletes this object, neither on replacement nor when the member goes.
    PWSObject *electable;
};

PWSClassOnce g_once;

MemberRecord *record_of(PWSObject *member) { return reinterpret_cast<MemberRecord *>(member->instance[1]); }

PWSStatus startup(PWSObject *member) {
    if (!member) return PWS_BAD_ARGS(PWS_FN_PWS_VotingMember_Startup);
    auto *r = static_cast<MemberRecord *>(cp_malloc(sizeof(MemberRecord)));
    if (!r) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_PWS_VotingMember_Startup, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    r->electable = nullptr;
    member->instance[1] = reinterpret_cast<uintptr_t>(r);
    return 0;
}

// Clearing the word makes record_of answer NULL, so a later get or set reports an error instead of
// touching freed memory.
PWSStatus remove(PWSObject *member) {
    if (!member) return PWS_BAD_ARGS(PWS_FN_PWS_VotingMember_Delete);
    cp_free(record_of(member));
    member->instance[1] = 0;
    return 0;
}

PWSStatus add_listeners(void) {
    PWSStatus s = PWSObject_RegisterClassStartupListener(kClass, PWS_VERSION_1_0, startup, 0);
    // Added only once the startup listener is in place; the first failure is what the caller gets.
    if (s == 0) s = PWSObject_RegisterClassDeleteListener(kClass, PWS_VERSION_1_0, remove, 0);
    return s;
}

}  // namespace

PWSStatus PWS_VotingMember_VMCastVote(PWSObject *member, uint32_t, const char *, PWSObject **, int32_t,
                                      int32_t *vote) {
    if (!member || !vote) return PWS_BAD_ARGS(PWS_FN_PWS_VotingMember_VMCastVote);
    *vote = 0;
    // The -1 makes elect abandon the vote, so one member without its own cast method spoils the
    // election for its whole topic.
    PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_VotingMember_VMCastVote, TE_MSG_UNIMPLEMENTED);
    return -1;
}

PWSStatus PWS_VotingMember_VMGetElectedObject(PWSObject *member, uint32_t, PWSObject **object) {
    if (!member || !object) return PWS_BAD_ARGS(PWS_FN_PWS_VotingMember_VMGetElectedObject);
    *object = nullptr;
    MemberRecord *r = record_of(member);
    if (!r) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_VotingMember_VMGetElectedObject, TE_MSG_CALL_FAILED);
        return -1;
    }
    *object = r->electable;
    // Succeeds with a NULL object if none was ever set, so a vote can have a winner and still
    // elect nothing.
    return 0;
}

PWSStatus PWS_VotingMember_VMSetElectableObject(PWSObject *member, PWSObject *object) {
    if (!member) return PWS_BAD_ARGS(PWS_FN_PWS_VotingMember_VMSetElectableObject);
    MemberRecord *r = record_of(member);
    if (!r) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_VotingMember_VMSetElectableObject, TE_MSG_CALL_FAILED);
        return -1;
    }
    // NULL is accepted and clears the earlier choice.
    r->electable = object;
    return 0;
}

// Losing needs no action here; returning 0 lets tell_losers go on to the next member.
PWSStatus PWS_VotingMember_VMNotElected(PWSObject *member, uint32_t) { return member ? 0 : PWS_BAD_ARGS(PWS_FN_PWS_VotingMember_VMNotElected); }

PWSStatus PWS_VotingMember_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1,
                                     {PWS_SLOTS_VotingMember},
                                     PWS_FN_PWS_VotingMember_RegisterClass, add_listeners);
}
