/*
 * JavaFunctionCallBindings.cpp - the function-call calls whose shapes the method table
 * does not generate: a function's help (eleven values in a fixed order, each through a
 * holder of its own) and a package's evaluation with its two data objects in and out.
 *
 * A package's data (the function's and the call site's) are whatever the package
 * keeps there.  A Java package keeps objects; only a value the bridge knows as an
 * object is turned into a Java object, so a C package's private data is never taken
 * for one.
 */
#include <jni.h>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "java/java_extra_shapes.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"

namespace {

/* Help values 4 to 11 as a C function hands them over; freed with the record. */
struct HelpValues {
    // Pointers start null and counts at 0 because the destructor hands them all to the free calls
    // on every exit, including one where the C function failed after filling in just a few.
    char *summary = nullptr, *description = nullptr, *example = nullptr, *result = nullptr;
    char **names = nullptr, **notes = nullptr;
    int32_t nameCount = 0, noteCount = 0, flagCount = 0;
    int16_t *flags = nullptr;
    int16_t resultFlags = 0;
    HelpValues() = default;
    // Copying is ruled out because two records holding the same pointers would free them twice.
    HelpValues(const HelpValues &) = delete;
    HelpValues &operator=(const HelpValues &) = delete;
    ~HelpValues() {
        cp_free(summary);
        cp_free(description);
        cp_free(example);
        cp_free(result);
        // A list is freed by its count, so nameCount and noteCount must still be the numbers that
        // came with names and notes when the record goes.
        cp_freelist(&names, nameCount);
        cp_freelist(&notes, noteCount);
        cp_free(flags);
    }
    // Into the holders given (h[0] to h[7] for values 4 to 11), in order; false when a
    // store failed (the native then ends without raising).
    bool store(PWSJNative &call, jobject *h) {
        // A null holder means Java did not ask for that value; it is skipped and counts as
        // success. The exception is h[5], which goes to PWSJ_StoreShorts untested, so that
        // function receives the null itself. The chain stops at the first failed store, leaving
        // the later holders as Java passed them. Note the order: the shorts sit at h[5], before
        // the result text at h[6] and its flags at h[7].
        return (!h[0] || call.storeString(h[0], summary)) && (!h[1] || call.storeString(h[1], description)) &&
               (!h[2] || call.storeString(h[2], example)) && (!h[3] || call.storeStrings(h[3], names, nameCount)) &&
               (!h[4] || call.storeStrings(h[4], notes, noteCount)) && PWSJ_StoreShorts(call, h[5], flags, flagCount) &&
               (!h[6] || call.storeString(h[6], result)) && (!h[7] || call.storeShort(h[7], resultFlags));
    }
};

/* The C outputs of help values 4 to 11 a caller of a proxy gave (any may be NULL). */
struct HelpOut {
    // The proxies fill this struct by position, so the member order is part of the contract.
    // Several neighbours share a type (summary, description and example are all char **), so
    // swapping them would still compile and send texts to the wrong outputs.
    char **summary, **description, **example;
    char ***names;
    int32_t *nameCount;
    char ***notes;
    int32_t *noteCount;
    int16_t **flags;
    int32_t *flagCount;
    char **result;
    int16_t *resultFlags;

