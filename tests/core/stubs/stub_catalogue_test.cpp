// Every stub of the catalogue, one row at a time: the argument checks (107 at the
// row's own id), the age and shape checks of the table (749, 144), the presets,
// the result rules of the three kinds (118 propagation, the seed rule of value
// stubs), the registry lookup of global stubs (550, 118) and the close shape.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <type_traits>

#include "pws_stubs.h"
#include "stub_fixture.h"

using namespace stubtest;

namespace {

// Loops over the rows of kStubRows and calls each stub through one uniform function pointer. For a
// row, a test builds a FakeObject whose table at the row's level holds the recording slot,
// prepares the argument words in a Call, runs the stub, and compares the returned word, the last
// error record, the error seed and the output storage with what the row declares. g_slot and
// g_lookup are globals that outlive a loop pass, so a test that changes them must set them again
// before the next row relies on them.
enum ArgKind { PWS_ARG_IN, PWS_ARG_OUT, PWS_ARG_OBJECT };
// What a stub writes to an output before it looks at the object's table. Call::preset has no case
// for PWS_PRESET_NONE and would expect zero bytes, so such an argument needs size 0 to be checked
// as untouched.
enum Preset { PWS_PRESET_NONE, PWS_PRESET_ZERO, PWS_PRESET_MINUS1 };
// Decides how a row is driven: a method is also tried with a null object, a global gets its object
// from the registry lookup, and a close stub works on the address of the caller's variable.
// PWS_SHAPE_WHOLE has no branch of its own, so its null-object check comes from a PWS_ARG_OBJECT
// entry in args.
enum Shape { PWS_SHAPE_METHOD, PWS_SHAPE_GLOBAL, PWS_SHAPE_WHOLE, PWS_SHAPE_CLOSE };
// Decides what counts as failure: a status fails when the slot answers nonzero, a value when the
// slot reports an error, and a made object when the slot reports and also answers 0.
enum Result { PWS_RESULT_STATUS, PWS_RESULT_VALUE, PWS_RESULT_VALUE16, PWS_RESULT_MADE };

struct ArgSpec {
    ArgKind kind;
    int required;
    Preset preset;
    size_t size;  // bytes the preset writes
};

// One stub as data. level and slot locate its procedure in the object's tables, minVersion is the
// oldest table version it accepts, and id is the location its own error records carry.
struct PWSStubRow {
    const char *name;
    const char *iface;
    uint32_t id;
    Shape shape;
    Result result;
    int level;
    uint32_t minVersion;
    int slot;
    int exported;
    int argCount;
    // The first argCount entries are read. The bound of 16 matches the arrays in Call, so both
    // must grow together.
    ArgSpec args[16];
    // Takes the object and the address of the variable holding it separately from words, which has
    // no entry for a PWS_ARG_OBJECT argument.
    uintptr_t (*invoke)(PWSObject *object, PWSObject **objectVar, const uintptr_t *words);
};

// Turns a word back into a typed argument. The branch has to be chosen at compile time, because a
// static_cast from an integer to a pointer type does not compile.
template <class T>
T stub_arg(uintptr_t w) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(w);
    else
        return static_cast<T>(w);
}

// Widens a result to a word through intptr_t, so a negative result is sign-extended: an int16_t of
// -1 becomes a word of all ones, which is exactly what failure_value gives for status and 16-bit
// rows.
template <class T>
uintptr_t stub_word(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return static_cast<uintptr_t>(static_cast<intptr_t>(v));
}

#include "pws_stub_rows.inc"

// Differs from 0x00 and 0xFF, the two bytes a preset can consist of, so a preset written over it
// is noticed.
constexpr unsigned char kSentinel = 0xA5;

