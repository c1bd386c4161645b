// The procedure interface: every number of the generated table resolves to one
// address, unknown numbers fail through the stub with one record, bad arguments, the
// class registered once, and the object found through the registry.
#include "pws_tables.h"
#include "registry_fixture.h"

using namespace regtest;

namespace {

using ProcedureInterface = RegistryTest;

TEST_F(ProcedureInterface, EveryNumberOfTheTableResolvesToTheSameAddress) {
    PWSObject *api = PWS_PWS_API_CreateObject();
    ASSERT_NE(api, nullptr);
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(pws_proc_table_count, 0u);
    for (size_t i = 0; i < pws_proc_table_count; ++i) {
        const PWSProcRow &row = pws_proc_table[i];
        void *first = nullptr, *second = nullptr;
        ASSERT_EQ(PWSCoreGetProcedure(api, row.number, &first), 0) << row.number;
        ASSERT_EQ(PWSCoreGetProcedure(api, row.number, &second), 0) << row.number;
        EXPECT_NE(first, nullptr) << row.number;
        EXPECT_EQ(first, second) << row.number;
        EXPECT_EQ(first, row.address) << row.number;
    }
    // A known number gives the real function.
    void *proc = nullptr;
    // The loop takes its expected addresses from the table itself; this number is checked against
    // a function named here, so a wrong row for it would show.
    ASSERT_EQ(PWSCoreGetProcedure(api, 552, &proc), 0);
    EXPECT_EQ(proc, reinterpret_cast<void *>(&PWSObject_DeleteObject));
    EXPECT_EQ(PWSObject_DeleteObject(api), 0);
}

TEST_F(ProcedureInterface, UnknownNumbersFailWithOneRecordFromTheStub) {
    PWSObject *api = PWS_PWS_API_CreateObject();
    ASSERT_NE(api, nullptr);
    // Each number is asked twice: first of the method, which returns -1, clears the output and
    // leaves the error seed alone, then through PWSCoreGetProcedure, which adds exactly one
    // record.
    for (uint32_t number : {0u, 1001u, 1801u, 16461u, 0xFFFFFFFFu}) {
        // The method itself reports nothing.
        void *out = &out;
        int32_t seed = TEGetErrorSeed();
        EXPECT_EQ(PWS_PWS_API_PWSCoreGetProcedure(api, number, &out), -1) << number;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(TEGetErrorSeed(), seed);

        // out is pointed at itself again, because the null left by the first call would hide a
        // second call that does not clear it.
        out = &out;
        EXPECT_EQ(PWSCoreGetProcedure(api, number, &out), -1) << number;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(TEGetErrorSeed(), seed + 1) << number;
        Record r = last_record();
        EXPECT_EQ(r.message, 118u);
        EXPECT_EQ(r.location, 695u);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.type, TE_ERRORINFO);
        // Clears the record so that the next number starts with no error left over.
        TEClearError(theGlobalSystem);
    }
    EXPECT_EQ(PWSObject_DeleteObject(api), 0);
}

// Unlike an unknown number, a missing argument is recorded by the method itself and the output is
// not cleared: out still holds its own address after the call.
TEST_F(ProcedureInterface, MissingArgumentsAreReportedAndLeaveTheOutputAlone) {
    void *out = &out;
    EXPECT_EQ(PWS_PWS_API_PWSCoreGetProcedure(nullptr, 552, &out), -1);
    EXPECT_EQ(out, &out);
    Record r = last_record();
    EXPECT_EQ(r.message, 107u);
    EXPECT_EQ(r.location, 705u);
    PWSObject *api = PWS_PWS_API_CreateObject();
    EXPECT_EQ(PWS_PWS_API_PWSCoreGetProcedure(api, 552, nullptr), -1);
    EXPECT_EQ(last_record().message, 107u);
    EXPECT_EQ(PWSObject_DeleteObject(api), 0);
}

TEST_F(ProcedureInterface, ClassOnceObjectsManyAndFoundThroughTheRegistry) {
    EXPECT_EQ(PWS_PWS_API_RegisterClass(), 0);
    EXPECT_EQ(PWS_PWS_API_RegisterClass(), 0);
    PWSObject *a = PWS_PWS_API_CreateObject();
    PWSObject *b = PWS_PWS_API_CreateObject();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Objects of the class share one method table, so deleting b must leave the table usable for
    // a.
    EXPECT_EQ(a->vepv, b->vepv);
    EXPECT_EQ(PWSObject_DeleteObject(b), 0);

    // From here on the registry owns a, so the test deletes b and leaves a alone.
    ASSERT_EQ(reg(a, PWS_IFACE_PWS_API, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_VERSION_1_0), 0);
    int16_t quality = 0;
    EXPECT_EQ(find(PWS_IFACE_PWS_API, PWS_VERSION_1_0, {}, &quality), a);
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    // It stays until the registry goes, and the registry deletes it then.
    EXPECT_EQ(PWXDeregisterInterface(registry, a), -1);
    EXPECT_EQ(find(PWS_IFACE_PWS_API, PWS_VERSION_1_0), a);
}

}  // namespace