    // Gives the outputs defined values before anything can fail, so a caller that gets an error
    // finds null and 0. Old contents are overwritten and not freed: the outputs are treated as
    // uninitialised.
    void clear() {
        if (summary) *summary = nullptr;
        if (description) *description = nullptr;
        if (example) *example = nullptr;
        if (names) *names = nullptr;
        if (nameCount) *nameCount = 0;
        if (notes) *notes = nullptr;
        if (noteCount) *noteCount = 0;
        if (flags) *flags = nullptr;
        if (flagCount) *flagCount = 0;
        if (result) *result = nullptr;
        if (resultFlags) *resultFlags = 0;
    }
};

// Entry i is the class for help value i + 4, so entry 5 is value 9, the parameter flags. The order
// must agree with three other places: the signature strings given to begin(), the argument order
// of the Java calls, and the indexes used in read_help.
const char *const kHelpHolders[8] = {"com/zyr/StringHolder",      "com/zyr/StringHolder",      "com/zyr/StringHolder",
                                     "com/zyr/StringArrayHolder", "com/zyr/StringArrayHolder", "com/zyr/ShortArrayHolder",
                                     "com/zyr/StringHolder",      "com/zyr/ShortHolder"};

// The callers pass an uninitialised array. On false, the entries after the failing one are still
// unset, so h must not be read and the caller has to return at once.
bool make_help_holders(PWSJProxyCall &call, jobject *h) {
    for (int i = 0; i < 8; ++i)
        if (!call.holder(kHelpHolders[i], &h[i])) return false;
    return true;
}

// Read the holders back into the outputs the caller gave (the call takes back what it
// made when a later step fails).
bool read_help(PWSJProxyCall &call, uint32_t id, jobject *h, HelpOut &out) {
    // Seven of the eight holders are read here; h[5] is left for last because its array needs a
    // separate load and conversion. Output pointers are passed on as the caller gave them, null
    // included.
    if (!call.loadString(h[0], out.summary) || !call.loadString(h[1], out.description) ||
        !call.loadString(h[2], out.example) || !call.loadStrings(h[3], out.names, out.nameCount) ||
        !call.loadStrings(h[4], out.notes, out.noteCount) || !call.loadString(h[6], out.result) ||
        !call.loadShort(h[7], out.resultFlags))
        return false;
    jobject shorts = nullptr;
    // This loader works on the bare environment and returns a code, so the failure is reported
    // here; the comma expression then makes the function return false.
    if (PWSJLoadFromJShortArrayHolder(call.env(), h[5], &shorts) != 0)
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
    // Without a place for the array the count is not delivered either: flagCount, if given, keeps
    // the 0 that clear() wrote.
    if (!out.flags) return true;
    // The count goes through a local because a caller may ask for the flags and pass no flagCount.
    int32_t count = 0;
    if (!PWSJ_ProxyShortsBack(call, id, static_cast<jshortArray>(shorts), out.flags, &count)) return false;
    if (out.flagCount) *out.flagCount = count;
    return true;
}

// A package's data value as a Java object: only an object the bridge knows.
bool data_to_java(PWSJProxyCall &call, void *value, jobject *out) {
    *out = nullptr;
    // The check has to come before the cast, since value may point to anything a C package
    // allocated. An unknown value is no error: the result is true with *out null, so Java sees an
    // empty holder.
    if (!PWSJ_KnownObject(value)) return true;
    return call.peer(static_cast<PWSObject *>(value), out);
}

// A user-data holder's value as the C value to pass by address.
bool holder_to_data(PWSJNative &call, jobject holder, void **out) {
    *out = nullptr;
    // No holder and a holder containing null both succeed with a null C value; false is kept for a
    // load or conversion that failed.
    if (!holder) return true;
    jobject value = nullptr;
    if (PWSJLoadFromJObjectHolder(call.env(), holder, &value) != 0) return false;
    if (!value) return true;
    PWSObject *c = nullptr;
    // The outcome is kept in ok so that the local reference is dropped whether or not the
    // conversion worked.
    bool ok = call.object(value, &c);
    call.env()->DeleteLocalRef(value);
    *out = c;
    return ok;
}

// The C value a call left, back into its holder (when given): an object the bridge
// knows as its Java object, NULL as null; other data a C package keeps stays in C.
bool data_to_holder(PWSJNative &call, jobject holder, void *value) {
    if (!holder) return true;
    // Returning true here leaves the holder untouched, so Java still finds in it what it put there
    // before the call. NULL passes this test on purpose and is stored as null below.
    if (value && !PWSJ_KnownObject(value)) return true;
    return call.storeObject(holder, static_cast<PWSObject *>(value));
}

// One cache for each proxied Java method. Each is handed to begin() with one fixed class, name and
// signature, so a new proxy method needs a cache of its own.
PWSJMethodCache g_cacheManagerHelp, g_cacheEvaluate, g_cacheHelp;

}  // namespace

/* ---- natives ---- */