// The words of one call: inputs 1, outputs pointing at sentinel-filled storage.
struct Call {
    // Packs the arguments and remembers in index which word belongs to which argument. For
    // {object, input, output} this gives words[0] = 1, words[1] = storage[2], index[1] = 0 and
    // index[2] = 1. The words point into this very Call, so a copy would still write to the
    // storage of the original.
    explicit Call(const PWSStubRow &row) : row(row) {
        std::memset(storage, kSentinel, sizeof storage);
        for (int i = 0, w = 0; i < row.argCount; ++i) {
            // An object argument takes no word and its index stays 0, so drop must not be called
            // for it: that would clear the first word instead.
            if (row.args[i].kind == PWS_ARG_OBJECT) continue;
            index[i] = w;
            words[w++] = row.args[i].kind == PWS_ARG_OUT ? reinterpret_cast<uintptr_t>(storage[i]) : 1;
        }
    }
    void drop(int arg) { words[index[arg]] = 0; }
    uintptr_t run(PWSObject *object) {
        // Set before the call because a close stub reads and clears this variable; the tests
        // inspect it afterwards.
        objectVar = object;
        return row.invoke(object, &objectVar, words);
    }
    bool untouched(int arg) const {
        for (size_t b = 0; b < sizeof storage[arg]; ++b)
            if (storage[arg][b] != kSentinel) return false;
        return true;
    }
    // The first bytes hold the preset, the rest is untouched.
    bool preset(int arg) const {
        const ArgSpec &a = row.args[arg];
        unsigned char expect = a.preset == PWS_PRESET_MINUS1 ? 0xFF : 0x00;
        // Compares all 16 bytes, so a preset that writes too much is caught too: with size 2 and
        // PWS_PRESET_MINUS1 the storage must read FF FF followed by fourteen A5.
        for (size_t b = 0; b < sizeof storage[arg]; ++b)
            if (storage[arg][b] != (b < a.size ? expect : kSentinel)) return false;
        return true;
    }
    const PWSStubRow &row;
    // Stubs write through these rows as typed pointers. Each row is 16 bytes long, so the
    // alignment of the array holds for every row.
    alignas(16) unsigned char storage[16][16];
    uintptr_t words[16] = {};
    int index[16] = {};
    PWSObject *objectVar = nullptr;
};

// Value and made stubs fail with 0, status and 16-bit stubs with -1 widened to a full word. A
// value stub's 0 is therefore ambiguous, and the tests read the error seed to tell a failure from
// a plain 0.
uintptr_t failure_value(const PWSStubRow &row) {
    return row.result == PWS_RESULT_VALUE || row.result == PWS_RESULT_MADE ? 0 : static_cast<uintptr_t>(intptr_t{-1});
}

std::string where(const PWSStubRow &row) { return std::string(row.name) + " (" + std::to_string(row.id) + ")"; }

// GoogleTest builds a new fixture for each test, so the registry member installs a fresh double
// and resets g_lookup before SetUp runs, and uninstalls the double when the test ends.
class StubCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        TEClearError(theGlobalSystem);
        g_slot = SlotBehaviour{};
    }
    // An object of the row's interface: a table at every level up to its own.
    FakeObject make(const PWSStubRow &row, uint32_t version, int levels = -1, int slots = 80) {
        // Tables are indexed from 0, so a level 2 row needs three of them. slots must exceed
        // row.slot wherever a test expects the procedure to be found.
        return FakeObject(levels < 0 ? row.level + 1 : levels, row.level, slots, version,
                          reinterpret_cast<PWSProc>(&stub_recording_slot));
    }
    // Runs the row against object: directly, or found through the registry double.
    uintptr_t run(const PWSStubRow &row, Call &call, PWSObject *object) {
        // The stub receives no object here and must obtain it from lookup_slot. The values stay in
        // g_lookup after the call, so later direct calls see them unless they are set again.
        if (row.shape == PWS_SHAPE_GLOBAL) {
            g_lookup.quality = 2;
            g_lookup.object = object;
            return call.run(nullptr);
        }
        return call.run(object);
    }
    // Uses non-fatal expectations, so one failing row is named by where() and the loop still
    // reaches the others.
    void expect_record(const PWSStubRow &row, int32_t type, int32_t code, uint32_t message) {
        Record r = last_record();
        EXPECT_EQ(r.type, type) << where(row);
        EXPECT_EQ(r.code, code) << where(row);
        EXPECT_EQ(r.location, row.id) << where(row);
        EXPECT_EQ(r.message, message) << where(row);
    }
    RegistryDouble registry;
};

