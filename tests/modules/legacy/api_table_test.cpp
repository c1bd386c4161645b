// The old interface object that every old-style extension is handed: its header words,
// exactly the slots the system no longer provides left NULL, every other slot an adapter
// of the module reaching the function of its name, and the three entries whose call
// differs from today's function.
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "formcore_slots.h"
#include "tu_list.h"
#include "tu_misc.h"
#include "tu_string.h"
#include "legacy_fixture.h"

namespace legacytest {
namespace {

// The old interface as the previous version defined it, slot by slot in order ("-" for
// a slot this system leaves NULL; "*N" for N such slots).
const char kTableA[] =
    "cp_malloc cp_realloc cp_free cp_strlen cp_strcpy cp_strcat cp_strcmp cp_strdup cp_strchr cp_memcpy cp_strncmp "
    "cp_strrchr cp_strstr cp_freelist "
    "FCIRegisterFunction FCIDeregisterFunction FCIBulkRegisterFunction FCIGetPackageList FCIGetFunctionList "
    "UFLWriteForm UFLReadForm UFLCreate UFLDestroy UFLGetLiteralByRef UFLSetLiteralByRef UFLGetUserData "
    "UFLSetUserData UFLGetInfo UFLSetLiteral UFLGetLiteral UFLSetFormula UFLDuplicate UFLDereference UFLEncloseFile "
    "UFLExtractFile UFLRemoveEnclosure "
    "UFLGetLibVersion UFLVersionCheck TUGetLibVersion InitPWS "
    "TUSpacesToUnderscores TURemoveEscapes TUAddEscapes TUCSMatchWildcards TUCIMatchWildcards TUFreeList TUBuildList "
    "TURealloc TUStrdup TUFree TUFarRealloc TUFarFree TURegisterCallback TUIdle TUDeRegisterCallback "
    "TUGetCallbackInfo TUCallCallback TUGetCallbacks TUDestroyCallbacks "
    "- - "
    "TEGetLibVersion TERegisterStrError TEVRegisterError TERetrieveError TERetrieveErrorBySystem TEClearError "
    "TEClearErrorBySystem TEIsErrorBySystem TEDisableHandler TEEnableHandler TEIsHandlerEnabled TEGetErrorStack "
    "TEGetErrorStackBySystem TEIsError "
    "TGGetLibVersion TGRegisterGlobal "
    "Legacy_AddShutdownFunction Legacy_RemoveShutdownFunction Legacy_RegisterExtension Legacy_DeregisterExtension "
    "Legacy_GetExtensionList PWXScanForExtensions Legacy_LoadExtension Legacy_GetExtensionUserData "
    "Legacy_SetExtensionUserData "
    "FCIGetFunctionHelp UFLSetGlobalData UFLGetGlobalData "
    "cp_memset cp_strupr cp_strlwr cp_strncpy cp_strncat cp_stricmp cp_strnicmp cp_stristr cp_strpbrk cp_append "
    "UFLSetFormData UFLGetFormData FCIDefaultHelpFunction "
    "UFLCreateSignature UFLDeleteSignature UFLVerifySignature UFLVerifyAllSignatures - "
    "UFLGetSignatureVerificationStatus UFLIsDigitalSignaturesAvailable UFLSignerExists";
// A name's position in this text is its slot number, so adding or dropping a word shifts every
// slot after it. The pieces are joined by the compiler with nothing between them, which is why
// each one but the last ends in a space: without it two names would fuse into one and the count
// would fall short. The runs and single dashes here come to 74 empty slots, which leaves 238 named
// ones out of 312.
const char kTableB[] =
    "UFLVGetByNumber - - UFLGetRefCode UFLSetRefCode UFLGetChildren UFLGetLast UFLGetParent UFLGetNext "
    "UFLGetPrevious UFLSetIdentifier UFLSetType UFLWriteFormPool - UFLReadFormPool - "
    "UFLDecodeFromMemory UFLEncodeFromMemory UFLEncodeFromFile UFLDecodeFromFile UFLSetCoordinates "
    "UFLFindByEnclosure UFLGetFlags UFLCountChildren UFLGetBinMemLiteralByRef UFLSetBinMemLiteralByRef "
    "UFLValidOptionByVersion UFLFindCodeByName UFLFindNameByCode UFLOKToTransmit UFLGenerateUniqueName "
    "UFLBuildTabbedList UFLNodeDebug UFLGetFormFromResource UFLCopyNode UFLPasteNode UFLGetDepth UFLGetChangeList "
    "UFLGetFormatChangeList UFLGetCheckRec UFLGetFormatResult UFLSetCheckRecUserData UFLGetReference "
    "UFLGetItemTypeCount UFLGetOptionTypeCount UFLGetTopNode UFLGetLineNumbers UFLWriteFormToString "
    "UFLReadFormFromString UFLMerge UFLMergeOptions UFLGetFormVersion UFLGetLiteralWithEncoding "
    "UFLSetLiteralWithEncoding - PWSGetVEKVersion "
    "TULCreateHash TULCreate TULSetByKey TULGetByKey TULDestroyList TULDestroyByKey TULGetSize TULGetNext "
    "TULStringFree TULReleaseEntryLock TULAddRef TULReleaseRef TULSetOption TULGetOption TULGet TULSet TULDestroy "
    "TULGetChangeSeed TULLockOrder TULUnlockOrder TULAppend TULStringKeyCompare TULStringKeyHash TULPointerKeyHash "
    "TULAppendList TULClear TULSort TULLockList TULUnlockList "
    "TUSetHInstance TUSetVEKHInstance TUGetHInstance TUGetVEKHInstance TUIntelByteOrder TUSwapShortByteOrder "
    "TUSwapLongByteOrder TUSetFileDate - "
    "TUConvertFileDelimiter TUGetPlatformInfo TUFreePlatformInfo TUConvertConfigPathToFullPath TUGetPathOfSelf "
    "TUDiskFree TUCopyFileByName TUMakeBackupFile TUSaveFile TULoadFile TUEraseFiles TUStat TUUnixToDos TUStrcmp "
    "TUStrstr TUStrlen TUStricmp TUStrnicmp TUStrToLower TUStrToUpper TUStrcat TUStrtok TUStrFreq TUStrSkip "
    "TUStrNumeric TUNumDigits TUBlankStr TUMatchWildcards TUKillDoubleSlash TUKillLeadingWhitespace "
    "TUKillTrailingWhitespace TUFindTrailer TURemoveExtraSeparators TUBuildArgs TUBuildArgsList "
    "TUConvertSearchToList TUFindNextWord TUGetCWD TUGetFullPath TUExtrFileName TUExtrDirName TUGetopt TUMemcpy "
    "TUReadConfigByFileName TUCreateTempFileWithSuffix TUCreateTempFile TUFixFileName "
    "TUConvertVersionStringToNumber TUConvertVersionNumberToString TUCountVariableArgs TUWordWrap "
    "TURemoveTrailingDelimiters TUOpendir TUReaddir TUClosedir TURewinddir TUGetCurrentThreadID TUCompareThreadIDs "
    "TUCreateMutex TURemoveMutex TUWaitForMutex TUWaitFor2Mutexes TUReleaseMutex TUURLEncode TUURLDecode "
    "TUPathExists TUIsDir *26 "
    "DPOpenFile DPOpenMem - DPClose DPEof DPRead - DPSeek DPTell DPWrite - DPGetc DPPutc DPUnGetc DPGets DPCopyFile "
    "DPCopyBytes DPBigRead DPBigWrite DPVPrintf - DPFlush *4 "
    "FEGetErrorForm FEGetErrorFormBySystem "
    "TECreateSystem TEDestroySystem TEEnableSystem TEDisableSystem TERegisterErrorHandler "
    "TERegisterErrorHandlerBySystem TENewHandler TENewHandlerBySystem TERegisterErrorHandlerByConfig "
    "TEDeRegisterErrorHandler TEDeRegisterAllErrorHandlers TEDeRegisterAllErrorHandlersBySystem "
    "TEAttachThreadToSystem TEDetachThreadFromSystem TEGetErrorSystemList TEGetErrorHandlerList "
    "TEGetErrorHandlerListBySystem TEGetHandlerType TEGetHandlerSystemID TEGetHandlerData TEGetHandlerFunction "
    "TEGetHandlerErrorType TEGetHandlerErrorCode TEGetHandlerErrorLocation TEGetHandlerErrorMessage "
    "TEGetHandlerWildcardString TEGetHandlerThreadInfo TESetHandlerType TESetHandlerData TESetHandlerFunction "
    "TESetHandlerErrorType TESetHandlerErrorCode TESetHandlerErrorLocation TESetHandlerErrorMessage "
    "TESetHandlerWildcardString TESetHandlerThreadInfo TEConvertErrorToString TEDefaultPrintFunc "
    "TGRegisterFileTable TGRegisterUserTable TGRegisterStaticTable TGLookUpString TGLookUpGlobal TGDeRegisterGlobal "
    "TGIsValidGlobal TGLoadResource TGReleaseResource *30 "
    "FCMEvaluateFunctionCall TULReleaseCursor *4 UFLConvertToLong UFLConvertToDouble FCIRegisterHelpTable "
    "FCIDeregisterHelpTable UFLSetActiveForComputationalSystem UFLGetActiveForComputationalSystem "
    "TULSetCompareFunction TULGetCompareFunction TULPointerKeyCompare UFLIsControlled UFLVerifySignatureAndLock "
    "UFLVerifyAllSignaturesAndLock UFLGetSigLockCount UFLGetSignatureDemographics";

// Turns a table's text into one string per slot, so that the index in the result is the slot
// number. Words are split on whitespace; "*26" becomes twenty-six "-" entries, while a lone "-" is
// kept as the word it is. Callers therefore have a single spelling to test for an empty slot.
std::vector<std::string> expand(const char *table) {
    std::vector<std::string> slots;
    std::istringstream in(table);
    for (std::string word; in >> word;) {
        if (word[0] == '*')
            slots.insert(slots.end(), std::stoul(word.substr(1)), "-");
        else
            slots.push_back(word);
    }
    return slots;
}

// Where the module's generated slot names put each function: (table, slot).
std::map<std::string, std::pair<char, int>> generated_slots() {
    // The slot list is expanded here with macros that turn each row into a map assignment.
    // Stringizing the table's letter and taking its first character gives 'A' or 'B', and the
    // stringized function name becomes the key. A name listed twice would keep just its last
    // place, which the count in EverySlotIsNamedAfterItsFunction would then show.
    std::map<std::string, std::pair<char, int>> where;
#define LEGACY_TEST_SLOT(t, n, f) where[#f] = {#t[0], n};
// The special rows carry a fourth value for the kind of adapter. It plays no part in where the
// slot lies, so it is dropped.
#define LEGACY_TEST_SPECIAL(t, n, f, kind) where[#f] = {#t[0], n};
    LEGACY_API_SLOTS(LEGACY_TEST_SLOT, LEGACY_TEST_SLOT, LEGACY_TEST_SPECIAL)
#undef LEGACY_TEST_SLOT
#undef LEGACY_TEST_SPECIAL
    return where;
}

// Walks both expanded tables beside the live object. A "-" must match a NULL slot, and a name must
// match a pointer into the module that no other slot has used. The names themselves are not
// checked against the pointers here; that is left to the tests that follow.
TEST_F(LegacyModule, TheInterfaceObjectHoldsAdaptersOfTheModuleAndExactlyTheOldNullSlots) {
    LegacyApi *a = api();
    EXPECT_EQ(a->errorSystem, 0u);
    EXPECT_EQ(a->version, 0x03040000u);
    ASSERT_NE(a->ext, nullptr);
    const std::vector<std::string> tableA = expand(kTableA), tableB = expand(kTableB);
    // The sizes have to be asserted before the walk, since the loop below indexes the live slots
    // by the length of the expected table. A table longer than the real one would read past its
    // end.
    ASSERT_EQ(tableA.size(), static_cast<size_t>(LEGACY_API_A_SLOTS));
    ASSERT_EQ(tableB.size(), static_cast<size_t>(LEGACY_API_B_SLOTS));
    ASSERT_EQ(LEGACY_API_A_SLOTS, 110);
    ASSERT_EQ(LEGACY_API_B_SLOTS, 312);

    const void *module = legacy_base();
    ASSERT_NE(module, nullptr);
    std::set<LegacyProc> seen;
    std::vector<std::string> nulls;
    // Both tuples must come out as the same type for the braced list to compile, so the expected
    // tables are passed by address and the slots as pointers.
    for (auto [name, slots, table] : {std::make_tuple('A', a->slots, &tableA), std::make_tuple('B', a->ext->slots, &tableB)}) {
        for (size_t n = 0; n < table->size(); ++n) {
            const std::string label = std::string(1, name) + std::to_string(n) + " " + (*table)[n];
            if ((*table)[n] == "-") {
                EXPECT_EQ(slots[n], nullptr) << label;
                // Recorded only when the slot really is NULL, so the total below counts what was
                // found and not what the table expected.
                if (!slots[n]) nulls.push_back(std::string(1, name) + std::to_string(n));
                continue;
            }
            ASSERT_NE(slots[n], nullptr) << label;
            // An adapter of legacy itself, one for each slot.
            Dl_info info;
            // dladdr answers 0 when the address lies in no loaded object. Otherwise it gives the
            // base address of the object that holds it, and comparing that with the module's own
            // base shows that the slot does not point straight into another library.
            ASSERT_NE(dladdr(reinterpret_cast<void *>(slots[n]), &info), 0) << label;
            EXPECT_EQ(info.dli_fbase, module) << label;
            // The insertion fails if an earlier slot, of either table, already holds this address.
            // Two slots sharing one adapter are caught here, with the label of the second.
            EXPECT_TRUE(seen.insert(slots[n]).second) << label;
        }
    }
    // Three empty slots in table A and 74 in table B.
    EXPECT_EQ(nulls.size(), 77u);
    // The named slots: 110 less 3 in table A, and 312 less 74 in table B.
    EXPECT_EQ(seen.size(), 107u + 238u);
}

// Compares the expected tables with the generated slot names in both directions. The loop shows
// that each expected name has a generated slot at the same table and index; the count after it
// shows that no generated name is left over.
TEST_F(LegacyModule, EverySlotIsNamedAfterItsFunction) {
    const auto where = generated_slots();
    size_t filled = 0;
    for (auto [name, table] : {std::make_pair('A', expand(kTableA)), std::make_pair('B', expand(kTableB))}) {
        for (size_t n = 0; n < table.size(); ++n) {
            if (table[n] == "-") continue;
            ++filled;
            auto found = where.find(table[n]);
            ASSERT_NE(found, where.end()) << table[n];
            EXPECT_EQ(found->second, std::make_pair(name, static_cast<int>(n))) << table[n];
        }
    }
    // With every expected name found at its own place, equal counts mean the generated list holds
    // nothing more. A function added to the list but not to the tables above fails here.
    EXPECT_EQ(filled, where.size());
    // The first and last slot of each table, read through the generated constants that callers use
    // and not through the map.
    EXPECT_EQ(LEGACY_A_cp_malloc, 0);
    EXPECT_EQ(LEGACY_A_UFLSignerExists, 109);
    EXPECT_EQ(LEGACY_B_UFLVGetByNumber, 0);
    EXPECT_EQ(LEGACY_B_UFLGetSignatureDemographics, 311);
}

// Calls a few slots of each kind and compares the outcome with today's functions. A slot holds a
// generic procedure pointer, so it is cast to the type of the function it is named after before
// the call; the cast must match the adapter's real signature.
TEST_F(LegacyModule, SlotsReachTheFunctionsOfTheirNames) {
    LegacyApi *a = api();
    // Memory and text.
    auto strdupOld = reinterpret_cast<decltype(&cp_strdup)>(LEGACY_A(a, cp_strdup));
    auto strlenOld = reinterpret_cast<decltype(&cp_strlen)>(LEGACY_A(a, cp_strlen));
    auto stricmpOld = reinterpret_cast<decltype(&cp_stricmp)>(LEGACY_A(a, cp_stricmp));
    auto freeOld = reinterpret_cast<decltype(&cp_free)>(LEGACY_A(a, cp_free));
    char *copy = strdupOld("Legacy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(strlenOld(copy), 6u);
    EXPECT_EQ(stricmpOld(copy, "LEGACY"), 0);
    EXPECT_NE(stricmpOld(copy, "other"), 0);
    // The copy came from the old cp_strdup slot and goes back through the old cp_free slot, so the
    // pair is tried together.
    freeOld(copy);
    auto tuStrcmp = reinterpret_cast<decltype(&TUStrcmp)>(LEGACY_B(a, TUStrcmp));
    EXPECT_EQ(tuStrcmp("a", "a"), 0);

    // A keyed list made, filled and read through the extended table.
    auto create = reinterpret_cast<decltype(&TULCreateHash)>(LEGACY_B(a, TULCreateHash));
    auto hash = reinterpret_cast<decltype(&TULStringKeyHash)>(LEGACY_B(a, TULStringKeyHash));
    auto set = reinterpret_cast<decltype(&TULSetByKey)>(LEGACY_B(a, TULSetByKey));
    auto get = reinterpret_cast<decltype(&TULGetByKey)>(LEGACY_B(a, TULGetByKey));
    auto release = reinterpret_cast<decltype(&TULReleaseEntryLock)>(LEGACY_B(a, TULReleaseEntryLock));
    auto size = reinterpret_cast<decltype(&TULGetSize)>(LEGACY_B(a, TULGetSize));
    auto destroy = reinterpret_cast<decltype(&TULDestroyList)>(LEGACY_B(a, TULDestroyList));
    // The hash function handed to the list is the slot's adapter, not today's function, so the
    // list itself calls back through the old table whenever it hashes a key.
    TULList *list = create(0, nullptr, reinterpret_cast<TULHashFunction>(LEGACY_B(a, TULStringKeyHash)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(hash("k", 0), TULStringKeyHash("k", 0));
    int value = 5;
    ASSERT_EQ(set(list, 0, "k", 0, &value, nullptr), 0);
    void *found = nullptr;
    TULEntry *entry = nullptr;
    ASSERT_EQ(get(list, 0, "k", 0, &found, &entry), 0);
    // The list gives back the very address that was stored, so value has to outlive the list; it
    // is destroyed further down, before the end of this test.
    EXPECT_EQ(found, &value);
    // A successful lookup also hands out an entry, which is released before the list is used
    // again. The lookup of the absent key that follows finds nothing and has no release after it.
    EXPECT_EQ(release(list, 0, &entry), 0);
    EXPECT_EQ(get(list, 0, "absent", 0, &found, &entry), PWS_MSG_NO_ENTRY);
    int32_t n = 0;
    EXPECT_EQ(size(list, 0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(destroy(list, 0), 0);

    // Errors: what an old extension reports is in the history the system shows.
    auto report = reinterpret_cast<decltype(&TERegisterStrError)>(LEGACY_A(a, TERegisterStrError));
    auto isError = reinterpret_cast<decltype(&TEIsError)>(LEGACY_A(a, TEIsError));
    auto clear = reinterpret_cast<decltype(&TEClearError)>(LEGACY_A(a, TEClearError));
    report(static_cast<TEHandle>(a->errorSystem), 1, TE_ERROR, 0, 1, PWS_MSG_INVALID_PARAMETERS, "from the old side");
    // TEIsError answers 0 when there is an error, the reverse of what its name suggests. That is
    // why 0 is expected after the report and something else after the clear.
    EXPECT_EQ(isError(), 0);
    EXPECT_EQ(last_error().message, static_cast<uint32_t>(PWS_MSG_INVALID_PARAMETERS));
    clear(static_cast<TEHandle>(a->errorSystem));
    EXPECT_NE(isError(), 0);

    // Versions and globals.
    auto versionText = reinterpret_cast<decltype(&TUConvertVersionNumberToString)>(
        LEGACY_B(a, TUConvertVersionNumberToString));
    char *text = nullptr, *direct = nullptr;
    ASSERT_EQ(versionText(0x03040000u, &text), 0);
    ASSERT_EQ(TUConvertVersionNumberToString(0x03040000u, &direct), 0);
    ASSERT_NE(text, nullptr);
    // The two calls give separate strings, so their text is compared and not their addresses, and
    // each is freed once.
    EXPECT_STREQ(text, direct);
    cp_free(direct);
    cp_free(text);
}

// The node interface's slots by the names of their functions, as the build's slot header
// gives them.
std::map<std::string, int> node_slots() {
    // A header that cannot be opened gives no lines and so an empty map. The caller's check of the
    // map's size turns that into a failure.
    std::ifstream in(LEGACY_FORMCORE_SLOTS);
    std::map<std::string, int> slots;
    bool inside = false;
    const std::regex row("PWS_SLOT_(\\w+) = (\\d+),");
    for (std::string line; std::getline(in, line);) {
        // Rows before this marker belong to other parts of the header and are passed over, so only
        // the numbers of this one interface enter the map.
        if (line.find("com.zyr.xfdl.formNodeP:") != std::string::npos) inside = true;
        if (!inside) continue;
        // The count line ends the section. It is tested before the pattern because its name also
        // begins with PWS_SLOT_ and could otherwise be taken for a slot.
        if (line.find("PWS_SLOT_COUNT_formNodeP") != std::string::npos) break;
        std::smatch m;
        if (std::regex_search(line, m, row)) slots[m[1]] = std::stoi(m[2]);
    }
    return slots;
}

// A form node whose every node-interface slot records its number and answers 0.
int g_reachedSlot = -1;
// A called function cannot tell which slot it was reached through, so there is one instance for
// each number, with the number fixed at compile time.
template <int N>
uintptr_t reach_node_slot() {
    g_reachedSlot = N;
    return 0;
}
// Expands the sequence 0, 1, 2 and so on into a list of recorders, so that the element at index i
// is the one that records i.
template <int... N>
std::vector<PWSProc> node_slot_recorders(std::integer_sequence<int, N...>) {
    return {reinterpret_cast<PWSProc>(&reach_node_slot<N>)...};
}

// A node of class name, registered on first use (parent GenericInterface) with a level-2
// node-interface table whose slots fill gives.
template <typename Fill>
PWSObject *node_of_class(const char *name, Fill fill) {
    // A nonzero answer from the lookup means the class is not yet registered. Later calls with the
    // same name skip the registration, and their fill is not run, so a name must always go with
    // the same fill.
    uint32_t known = 0;
    if (PWSObject_LookupHighestClassVersion(name, &known) != 0) {
        // The buffers start zeroed, so levels 0 and 1 have no table and any slot that fill leaves
        // alone stays NULL.
        std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(3), 0), tableBytes(PWS_EPV_SIZE(PWS_SLOT_COUNT_formNodeP), 0);
        auto *set = reinterpret_cast<VEPV *>(setBytes.data());
        auto *table = reinterpret_cast<EPV *>(tableBytes.data());
        set->levelCount = 3;
        set->tables[2] = table;
        table->slotCount = PWS_SLOT_COUNT_formNodeP;
        table->version = PWS_VERSION_1_0;
        fill(table->procs);
        if (PWSObject_RegisterClass(name, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.GenericInterface", PWS_VERSION_1_0,
                                    0, set) != 0)
            return nullptr;
    }
    // The caller owns the node and deletes it with PWSObject_DeleteObject. NULL comes back when
    // the registration failed, so callers check for it first.
    return PWSObject_AllocateObject(name, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
}

PWSObject *recording_node() {
    return node_of_class("test.legacy.RecordingNode", [](PWSProc *procs) {
        const std::vector<PWSProc> recorders =
            node_slot_recorders(std::make_integer_sequence<int, PWS_SLOT_COUNT_formNodeP>());
        for (int i = 0; i < PWS_SLOT_COUNT_formNodeP; ++i) procs[i] = recorders[i];
    });
}

// Every old slot of a node function, called on the recording node, reaches the node
// method of its own name.  The arguments after the node all point at zeroed scratch
// memory: inputs read as empty, outputs land there, and the recorder reads none.
TEST_F(LegacyModule, EveryNodeFunctionSlotReachesTheNodeMethodOfItsName) {
    const std::map<std::string, int> slots = node_slots();
    // Names missing from the map are skipped by the loop below, so a header read only in part
    // would pass unnoticed without this check.
    ASSERT_EQ(slots.size(), static_cast<size_t>(PWS_SLOT_COUNT_formNodeP));
    PWSObject *node = recording_node();
    ASSERT_NE(node, nullptr);
    using AnyNodeCall = uintptr_t (*)(PWSObject *, void *, void *, void *, void *, void *, void *, void *, void *);
    // Eight blocks, one for each argument after the node, so an adapter that writes through one
    // pointer does not disturb what it reads through another.
    alignas(16) static unsigned char scratch[8][512];
    LegacyApi *a = api();
    size_t reached = 0;
    for (auto [name, table, slotsOf] : {std::make_tuple('A', expand(kTableA), a->slots),
                                        std::make_tuple('B', expand(kTableB), a->ext->slots)}) {
        for (size_t n = 0; n < table.size(); ++n) {
            auto method = slots.find(table[n]);
            // Functions that are not node methods are passed over. So are the empty slots, since
            // "-" is no method's name, and no NULL slot is called.
            if (method == slots.end()) continue;
            // Cleared before each call, because an adapter may have written to it during the one
            // before.
            std::memset(scratch, 0, sizeof scratch);
            // No slot has the number -1, so an adapter that never reaches the node fails the
            // comparison instead of showing the number left by the previous call.
            g_reachedSlot = -1;
            reinterpret_cast<AnyNodeCall>(slotsOf[n])(node, scratch[0], scratch[1], scratch[2], scratch[3], scratch[4],
                                                      scratch[5], scratch[6], scratch[7]);
            EXPECT_EQ(g_reachedSlot, method->second) << name << n << " " << table[n];
            ++reached;
        }
    }
    // A lower bound on the calls made, so that the test cannot pass by matching hardly any names.
    EXPECT_GE(reached, 60u);
    PWSObject_DeleteObject(node);
}

// A stand-in form node: its node-interface slots 24 and 70 record what today's signature
// functions are called with.
struct SignatureCall {
    int calls = 0;
    int32_t *verifyResult = reinterpret_cast<int32_t *>(1);
    int16_t *message = nullptr;
    int16_t answer = 0, status = 0;
} g_signature;

// Writes the status even when the answer is a failure, which lets the test see that the adapter
// goes by the answer first.
int16_t stand_in_demographics(PWSObject *, PWSObject *, int16_t, int16_t *message, char **) {
    ++g_signature.calls;
    if (message) *message = g_signature.status;
    return g_signature.answer;
}

int16_t stand_in_verify_and_lock(PWSObject *, PWSObject *, char **, int16_t, int16_t, int32_t *verifyResult,
                                 int16_t *message) {
    ++g_signature.calls;
    g_signature.verifyResult = verifyResult;
    g_signature.message = message;
    if (message) *message = 0;
    return g_signature.answer;
}

// Only two slots are filled and the rest stay NULL, so this node serves for the two signature
// calls and no others.
PWSObject *stand_in_node() {
    return node_of_class("test.legacy.StandInNode", [](PWSProc *procs) {
        procs[PWS_SLOT_UFLGetSignatureDemographics] = reinterpret_cast<PWSProc>(&stand_in_demographics);
        procs[PWS_SLOT_UFLVerifySignatureAndLock] = reinterpret_cast<PWSProc>(&stand_in_verify_and_lock);
    });
}

TEST_F(LegacyModule, TheThreeChangedEntriesAdaptTheirCalls) {
    PWSObject *node = stand_in_node();
    ASSERT_NE(node, nullptr);
    LegacyApi *a = api();

    // The old demographics entry answers the status, or -1 when today's function fails,
    // whatever its status output then holds.
    auto demographics = LEGACY_CALL(a, B, UFLGetSignatureDemographics);
    char *text = nullptr;
    g_signature = SignatureCall{};
    g_signature.answer = 5;
    g_signature.status = 7;
    // The failing answer is 5 and the status 7; the old entry must give neither, but -1.
    EXPECT_EQ(demographics(node, node, 0, &text), -1);
    EXPECT_EQ(g_signature.calls, 1);
    g_signature.answer = 0;
    g_signature.status = 2;
    // Success this time, so the 2 written as status comes back as the return value. The old call
    // passes no status output, so the adapter has to supply one of its own.
    EXPECT_EQ(demographics(node, node, 0, &text), 2);

    // The old verify-and-lock entry has no verification-result output: today's function
    // gets NULL there and the old sixth argument as its seventh.
    auto verify = LEGACY_CALL(a, B, UFLVerifySignatureAndLock);
    int16_t message = -5;
    g_signature = SignatureCall{};
    EXPECT_EQ(verify(node, node, &text, 0, -1, &message), 0);
    EXPECT_EQ(g_signature.calls, 1);
    EXPECT_EQ(g_signature.verifyResult, nullptr);
    EXPECT_EQ(g_signature.message, &message);
    EXPECT_EQ(message, 0);
    PWSObject_DeleteObject(node);
}

}  // namespace
}  // namespace legacytest
