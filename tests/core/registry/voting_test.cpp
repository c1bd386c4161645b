// The identifier factory and voting: UUID texts, the winner of a vote and the losers
// told, no winner, votes on unknown or emptied topics, election numbers, a member
// without a vote of its own, deregistration, and votes from several threads at once.
#include <set>
#include <thread>

#include "registry_fixture.h"

using namespace regtest;

namespace {

// What a test gives a member and learns from it: vote is the number it casts, elections lists the
// election numbers it was asked in, and lost those it was told it had lost. Members keep its
// address, so it must not move while votes are held.
struct Voter {
    explicit Voter(int32_t v = 0) : vote(v) {}
    int32_t vote;
    std::vector<uint32_t> elections;
    std::vector<uint32_t> lost;
};

// Notes the election before answering, so even a vote of 0 or less leaves a trace. The vectors are
// not locked; a Voter must be used by one thread at a time.
PWSStatus cast_proc(PWSObject *self, uint32_t election, const char *, PWSObject **, int32_t, int32_t *vote) {
    auto *v = context_of<Voter>(self, 1);
    v->elections.push_back(election);
    *vote = v->vote;
    return 0;
}

PWSStatus lost_proc(PWSObject *self, uint32_t election) {
    context_of<Voter>(self, 1)->lost.push_back(election);
    return 0;
}

class Voting : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // The member class and the manager are set up on the fresh registry before the lookup,
        // which would find no manager otherwise. TearDown shuts voting down before the registry
        // goes.
        ASSERT_EQ(PWS_VotingMember_RegisterClass(), 0);
        ASSERT_EQ(VotingManager_Initialize(), 0);
        int16_t quality = 0;
        manager = find("com.zyr.util.VotingManager", PWS_VERSION_1_0, {}, &quality);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(VotingManager_Shutdown(), 0);
        RegistryTest::TearDown();
    }

    // With ownVote false the library's own VMCastVote stays in the slot, which makes a vote fail.
    // The loss procedure is bound in slot 3 either way.
    PWSObject *member(Voter *v, PWSObject *electable, bool ownVote = true) {
        PWSObject *m = callback_object("com.zyr.util.VotingMember", 1,
                                       ownVote ? PWSSlot(cast_proc) : PWSSlot(PWS_VotingMember_VMCastVote), v);
        m->vepv->tables[1]->procs[3] = PWSSlot(lost_proc);
        EXPECT_EQ(VMSetElectableObject(m, electable), 0);
        return m;
    }

    PWSObject *vote(const char *topic, PWSStatus expect = 0) {
        // Starts as a non-null dummy, so a null result proves that VMVote wrote it, also when the
        // vote fails.
        PWSObject *elected = reinterpret_cast<PWSObject *>(1);
        EXPECT_EQ(VMVote(manager, topic, nullptr, 0, &elected), expect);
        return elected;
    }

    PWSStatus enrol(PWSObject *m, const char *topic) {
        return VMRegisterVotingMember(manager, m, topic);
    }

    PWSObject *manager = nullptr;
};

TEST_F(Voting, HighestFirstVoteWinsAndTheOthersAreToldTheyLost) {
    // b and c tie at 5, and b wins because it was enrolled first; c is told it lost just as a is
    // with 3.
    Voter a{3}, b{5}, c{5};
    PWSObject *ea = plain_object(), *eb = plain_object(), *ec = plain_object();
    PWSObject *ma = member(&a, ea), *mb = member(&b, eb), *mc = member(&c, ec);
    for (PWSObject *m : {ma, mb, mc}) ASSERT_EQ(enrol(m, "t.topic"), 0);
    // A second entry would ask b twice in one election, and its list would no longer equal a's.
    ASSERT_EQ(enrol(mb, "t.topic"), 0);  // twice: one entry
    EXPECT_EQ(vote("t.topic"), eb);
    ASSERT_EQ(a.elections.size(), 1u);
    EXPECT_EQ(b.elections, a.elections);
    EXPECT_EQ(a.lost, a.elections);
    EXPECT_EQ(c.lost, a.elections);
    EXPECT_TRUE(b.lost.empty());

    // Nobody above 0: no winner, everybody lost; election numbers follow each other.
    a.vote = 0;
    b.vote = -4;
    c.vote = 0;
    EXPECT_EQ(vote("t.topic"), nullptr);
    ASSERT_EQ(b.elections.size(), 2u);
    EXPECT_EQ(b.elections[1], b.elections[0] + 1);
    EXPECT_EQ(b.lost.size(), 1u);
    for (PWSObject *o : {ea, eb, ec}) PWSObject_DeleteObject(o);
}