// Guards the row list against lost, duplicated or misclassified rows. Adding a stub means updating
// these totals.
TEST_F(StubCatalogue, CountsMatchTheCatalogue) {
    std::set<std::string> names;
    int exported = 0, status = 0, value = 0, value16 = 0, made = 0;
    for (const PWSStubRow &row : kStubRows) {
        names.insert(row.name);
        exported += row.exported;
        status += row.result == PWS_RESULT_STATUS;
        value += row.result == PWS_RESULT_VALUE;
        value16 += row.result == PWS_RESULT_VALUE16;
        made += row.result == PWS_RESULT_MADE;
        // The six interfaces named here have their methods in the level 1 table; a row of another
        // interface must say level 2.
        EXPECT_EQ(row.level, std::string(row.iface) == "com.zyr.GenericInterface" ||
                                     std::string(row.iface) == "com.zyr.PWSUserData" ||
                                     std::string(row.iface) == "com.zyr.pwx.PWX" ||
                                     std::string(row.iface) == "com.zyr.PWS_API" ||
                                     std::string(row.iface) == "com.zyr.util.IdentifierFactory" ||
                                     std::string(row.iface) == "com.zyr.util.VotingMember"
                                 ? 1
                                 : 2)
            << where(row);
    }
    // The set drops repeated names, and the four result counts below add up to the same 216 + 43 +
    // 66 + 8 = 333, so no two rows share a name.
    EXPECT_EQ(names.size(), 333u);
    EXPECT_EQ(exported, 280);
    EXPECT_EQ(status, 216);
    EXPECT_EQ(value, 43);
    EXPECT_EQ(value16, 66);
    EXPECT_EQ(made, 8);
}

// Leaves out one argument at a time and expects exactly one record, no slot call and no registry
// lookup.
TEST_F(StubCatalogue, MissingObjectOrRequiredArgumentIs107AtTheRowsId) {
    for (const PWSStubRow &row : kStubRows) {
        FakeObject obj = make(row, row.minVersion);
        // Indices of the arguments to leave out, with -1 standing for the object. Optional
        // arguments are not listed, since a null there is no error.
        std::vector<int> drops;
        if (row.shape == PWS_SHAPE_METHOD) drops.push_back(-1);  // the object itself
        for (int i = 0; i < row.argCount; ++i)
            if (row.args[i].required && row.args[i].kind != PWS_ARG_OBJECT) drops.push_back(i);
        for (int i = 0; i < row.argCount; ++i)
            if (row.args[i].kind == PWS_ARG_OBJECT) drops.push_back(-1);
        if (row.shape == PWS_SHAPE_CLOSE) {
            // The address of the variable is what must be given.
            int32_t seed = TEGetErrorSeed();
            // A null object inside the variable is a legal input for a close stub, so the case to
            // refuse is a missing address.
            EXPECT_EQ(row.invoke(obj.get(), nullptr, nullptr), failure_value(row)) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed + 1) << where(row);
            expect_record(row, TE_ERROR, 0, TE_MSG_INVALID_PARAMETERS);
            continue;
        }
        for (int drop : drops) {
            // A new Call for each drop restores the arguments dropped before and refills the
            // sentinel storage.
            Call call(row);
            if (drop >= 0) call.drop(drop);
            g_slot.calls = 0;
            g_lookup.calls = 0;
            // The seed goes up by one for each reported error, so seed + 1 shows that the stub
            // reported once and nothing beneath it reported as well.
            int32_t seed = TEGetErrorSeed();
            uintptr_t r = drop >= 0 ? run(row, call, obj.get()) : call.run(nullptr);
            EXPECT_EQ(r, failure_value(row)) << where(row) << " drop " << drop;
            EXPECT_EQ(TEGetErrorSeed(), seed + 1) << where(row);
            expect_record(row, TE_ERROR, 0, TE_MSG_INVALID_PARAMETERS);
            EXPECT_EQ(g_slot.calls, 0) << where(row);
            EXPECT_EQ(g_lookup.calls, 0) << where(row) << ": nothing is looked up after 107";
            for (int i = 0; i < row.argCount; ++i)
                if (row.args[i].kind == PWS_ARG_OUT && i != drop) {
                    // The argument checks come before the presets, so a refused call must leave
                    // the caller's other outputs exactly as they were.
                    EXPECT_TRUE(call.untouched(i)) << where(row) << " output " << i;
                }
        }
    }
}