PWS_EXTERN_C JNIEXPORT jshort JNICALL Java_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp(
    JNIEnv *env, jobject self, jstring a0, jstring a1, jobject a2, jobject a3, jobject a4, jobject a5, jobject a6,
    jobject a7, jobject a8, jobject a9, jobject a10, jobject a11) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp;
    PWSJNative call(env, self, id, "com.zyr.xfdl.FunctionCallManager.FCMGetFunctionCallHelp");
    if (!call.begin()) return 0;
    char *package = nullptr, *function = nullptr;
    if (!call.string(a0, &package) || !call.string(a1, &function)) return 0;
    uint32_t flags = 0, version = 0;
    HelpValues v;
    // A value call: the manager's own answers (13700: no such function) are results.
    call.takeSeed();
    // The outputs point into v, so whatever the manager allocates belongs to the record from that
    // moment and is freed on each return below.
    int16_t answer = FCMGetFunctionCallHelpByObject(call.self(), package, function, &flags, &version, &v.summary,
                                                    &v.description, &v.example, &v.names, &v.nameCount, &v.notes,
                                                    &v.noteCount, &v.flags, &v.flagCount, &v.result, &v.resultFlags);
    // The answer alone cannot show a failure, because a failed proxy call answers 0 like an
    // ordinary result. The seed taken just before the call settles it, so this test must come
    // before any output is used.
    if (!call.seedHeld()) return 0;
    // Java arguments 4 to 11 become indexes 0 to 7, the numbering HelpValues::store expects; a9,
    // for example, is h[5], the short array.
    jobject holders[8] = {a4, a5, a6, a7, a8, a9, a10, a11};
    // Java has no unsigned int, so the bits are passed unchanged: flags of 0x80000000 arrive as
    // -2147483648.
    if ((a2 && !call.storeInt(a2, static_cast<jint>(flags))) || (a3 && !call.storeInt(a3, static_cast<jint>(version))) ||
        !v.store(call, holders))
        return 0;
    return answer;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_Java_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp, 0)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate(
    JNIEnv *env, jobject self, jstring a0, jstring a1, jint a2, jint a3, jshort a4, jobject a5, jobject a6, jobject a7,
    jobject a8, jobjectArray a9, jobject a10) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate;
    PWSJNative call(env, self, id, "com.zyr.xfdl.FunctionCall.FunctionCallEvaluate");
    if (!call.begin()) return;
    char *package = nullptr, *function = nullptr;
    PWSObject *site = nullptr, *form = nullptr, *node = nullptr, *result = nullptr;
    // Both values are passed by address because the function may replace them; what it leaves is
    // written back to the holders after the call.
    void *globalData = nullptr, *siteData = nullptr;
    PWSJNativeObjects arguments;
    // The chain stops at the first argument that cannot be converted, so the C function never runs
    // with a partial set. The call site comes as an int, not as a Java object, and therefore has
    // its own conversion.
    if (!call.string(a0, &package) || !call.string(a1, &function) || !PWSJ_NativeCallSite(call, a3, &site) ||
        !call.object(a5, &form) || !call.object(a6, &node) || !holder_to_data(call, a7, &globalData) ||
        !holder_to_data(call, a8, &siteData) || !arguments.take(call, a9) || !call.object(a10, &result))
        return;
    // On a failed status the function returns before the write-back, so a7 and a8 keep the values
    // Java passed in.
    if (!call.status(FunctionCallEvaluate(call.self(), package, function, static_cast<uint32_t>(a2), site, a4, form,
                                          node, &globalData, &siteData, arguments.list, arguments.count, result)))
        return;
    // The second store is tried only if the first worked, since a failed one may leave an
    // exception pending and JNI forbids most calls in that state.
    if (data_to_holder(call, a7, globalData)) data_to_holder(call, a8, siteData);
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_xfdl_FunctionCall_FunctionCallHelp(
    JNIEnv *env, jobject self, jstring a0, jstring a1, jint a2, jobject a3, jobject a4, jobject a5, jobject a6,
    jobject a7, jobject a8, jobject a9, jobject a10, jobject a11) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_xfdl_FunctionCall_FunctionCallHelp;
    PWSJNative call(env, self, id, "com.zyr.xfdl.FunctionCall.FunctionCallHelp");
    if (!call.begin()) return;
    char *package = nullptr, *function = nullptr;
    void *data = nullptr;
    if (!call.string(a0, &package) || !call.string(a1, &function) || !holder_to_data(call, a3, &data)) return;
    // Declared before the call so that values filled in ahead of a failing status are freed too.
    HelpValues v;
    if (!call.status(FunctionCallHelp(call.self(), package, function, static_cast<uint32_t>(a2), &data, &v.summary,
                                      &v.description, &v.example, &v.names, &v.nameCount, &v.notes, &v.noteCount,
                                      &v.flags, &v.flagCount, &v.result, &v.resultFlags)))
        return;
    jobject holders[8] = {a4, a5, a6, a7, a8, a9, a10, a11};
    // The package data goes back first; if that fails, the help holders are left alone.
    if (data_to_holder(call, a3, data)) v.store(call, holders);
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_xfdl_FunctionCall_FunctionCallHelp)

/* ---- proxy methods ---- */

