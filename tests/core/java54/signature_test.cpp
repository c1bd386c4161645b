// Signature engines from Java, against an engine of the test's own that records what
// reaches it: parameter lists, messages and the engine's own failures.
#include <cstring>

#include "java54_fixture.h"
#include "pws_class.h"
#include "pws_report.h"

namespace java54 {
namespace {

struct Heard {
    std::vector<std::string> lines;
    std::string message;
};
// The engine's functions are plain functions with no context argument, so what they record goes
// into this one static object. It outlives a test, which is why the test clears the lines first.
Heard &heard() {
    static Heard h;
    return h;
}

// Keeps a NULL list apart from an empty one: NULL with count 0 gives "NULL/0", an empty list "/0",
// and {a, b} gives "a,b,/2".
std::string list_text(char **list, int32_t count) {
    if (!list) return "NULL/" + std::to_string(count);
    std::string out;
    for (int32_t i = 0; i < count; ++i) out += std::string(list[i]) + ",";
    return out + "/" + std::to_string(count);
}

// Each call makes a fresh cp_malloc block, so out-values never point at a literal or at a block
// handed out before.
char *copy_of(const char *text) {
    auto *out = static_cast<char *>(cp_malloc(std::strlen(text) + 1));
    std::strcpy(out, text);
    return out;
}

// The signature is the message reversed, so the test can tell that the bytes went both ways
// intact: 80 c3 ff 00 41 comes back as 41 00 ff c3 80.
int16_t sign(PWSObject *, PWSObject *, const char *text, int32_t length, const char *, char **names, int32_t nameCount,
             char **values, int32_t valueCount, void **signature, int32_t *signatureLength) {
    // The length decides, not a terminator, since the test's message has a zero byte in it.
    heard().message.assign(text, static_cast<size_t>(length));
    heard().lines.push_back("sign " + list_text(names, nameCount) + " " + list_text(values, valueCount));
    auto *out = static_cast<char *>(cp_malloc(static_cast<size_t>(length)));
    for (int32_t i = 0; i < length; ++i) out[i] = text[length - 1 - i];
    *signature = out;
    *signatureLength = length;
    return 0;
}

int16_t full_name(PWSObject *, PWSObject *, const char *, char **, int32_t, char **, int32_t, char **name) {
    *name = copy_of("Ada");
    return 0;
}

// Records the two lengths, not the bytes. The mask has its top bit set to show that all 32 bits
// survive: 0x80000001 reads as -2147483647 in a signed Java int.
int16_t verify(PWSObject *, PWSObject *, const char *, int32_t length, const char *, const void *, int32_t sigLength,
               char **names, int32_t nameCount, char **, int32_t, char **description, uint32_t *mask) {
    heard().lines.push_back("verify " + std::to_string(length) + " " + std::to_string(sigLength) + " " +
                            list_text(names, nameCount));
    if (description) *description = copy_of("signed by Ada");
    *mask = 0x80000001u;
    return 0;
}

// The return value is the status and *answer is the result; the test sees this 0 as exists=true.
int16_t exists(PWSObject *, PWSObject *, const char *signer, char **names, int32_t nameCount, char **values,
               int32_t valueCount, int16_t *answer) {
    heard().lines.push_back(std::string("exists ") + signer + " " + list_text(names, nameCount) + " " +
                            list_text(values, valueCount));
    *answer = 0;
    return 0;
}

// The array has three cells for two names: the last is a NULL terminator, which the count leaves
// out.
int16_t identities(PWSObject *, PWSObject *, const char *, char **, int32_t, char **, int32_t, char ***list,
                   int32_t *count) {
    *list = static_cast<char **>(cp_malloc(3 * sizeof(char *)));
    (*list)[0] = copy_of("Ada");
    (*list)[1] = copy_of("Grace");
    (*list)[2] = nullptr;
    *count = 2;
    return 0;
}

// Success without a text: status 0 and NULL.
int16_t demographics(PWSObject *, PWSObject *, const char *, char **, int32_t, char **, int32_t, char **text) {
    *text = nullptr;
    return 0;
}

int16_t image(PWSObject *, PWSObject *, const void *, int32_t, int16_t, int16_t, char **, int32_t, char **, int32_t,
              void **out, int32_t *length) {
    *out = nullptr;
    *length = 0;
    return 0;
}

int16_t update(PWSObject *, PWSObject *, const char *, char **, int32_t, char **, int32_t, int16_t *status,
               char **replacement) {
    if (status) *status = 0;
    *replacement = copy_of("Ada L.");
    return 0;
}

// Every out-pointer may be null here, and only those given are filled.
int16_t info(PWSObject *, char **name, char **description, int32_t *count, int32_t *extra) {
    if (name) *name = copy_of("recording");
    if (description) *description = copy_of("records");
    if (count) *count = 1;
    if (extra) *extra = 0;
    return 0;
}

// Only index 0 is accepted. Any other is refused before an out-value is touched, and that refusal
// is what the test's "bad=" part shows.
int16_t param_info(PWSObject *, int32_t index, char **name, char **description, int32_t *kind, char ***allowed,
                   int32_t *allowedCount, char **defaultValue, int32_t *extra) {
    if (index != 0) return PWS_BAD_ARGS(0);  // the engine's own refusal
    if (name) *name = copy_of("hash");
    if (description) *description = copy_of("the digest");
    if (kind) *kind = 3;
    // The list and its count are written together or not at all, so no caller gets an array
    // without its length.
    if (allowed && allowedCount) {
        *allowed = static_cast<char **>(cp_malloc(3 * sizeof(char *)));
        (*allowed)[0] = copy_of("sha256");
        (*allowed)[1] = copy_of("sha512");
        (*allowed)[2] = nullptr;
        *allowedCount = 2;
    }
    if (defaultValue) *defaultValue = copy_of("sha256");
    if (extra) *extra = 0;
    return 0;
}

int16_t signing_engine(PWSObject *, const char *, char **text) {
    *text = copy_of("recording");
    return 0;
}

// Registers the class and allocates the engine on the first successful call; later calls return
// the same object. The functions are listed by position alone, so changing their order would put
// one in another's slot.
PWSObject *recording_engine() {
    static PWSObject *engine;
    if (engine) return engine;
    PWSTableSet set(3);
    EXPECT_TRUE(set.table(2, PWS_VERSION_1_0,
                          {PWSSlot(&sign), PWSSlot(&full_name), PWSSlot(&verify), PWSSlot(&exists),
                           PWSSlot(&identities), PWSSlot(&demographics), PWSSlot(&image), PWSSlot(&update),
                           PWSSlot(&info), PWSSlot(&param_info), PWSSlot(&signing_engine)}));
    EXPECT_EQ(PWSObject_RegisterClass("com.zyr.security.DSRecording", PWS_VERSION_1_0, PWS_VERSION_1_0,
                                      PWS_IFACE_GenericInterface, PWS_VERSION_1_0, 0, set.get()),
              0)
        << history();
    // On failure the static stays null, which the test checks before using the engine.
    engine = PWSObject_AllocateObject("com.zyr.security.DSRecording", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    return engine;
}

TEST_F(JavaBindings, SignatureEnginesGetWhatJavaGives) {
    PWSObject *engine = recording_engine();
    ASSERT_NE(engine, nullptr) << history();
    heard().lines.clear();
    std::string r = side("signatures", "(Lcom/zyr/security/DigitalSignature;Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;",
                         peer_of(engine), nullptr);
    // Null lists arrive as NULL with count 0; the message's bytes arrive unchanged and
    // the engine's bytes come back unchanged; holders get the out-values; a bad
    // parameter index fails in the engine and raises.
    EXPECT_EQ(heard().lines, (std::vector<std::string>{"exists anyone NULL/0 NULL/0", "sign a,b,/2 1,2,/2",
                                                       "verify 5 2 NULL/0"}));
    // The explicit length is needed: without it the string would end at the zero byte, after three
    // bytes.
    EXPECT_EQ(heard().message, std::string("\x80\xc3\xff\x00\x41", 5));
    std::string expected = "exists=true signed=4100ffc380 verify=-2147483647,signed by Ada update=Ada L.,true "
                           "ids=Ada+Grace param=hash,3,sha256+sha512 bad=ZyrException: ";
    // Only the start is compared, because the exception's text follows "bad=ZyrException: " and is
    // searched separately for the native's own record.
    EXPECT_EQ(r.substr(0, expected.size()), expected) << r;
    EXPECT_NE(r.find("at Java_com_zyr_security_DigitalSignature_DSGetParamInfo("), std::string::npos) << r;
    EXPECT_EQ(history(), "");
}

}  // namespace
}  // namespace java54