// The table is complete and holds working slots, so its version alone causes the refusal.
TEST_F(StubCatalogue, TooOldTableIs749WithOutputsAtTheirPresets) {
    for (const PWSStubRow &row : kStubRows) {
        // One step below the minimum: 0x01000200, or 0x01000300 for the 1.1 interfaces.
        uint32_t old = row.minVersion == PWS_VERSION_1_1 ? PWS_VERSION_1_0 : 0x01000200u;
        FakeObject obj = make(row, old);
        Call call(row);
        uintptr_t r = run(row, call, obj.get());
        EXPECT_EQ(r, failure_value(row)) << where(row);
        expect_record(row, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD);
        EXPECT_EQ(g_slot.calls, 0) << where(row);
        for (int i = 0; i < row.argCount; ++i)
            if (row.args[i].kind == PWS_ARG_OUT) {
                // Unlike after a 107, the presets are already in place here: the stub writes them
                // between the argument checks and the look at the table.
                EXPECT_TRUE(call.preset(i)) << where(row) << " output " << i;
            }
        if (row.shape == PWS_SHAPE_CLOSE) {
            // Nothing was closed, so the caller must keep its reference.
            EXPECT_EQ(call.objectVar, obj.get()) << where(row);
        }
    }
}

// Covers the three ways a procedure can be absent. A table that is missing or too short reads as
// too old, while a slot that exists but is null reads as unimplemented.
TEST_F(StubCatalogue, MissingLevelShortTableOrEmptySlotIsRefusedWithoutACall) {
    for (const PWSStubRow &row : kStubRows) {
        {
            // Passing level as the number of tables leaves out just the one needed: for level 2
            // only tables 0 and 1 exist.
            FakeObject shallow = make(row, row.minVersion, row.level);  // no table at the level
            Call call(row);
            EXPECT_EQ(run(row, call, shallow.get()), failure_value(row)) << where(row);
            expect_record(row, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD);
        }
        {
            // With row.slot slots the last valid index is row.slot - 1, which tests the boundary
            // of the stub's range check.
            FakeObject shortTable = make(row, row.minVersion, -1, row.slot);  // slot just past the end
            Call call(row);
            EXPECT_EQ(run(row, call, shortTable.get()), failure_value(row)) << where(row);
            expect_record(row, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD);
        }
        {
            FakeObject empty = make(row, row.minVersion);
            // Only this slot is emptied. The others still record, so a stub that read a
            // neighbouring slot would show up in g_slot.calls.
            empty.table(row.level)->procs[row.slot] = nullptr;
            Call call(row);
            EXPECT_EQ(run(row, call, empty.get()), failure_value(row)) << where(row);
            expect_record(row, TE_ERROR, 0, TE_MSG_UNIMPLEMENTED);
        }
        EXPECT_EQ(g_slot.calls, 0) << where(row);
    }
}

TEST_F(StubCatalogue, SuccessCallsTheSlotAtTheInterfacesLevelWithTheObjectFirst) {
    for (const PWSStubRow &row : kStubRows) {
        // The newest table any stub accepts; the other levels hold only empty slots.
        FakeObject obj = make(row, PWS_VERSION_1_1);
        Call call(row);
        // Resets the call counter, because the expectation below is one call for this row and not
        // a running total.
        g_slot = SlotBehaviour{};
        // A status stub succeeds only on 0. The 42 for the other kinds shows that the slot's
        // answer comes back unchanged.
        g_slot.answer = row.result == PWS_RESULT_STATUS ? 0 : 42;
        int32_t seed = TEGetErrorSeed();
        uintptr_t r = run(row, call, obj.get());
        EXPECT_EQ(r, row.result == PWS_RESULT_STATUS ? 0u : 42u) << where(row);
        EXPECT_EQ(g_slot.calls, 1) << where(row);
        EXPECT_EQ(g_slot.lastObject, obj.get()) << where(row);
        EXPECT_EQ(TEGetErrorSeed(), seed) << where(row) << ": success leaves no record";
        if (row.shape == PWS_SHAPE_CLOSE) {
            EXPECT_EQ(call.objectVar, nullptr) << where(row);
        }
        if (row.shape == PWS_SHAPE_GLOBAL) {
            EXPECT_EQ(g_lookup.name, row.iface) << where(row);
            // The stub must ask the registry for its own minimum version, not for the version of
            // the table it finds.
            EXPECT_EQ(g_lookup.version, row.minVersion) << where(row);
        }
    }
}