TEST_F(Voting, UnknownAndEmptiedTopicsElectNobody) {
    Voter a{1};
    // Without an electable object even a winning member yields null, so the probe below is judged
    // by its election numbers and not by the result.
    PWSObject *m = member(&a, nullptr);
    ASSERT_EQ(enrol(m, "t.once"), 0);
    EXPECT_EQ(vote("t.never"), nullptr);
    ASSERT_EQ(PWS_VotingManager_VMDeregisterVotingMember(manager, m, "t.once"), 0);  // deletes it
    EXPECT_EQ(PWS_VotingManager_VMDeregisterVotingMember(manager, m, "t.once"), 0);
    EXPECT_EQ(vote("t.once"), nullptr);

    // The counter moved for the emptied topic only.
    Voter probe{1};
    PWSObject *p = member(&probe, nullptr);
    ASSERT_EQ(enrol(p, "t.probe"), 0);
    vote("t.probe");
    vote("t.never");
    vote("t.once");
    vote("t.probe");
    ASSERT_EQ(probe.elections.size(), 2u);
    // If the first probe vote is election n, the unknown topic takes no number, the emptied one
    // takes n+1 and the second probe vote gets n+2.
    EXPECT_EQ(probe.elections[1], probe.elections[0] + 2);
}

TEST_F(Voting, AMemberWithoutAVoteOfItsOwnMakesTheVoteFail) {
    Voter a{7}, b{1};
    ASSERT_EQ(enrol(member(&a, nullptr), "t.fail"), 0);
    ASSERT_EQ(enrol(member(&b, nullptr, false), "t.fail"), 0);
    EXPECT_EQ(vote("t.fail", -1), nullptr);
    EXPECT_EQ(last_record(TE_ERROR).message, 144u);
    // The member with 7 was enrolled first, yet a failed vote has no winner and tells nobody that
    // they lost.
    EXPECT_TRUE(a.lost.empty());
}

TEST_F(Voting, VotesOnManyThreadsGetDistinctElections) {
    constexpr int kThreads = 4, kVotes = 50;
    std::vector<std::vector<uint32_t>> seen(kThreads);
    // Sized once up front, because members keep the address of their element. Each thread votes on
    // its own topic, so only one thread touches a given Voter, while the manager and its election
    // numbers are shared by all.
    std::vector<Voter> voters(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        voters[t].vote = 1;
        std::string topic = "t.thread" + std::to_string(t);
        ASSERT_EQ(enrol(member(&voters[t], nullptr), topic.c_str()), 0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::string topic = "t.thread" + std::to_string(t);
            for (int i = 0; i < kVotes; ++i) {
                PWSObject *elected = nullptr;
                VMVote(manager, topic.c_str(), nullptr, 0, &elected);
            }
        });
    for (auto &th : threads) th.join();
    std::set<uint32_t> all;
    for (const Voter &v : voters) all.insert(v.elections.begin(), v.elections.end());
    // The set drops duplicates, so 4 threads with 50 votes each must leave exactly 200 numbers; a
    // number given out twice or a vote not cast would make it smaller.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kVotes));
}

TEST_F(Voting, IdentifierFactoryGivesNewThirtySixCharacterTexts) {
    PWSObject *factory = PWS_IdentifierFactory_CreateObject();
    ASSERT_NE(factory, nullptr);
    std::set<std::string> seen;
    // Flag 0 comes twice to show that equal arguments still give different texts; all four must
    // differ. Each text is the caller's to free.
    for (uintptr_t flag : {0u, 1u, 0u, 7u}) {
        char *text = nullptr;
        ASSERT_EQ(IDFGetUUIDByObject(factory, flag, &text), 0);
        ASSERT_NE(text, nullptr);
        std::string s = text;
        cp_free(text);
        ASSERT_EQ(s.size(), 36u);
        for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(s[i], '-') << s;
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef-"), std::string::npos) << s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(PWS_IdentifierFactory_IDFGetUUID(factory, 0, nullptr), -1);
    EXPECT_EQ(last_record().message, 107u);
    PWSObject_DeleteObject(factory);
}

}  // namespace