PWSStatus PWXSunJava_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp(
    PWSObject *object, const char *package, const char *function, uint32_t *flags, uint32_t *version, char **summary,
    char **description, char **example, char ***names, int32_t *nameCount, char ***notes, int32_t *noteCount,
    int16_t **parameterFlags, int32_t *flagCount, char **result, int16_t *resultFlags) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp;
    // A value slot: every failure answers 0 after its report (the stub sees the seed).
    if (!object) return PWS_BAD_ARGS(id), 0;
    HelpOut out{summary, description, example, names, nameCount, notes, noteCount, parameterFlags, flagCount, result,
                resultFlags};
    // From here on each failure return leaves the caller's outputs at null or 0, which is why this
    // comes before begin().
    out.clear();
    if (flags) *flags = 0;
    if (version) *version = 0;
    PWSJProxyCall call(object, id);
    // The signature lists twelve arguments: two strings, two int holders and the eight help
    // holders in kHelpHolders order. The final S is the short answer, so the call below must be
    // CallShortMethod.
    if (!call.begin(g_cacheManagerHelp, "com/zyr/xfdl/FunctionCallManager", "FCMGetFunctionCallHelp",
                    "(Ljava/lang/String;Ljava/lang/String;Lcom/zyr/IntHolder;Lcom/zyr/IntHolder;Lcom/zyr/StringHolder;"
                    "Lcom/zyr/StringHolder;Lcom/zyr/StringHolder;Lcom/zyr/StringArrayHolder;Lcom/zyr/StringArrayHolder;"
                    "Lcom/zyr/ShortArrayHolder;Lcom/zyr/StringHolder;Lcom/zyr/ShortHolder;)S"))
        return 0;
    // JNI guarantees room for just 16 local references. The arguments alone take 12, and reading
    // the holders back adds more.
    call.env()->EnsureLocalCapacity(64);
    jstring j0 = nullptr, j1 = nullptr;
    jobject flagHolder = nullptr, versionHolder = nullptr, h[8];
    if (!call.string(package, &j0) || !call.string(function, &j1) ||
        !call.holder("com/zyr/IntHolder", &flagHolder) || !call.holder("com/zyr/IntHolder", &versionHolder) ||
        !make_help_holders(call, h))
        return 0;
    // These are variadic arguments, so the compiler checks neither their number nor their order
    // against the signature.
    jshort answer = call.env()->CallShortMethod(call.target(), call.method(), j0, j1, flagHolder, versionHolder, h[0],
                                                h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    // Must come before the holders are read: if Java threw, answer means nothing and further JNI
    // calls are not allowed yet.
    if (!call.returned()) return 0;
    if (!call.loadInt(flagHolder, flags) || !call.loadInt(versionHolder, version) || !read_help(call, id, h, out))
        return 0;
    // Committing is the last step because until then a failure makes the call take back what it
    // created for the outputs. The Java answer, such as 13700, is passed through as the return
    // value.
    return call.commit(static_cast<PWSStatus>(answer));
} PWS_ENTRY_CATCH_VALUE(PWS_FN_PWXSunJava_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp, 0)