// Each result kind recognises failure differently, so each has its own branch with its own number
// of expected records.
TEST_F(StubCatalogue, FailingSlotIsPassedUpAs118) {
    for (const PWSStubRow &row : kStubRows) {
        FakeObject obj = make(row, row.minVersion);
        Call call(row);
        g_slot = SlotBehaviour{};
        int32_t seed = TEGetErrorSeed();
        if (row.result == PWS_RESULT_STATUS) {
            // The slot answers 5 without reporting: the caller gets -1, and the 5 survives as the
            // code of the stub's single record.
            g_slot.answer = 5;
            EXPECT_EQ(run(row, call, obj.get()), failure_value(row)) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed + 1) << where(row);
            expect_record(row, TE_ERRORINFO, 5, TE_MSG_CALL_FAILED);
            if (row.shape == PWS_SHAPE_CLOSE) {
                EXPECT_EQ(call.objectVar, obj.get()) << where(row);
            }
        } else if (row.result == PWS_RESULT_MADE) {
            // What a made slot answers is the caller's even when it reported: the object
            // comes back with the slot's own record only.
            g_slot.answer = 42;
            g_slot.report = true;
            EXPECT_EQ(run(row, call, obj.get()), 42u) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed + 1) << where(row) << ": the slot's record alone";
            // Nothing made and a report: a failure, passed up as any value slot's.
            Call again(row);
            // report is still true from the call above, so the changed answer is what turns the
            // made result into a failure.
            g_slot.answer = 0;
            seed = TEGetErrorSeed();
            EXPECT_EQ(run(row, again, obj.get()), 0u) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed + 2) << where(row) << ": the slot's record, then the stub's";
            expect_record(row, TE_ERRORINFO, 0, TE_MSG_CALL_FAILED);
        } else {
            // A value slot fails by reporting; its value is not looked at.
            g_slot.answer = 42;
            g_slot.report = true;
            EXPECT_EQ(run(row, call, obj.get()), failure_value(row)) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed + 2) << where(row) << ": the slot's record, then the stub's";
            expect_record(row, TE_ERRORINFO, 0, TE_MSG_CALL_FAILED);
        }
        // Drops the records of this row, so that the next one starts with no error pending.
        TEClearError(theGlobalSystem);
    }
}

// A value stub compares the seed before and after its slot call. That comparison, not the value or
// an already pending error, decides whether it failed.
TEST_F(StubCatalogue, ValueStubsFollowTheSeedRule) {
    for (const PWSStubRow &row : kStubRows) {
        if (row.result == PWS_RESULT_STATUS) continue;
        FakeObject obj = make(row, row.minVersion);
        g_slot = SlotBehaviour{};
        // A value of 0 without a report is a value, not a failure.
        {
            TEClearError(theGlobalSystem);
            Call call(row);
            int32_t seed = TEGetErrorSeed();
            EXPECT_EQ(run(row, call, obj.get()), 0u) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed) << where(row);
        }
        // An error pending from before the call does not make the call fail.
        {
            TE_REPORT(TE_ERROR, 0, 9998, TE_MSG_INVALID_PARAMETERS);
            // Asserted straight after a report, so 0 is the answer TEIsError gives while an error
            // is pending. Without a pending error the case would prove nothing.
            ASSERT_EQ(TEIsError(), 0);
            Call call(row);
            g_slot.answer = 7;
            // Taken after the deliberate report, so that only records made during the call would
            // change it.
            int32_t seed = TEGetErrorSeed();
            EXPECT_EQ(run(row, call, obj.get()), 7u) << where(row);
            EXPECT_EQ(TEGetErrorSeed(), seed) << where(row);
            // The older record must still be the last one, neither replaced nor cleared by the
            // successful call.
            EXPECT_EQ(last_record().location, 9998u) << where(row);
        }
        TEClearError(theGlobalSystem);
    }
}

TEST_F(StubCatalogue, GlobalStubsReport550WhenNothingIsRegisteredAnd118WhenTheLookupFails) {
    for (const PWSStubRow &row : kStubRows) {
        if (row.shape != PWS_SHAPE_GLOBAL) continue;
        FakeObject obj = make(row, row.minVersion);
        g_slot = SlotBehaviour{};
        {
            Call call(row);
            g_lookup.quality = 3;
            // The null object decides this case: quality 3 on its own does not make the lookup a
            // hit.
            g_lookup.object = nullptr;
            EXPECT_EQ(call.run(nullptr), failure_value(row)) << where(row);
            Record r = last_record();
            EXPECT_EQ(r.message, static_cast<uint32_t>(PWS_MSG_NO_INTERFACE)) << where(row);
            EXPECT_EQ(r.location, row.id) << where(row);
            EXPECT_EQ(r.type, TE_ERROR) << where(row);
            // The record names the interface that was not found.
            EXPECT_EQ(r.text, row.iface) << where(row);
            for (int i = 0; i < row.argCount; ++i)
                if (row.args[i].kind == PWS_ARG_OUT) {
                    EXPECT_TRUE(call.preset(i)) << where(row) << " output " << i;
                }
        }
        {
            Call call(row);
            // The record below carries -1 and not 5, because the global stub sees what the lookup
            // stub returned after turning the slot's 5 into a failure.
            g_lookup.status = 5;
            EXPECT_EQ(call.run(nullptr), failure_value(row)) << where(row);
            expect_record(row, TE_ERRORINFO, -1, TE_MSG_CALL_FAILED);
            // g_lookup is not reset between rows, so a leftover status would make the next lookup
            // fail.
            g_lookup.status = 0;
        }
        {
            // A partial match serves like a full one.
            Call call(row);
            g_lookup.quality = 1;
            g_lookup.object = obj.get();
            g_slot.answer = row.result == PWS_RESULT_STATUS ? 0 : 3;
            EXPECT_EQ(call.run(nullptr), row.result == PWS_RESULT_STATUS ? 0u : 3u) << where(row);
        }
        // Of the three calls only the last got an object, so the slot ran once.
        EXPECT_EQ(g_slot.calls, 1) << where(row);
    }
}

// The fixture's destructor also sets the global to null, so nothing has to be restored here.
TEST_F(StubCatalogue, GlobalStubWithoutARegistryFailsCleanly) {
    PWSSetGlobalPWX(nullptr);
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(DPOpenFile("x", "r"), nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed + 2);  // the lookup stub's 107, then this stub's 118
    Record r = last_record();
    // The last record is the outer one, located at the id of DPOpenFile.
    EXPECT_EQ(r.location, 1300u);
    EXPECT_EQ(r.message, static_cast<uint32_t>(TE_MSG_CALL_FAILED));
}

// Closing a variable that is already null is a success that leaves no record, whereas a null
// address of the variable is an error. This lets a caller close twice.
TEST_F(StubCatalogue, CloseStubOnAnEmptyVariableCallsNothing) {
    for (const PWSStubRow &row : kStubRows) {
        if (row.shape != PWS_SHAPE_CLOSE) continue;
        PWSObject *none = nullptr;
        int32_t seed = TEGetErrorSeed();
        EXPECT_EQ(row.invoke(nullptr, &none, nullptr), 0u) << where(row);
        EXPECT_EQ(TEGetErrorSeed(), seed) << where(row);
        EXPECT_EQ(g_slot.calls, 0) << where(row);
    }
}

}  // namespace