PWSStatus PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate(
    PWSObject *object, const char *package, const char *function, uint32_t functionId, PWSObject *site, int32_t command,
    PWSObject *form, PWSObject *node, void **globalData, void **siteData, PWSObject **arguments, int32_t count,
    PWSObject *result) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate;
    // Both data pointers are required because they are dereferenced below, first to build the Java
    // arguments and later to write back new values.
    if (!object || !globalData || !siteData) return PWS_BAD_ARGS(id);
    PWSJProxyCall call(object, id);
    if (!call.begin(g_cacheEvaluate, "com/zyr/xfdl/FunctionCall", "FunctionCallEvaluate",
                    "(Ljava/lang/String;Ljava/lang/String;IISLcom/zyr/xfdl/formNodeP;Lcom/zyr/xfdl/formNodeP;"
                    "Lcom/zyr/PWSUserDataHolder;Lcom/zyr/PWSUserDataHolder;[Lcom/zyr/xfdl/formNodeP;"
                    "Lcom/zyr/xfdl/formNodeP;)V"))
        return -1;
    call.env()->EnsureLocalCapacity(32);
    jstring j0 = nullptr, j1 = nullptr;
    jint jsite = 0;
    jobject jform = nullptr, jnode = nullptr, jresult = nullptr, gh = nullptr, sh = nullptr, g = nullptr, s = nullptr;
    jobjectArray jarguments = nullptr;
    // The site crosses as a plain int, the counterpart of the conversion in the native. Data that
    // is not a known object leaves g or s null without failing the chain.
    if (!call.string(package, &j0) || !call.string(function, &j1) || !PWSJ_ProxyRaw(id, site, &jsite) ||
        !call.peer(form, &jform) || !call.peer(node, &jnode) || !call.peer(result, &jresult) ||
        !call.holder("com/zyr/PWSUserDataHolder", &gh) || !call.holder("com/zyr/PWSUserDataHolder", &sh) ||
        !data_to_java(call, *globalData, &g) ||
        !data_to_java(call, *siteData, &s) ||
        !PWSJ_ProxyObjects(call, id, arguments, count, "com/zyr/xfdl/formNodeP", &jarguments))
        return -1;
    // A null g or s stands for no data or for data private to a C package. Its holder is left as
    // created in both cases, so Java cannot tell the two apart.
    if ((g && PWSJStoreIntoJObjectHolder(call.env(), gh, g) != 0) ||
        (s && PWSJStoreIntoJObjectHolder(call.env(), sh, s) != 0))
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED);
    // functionId keeps its bits as a signed int, and the native casts them back to unsigned.
    // command must fit in 16 bits, because the signature declares it as S.
    call.env()->CallVoidMethod(call.target(), call.method(), j0, j1, static_cast<jint>(functionId), jsite,
                               static_cast<jshort>(command), jform, jnode, gh, sh, jarguments, jresult);
    if (!call.returned()) return -1;
    // A value Java left in a holder replaces the C value; null leaves it.
    PWSObject *newGlobal = nullptr, *newSite = nullptr;
    // Both holders are read before either C value is changed, so a failure on the second leaves
    // the caller's two pointers as they were.
    if (!call.loadObject(gh, &newGlobal) || !call.loadObject(sh, &newSite)) return -1;
    // This test also preserves private C data: it went to Java as an empty holder, and if that
    // comes back null the package keeps its pointer.
    if (newGlobal) *globalData = newGlobal;
    if (newSite) *siteData = newSite;
    return call.commit(static_cast<PWSStatus>(0));
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate)

PWSStatus PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallHelp(
    PWSObject *object, const char *package, const char *function, uint32_t functionId, void **globalData,
    char **summary, char **description, char **example, char ***names, int32_t *nameCount, char ***notes,
    int32_t *noteCount, int16_t **parameterFlags, int32_t *flagCount, char **result,
    int16_t *resultFlags) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallHelp;
    // Only the object and the data pointer are required; the help outputs may be null, and clear()
    // tests each one.
    if (!object || !globalData) return PWS_BAD_ARGS(id);
    HelpOut out{summary, description, example, names, nameCount, notes, noteCount, parameterFlags, flagCount, result,
                resultFlags};
    out.clear();
    PWSJProxyCall call(object, id);
    // The Java method returns void, so its success is judged by returned() and the status on
    // success is a fixed 0.
    if (!call.begin(g_cacheHelp, "com/zyr/xfdl/FunctionCall", "FunctionCallHelp",
                    "(Ljava/lang/String;Ljava/lang/String;ILcom/zyr/PWSUserDataHolder;Lcom/zyr/StringHolder;"
                    "Lcom/zyr/StringHolder;Lcom/zyr/StringHolder;Lcom/zyr/StringArrayHolder;Lcom/zyr/StringArrayHolder;"
                    "Lcom/zyr/ShortArrayHolder;Lcom/zyr/StringHolder;Lcom/zyr/ShortHolder;)V"))
        return -1;
    call.env()->EnsureLocalCapacity(64);
    jstring j0 = nullptr, j1 = nullptr;
    jobject dh = nullptr, d = nullptr, h[8];
    if (!call.string(package, &j0) || !call.string(function, &j1) ||
        !call.holder("com/zyr/PWSUserDataHolder", &dh) || !data_to_java(call, *globalData, &d) ||
        !make_help_holders(call, h))
        return -1;
    // An empty d skips the store, and Java then receives dh as it was created.
    if (d && PWSJStoreIntoJObjectHolder(call.env(), dh, d) != 0) return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED);
    call.env()->CallVoidMethod(call.target(), call.method(), j0, j1, static_cast<jint>(functionId), dh, h[0], h[1],
                               h[2], h[3], h[4], h[5], h[6], h[7]);
    if (!call.returned()) return -1;
    PWSObject *newData = nullptr;
    // The data and all help values must be read successfully before *globalData changes, so a
    // failed read leaves the package's data pointer alone.
    if (!call.loadObject(dh, &newData) || !read_help(call, id, h, out)) return -1;
    if (newData) *globalData = newData;
    return call.commit(static_cast<PWSStatus>(0));
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallHelp)
