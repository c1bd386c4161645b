// Transmit and sign filters, signatures and their locks, on small two-page forms read
// and written by the real parsers.  The signature engine is the test's own: HMAC-SHA256
// with a key that lives only here, registered through the DigitalSignature interface.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <fstream>
#include <string>

#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/sign/fl_sign.h"
#include "formcore/fl_slots.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "tessutil/cp_mem_hook.h"

namespace {

// Engines are registered under this interface name and told apart by one criterion, the engine's
// own name, which the forms below repeat in the engine=\"...\" part of signformat.
constexpr const char *kEngineInterface = "com.zyr.security.DigitalSignature";
// One number serves as the class version, the version asked for when the object is allocated and
// all three version arguments of the registration, so these agree by construction.
constexpr uint32_t kVersion = 0x01000300u;
const unsigned char kKey[] = "pagewise-test-key-0123456789";

// Takes the text up to its first NUL, as the engine's callers hand over a C string. The result is
// built from the length HMAC reports, 32 bytes for SHA-256, so zero bytes inside the digest
// survive.
std::string hmac(const char *text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The key's size is taken less one so that the literal's closing NUL is not part of the key.
    HMAC(EVP_sha256(), kKey, sizeof kKey - 1, reinterpret_cast<const unsigned char *>(text), std::strlen(text), out,
         &length);
    return std::string(reinterpret_cast<char *>(out), length);
}

// A cp_malloc copy, or NULL when memory runs out (the engine then fails, as a real
// one does).
char *copy(const std::string &s) {
    // The extra byte carries the NUL that std::string keeps after its data. A 32-byte digest is
    // therefore copied into 33 bytes, while sign_message still reports 32 as the length.
    char *c = static_cast<char *>(cp_malloc(s.size() + 1));
    if (c) std::memcpy(c, s.data(), s.size() + 1);
    return c;
}

// SetUp does not clear this. After a signing that g_failSign refused it still holds the text of an
// earlier one, so it is worth reading only after a signing that got as far as the engine.
std::string g_lastSigned;  // the text the engine was last asked to sign
// This switch and g_forceMask are put back by SetUp, so a test that stops early at a failed
// assertion does not pass its setting on to the next.
bool g_failSign = false;
bool g_forceMask = false;   // the engine answers g_forcedMask whatever it is shown
uint32_t g_forcedMask = 0;

// Both outputs are cleared before anything can fail, so a failed call hands back a null signature
// of length 0. The digest over the text stands as the signature, and verify can make it again from
// the same text.
int16_t sign_message(PWSObject *, PWSObject *, const char *text, int32_t, const char *, char **, int32_t, char **,
                     int32_t, void **signature, int32_t *length) {
    *signature = nullptr;
    *length = 0;
    // The refusal comes before the text is recorded, so g_lastSigned keeps its former value.
    if (g_failSign) return -1;
    g_lastSigned = text;
    const std::string mac = hmac(text);
    *signature = copy(mac);
    // Here the text has been recorded already and only the copy ran out of memory.
    if (!*signature) return -1;
    *length = static_cast<int32_t>(mac.size());
    return 0;
}

int16_t full_name(PWSObject *, PWSObject *, const char *signer, char **, int32_t, char **, int32_t, char **name) {
    *name = copy(std::string("Full ") + signer);
    return *name ? 0 : -1;
}

// The return value says whether the check could be carried out, and the mask says how it ended: 0
// when length and bytes both match, 1 when they do not. A signature that does not match still
// returns 0, and -1 is kept for running out of memory.
int16_t verify(PWSObject *, PWSObject *, const char *text, int32_t, const char *signer, const void *signature,
               int32_t length, char **, int32_t, char **, int32_t, char **description, uint32_t *mask) {
    const std::string mac = hmac(text);
    *mask = (length == static_cast<int32_t>(mac.size()) && std::memcmp(signature, mac.data(), mac.size()) == 0) ? 0 : 1;
    // The forced answer goes over the computed one, so a signature that really matches can be
    // shown to the library as anything the test likes.
    if (g_forceMask) *mask = g_forcedMask;
    // The description is made only when the caller asked for one. By then the mask is set, so a
    // caller that gets -1 must not go by the mask.
    if (description && !(*description = copy(signer))) return -1;
    return 0;
}

int16_t signer_exists(PWSObject *, PWSObject *, const char *, char **, int32_t, char **, int32_t, int16_t *answer) {
    *answer = 0;
    return 0;
}

// The status may be left out by the caller but the replacement may not, as it is written without a
// check. Null there means the signer is offered no substitute.
int16_t update_signer(PWSObject *, PWSObject *, const char *, char **, int32_t, char **, int32_t, int16_t *status,
                      char **replacement) {
    if (status) *status = 0;
    *replacement = nullptr;
    return 0;
}

// A null signer is taken as an empty name and gives just \"Certificate of \", since joining a null
// pointer to a std::string would be undefined.
int16_t demographics(PWSObject *, PWSObject *, const char *signer, char **, int32_t, char **, int32_t, char **text) {
    *text = copy(std::string("Certificate of ") + (signer ? signer : ""));
    return *text ? 0 : -1;
}

int16_t signing_engine(PWSObject *, const char *, char **text) {
    *text = copy("hmac-sha256");
    return *text ? 0 : -1;
}

// An engine object of the test's procedures (image, when given, makes the signature's
// picture), of class className, registered under name: the object, which taking it out
// of the registry deletes.
PWSObject *register_hmac_engine(const char *className, const char *name, PWSProc image = nullptr) {
    // The table has 11 slots, 0 to 10, of which 4, 8 and 9 are given no procedure. Slot 6 stays
    // null unless the caller brings an image procedure. The class must be registered before the
    // next step can allocate an object of it.
    fltest::register_class(className, kVersion, 11,
                           {{0, PWSSlot(sign_message)},
                            {1, PWSSlot(full_name)},
                            {2, PWSSlot(verify)},
                            {3, PWSSlot(signer_exists)},
                            {5, PWSSlot(demographics)},
                            {6, image},
                            {7, PWSSlot(update_signer)},
                            {10, PWSSlot(signing_engine)}});
    PWSObject *engine = PWSObject_AllocateObject(className, kVersion, PWS_VEPV_SHARED, 0);
    char *criteria[] = {const_cast<char *>(name)};
    // An expectation and not an assertion, because the function returns a value: when registering
    // fails the test is marked failed and the object is still handed back.
    EXPECT_EQ(PWXRegisterInterface(PWSGetGlobalPWX(), engine, kEngineInterface, kVersion, kVersion, kVersion, 0,
                                   criteria, 1, nullptr),
              0);
    return engine;
}

// The form text written to path and read back through the entry that answers a
// status, as a program opens a file: the form, or NULL when the read failed.
PWSObject *read_file(const std::string &path, const std::string &text) {
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before the read below opens it. Binary mode keeps the \\r\\n pairs as they
    // stand in the text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    PWSObject *form = nullptr;
    char *mime = nullptr;
    // The read must answer 0 even when a signature in the form cannot be checked. The form belongs
    // to the caller, who either puts it in forms_ or destroys it.
    EXPECT_EQ(UFLReadDocumentByObject(fl_xfdl_object(), path.c_str(), 0, 0, &mime, &form), 0);
    cp_free(mime);
    return form;
}

// Two pages: P1 with its global item, a field, a label, a check box and a signature
// button; P2 with its global item, a field and a popup.  sign holds the button's
// sign filter options.
std::string form_text(const std::string &sign = "<signitems content=\"array\"><ae>keep</ae><ae>field</ae>"
                                                "</signitems>") {
    // With the default filter signit covers items of type field on both pages, P1.name and
    // P2.city, and neither the label nor the popup. signit2 names P2.city and itself. P2.city is
    // thus the item both signatures cover, which the counting tests rely on.
    return "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.1.0\">\r\n"
           "<page sid=\"P1\"><global sid=\"global\"><label>One</label></global>"
           "<field sid=\"name\"><value>Ann</value></field>"
           "<label sid=\"title\"><value>Title</value></label>"
           "<check sid=\"agree\"><value>off</value></check>"
           "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
           "<signformat>application/x-xfdl; engine=\"HMAC test\"</signformat>" +
           sign +
           "</button>"
           "<button sid=\"signit2\"><type>signature</type><signature>sig2</signature>"
           "<signformat>application/x-xfdl; engine=\"HMAC test\"</signformat>"
           "<signitemrefs content=\"array\"><ae>keep</ae><ae>P2.city</ae><ae>signit2</ae></signitemrefs>"
           "</button>"
           "</page>\r\n"
           "<page sid=\"P2\"><global sid=\"global\"><label>Two</label></global>"
           "<field sid=\"city\"><value>Oslo</value></field>"
           "<popup sid=\"choice\"><value>a</value></popup>"
           "</page>\r\n</XFDL>\r\n";
}

// Fixture for the tests that need an engine. The parsers and the \"HMAC test\" engine are started
// once for the suite, while the switches and the forms belong to a single test. Forms from read
// are freed in TearDown, so a test must not destroy one of these itself.
class SignTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        // A failed assertion leaves this function, so no engine is registered without the parsers.
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
        register_engine();
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        g_failSign = false;
        g_forceMask = false;
    }
    void TearDown() override {
        for (PWSObject *f : forms_) FNDestroy(f);
    }
    static void register_engine() { register_hmac_engine("test.HMACEngine", "HMAC test"); }
    // The form is kept in forms_ and stays valid to the end of the test. A failed read is reported
    // here but returned as null, so a test that goes on to use the form asserts it first.
    PWSObject *read(const std::string &text) {
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(form, nullptr) << text;
        if (form) forms_.push_back(form);
        return form;
    }
    // With no subject and no flags this is a plain save. With a button as subject and a filter
    // flag the text holds what that button's filter lets through. The library allocates the text,
    // so it is copied and released with cp_free.
    static std::string write(PWSObject *form, PWSObject *subject = nullptr, uint32_t flags = 0) {
        char *text = nullptr;
        EXPECT_EQ(UFLWriteFormToString(form, &text, subject, flags), 0);
        std::string out = text ? text : "";
        cp_free(text);
        return out;
    }
    // Used for references to items, such as P1.name. Null is the answer for an item that is not
    // there, and the tests use this to show that a signature item was not made or has gone.
    static PWSObject *at(PWSObject *form, const char *reference) {
        return UFLDereference(form, reference, 0, 0x20000u);
    }
    // The counterpart of at for references that go below the item, to an option such as
    // P1.name.value or to an array element such as P1.name.size[0].
    static PWSObject *option_at(PWSObject *form, const char *reference) {
        return UFLDereference(form, reference, 0, 0x10000u);
    }
    static bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    std::vector<PWSObject *> forms_;
};

// ---- filters ----

TEST_F(SignTest, TransmitItemsKeepsFieldsAndEachPagesGlobalItemAndOmitSendsTheRest) {
    // The same list is tried under both words on a form read afresh, because each round adds the
    // list to the button itself.
    for (const char *keyword : {"keep", "omit"}) {
        SCOPED_TRACE(keyword);
        PWSObject *form = read(form_text());
        PWSObject *button = at(form, "P1.signit");
        // Builds transmititems on the button as an unnamed pair, the keyword first and the item
        // type second: [keep, field] in one round and [omit, field] in the other.
        PWSObject *list = UFLCreate(button, 1, nullptr, nullptr, nullptr, "transmititems");
        UFLCreate(list, 1, nullptr, keyword, nullptr, nullptr);
        UFLCreate(list, 1, nullptr, "field", nullptr, nullptr);
        const std::string sent = write(form, button, FL_FILTER_TRANSMIT);
        // One flag states both expectations. Under keep the two fields are sent and the label and
        // popup are not; under omit each answer turns round.
        const bool keep = std::strcmp(keyword, "keep") == 0;
        EXPECT_EQ(has(sent, "<field sid=\"name\">"), keep) << sent;
        EXPECT_EQ(has(sent, "<field sid=\"city\">"), keep) << sent;
        EXPECT_EQ(has(sent, "<label sid=\"title\">"), !keep) << sent;
        EXPECT_EQ(has(sent, "<popup sid=\"choice\">"), !keep) << sent;
        // Each page's global item travels whatever the item list says.
        EXPECT_TRUE(has(sent, "<label>One</label>")) << sent;
        EXPECT_TRUE(has(sent, "<label>Two</label>")) << sent;
        // A plain save afterwards writes everything again.
        const std::string saved = write(form);
        EXPECT_TRUE(has(saved, "<label sid=\"title\">") && has(saved, "<field sid=\"city\">"));
    }
}

// A page's own transmit word counts wherever its global item stands among the items.
TEST_F(SignTest, APagesTransmitWordCountsWhereverItsGlobalItemStands) {
    // Both orders must give the same answer: a marking that settled each item on reaching it would
    // let the field through when it stands before the global item that says none.
    for (bool globalFirst : {true, false}) {
        SCOPED_TRACE(globalFirst ? "global item first" : "global item after a field");
        const std::string global = "<global sid=\"global\"><transmit>none</transmit></global>";
        const std::string field = "<field sid=\"f\"><value>x</value></field>";
        PWSObject *form = read("<XFDL version=\"4.1.0\"><page sid=\"P1\">" + (globalFirst ? global + field : field + global) +
                               "<button sid=\"b\"><type>submit</type></button></page></XFDL>");
        ASSERT_NE(form, nullptr);
        // The marking pass stores its verdicts in the form and UFLOKToTransmit reads them back per
        // node, 0 for sent and -1 for left out. The pass must therefore run before the question is
        // asked.
        ASSERT_EQ(fl_mark_transmit_flags(form, at(form, "P1.b"), FL_FILTER_TRANSMIT, nullptr, nullptr, 0, 1), 0);
        EXPECT_EQ(UFLOKToTransmit(at(form, "P1.f")), -1) << "the page says none";
    }
}

// The format alone decides here, as the button has no transmit filter of its own. Two marking
// passes over one form show that the check box is judged by its value at the time of the pass.
TEST_F(SignTest, UrlEncodedKeepsOnlyFieldValuesAndDropsAnOffCheckBox) {
    PWSObject *form = read(form_text());
    PWSObject *button = at(form, "P1.signit");
    UFLCreate(button, 1, nullptr, "application/x-www-form-urlencoded", nullptr, "transmitformat");
    ASSERT_EQ(fl_mark_transmit_flags(form, button, FL_FILTER_TRANSMIT, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(UFLOKToTransmit(at(form, "P1.title")), -1) << "a label is left out";
    EXPECT_EQ(UFLOKToTransmit(at(form, "P1.agree")), -1) << "a check box that is off is left out";
    EXPECT_EQ(UFLOKToTransmit(at(form, "P1.name")), 0);
    // The item and its value option are marked separately, and both have to pass for the value to
    // travel.
    EXPECT_EQ(UFLOKToTransmit(option_at(form, "P1.name.value")), 0);
    EXPECT_EQ(UFLOKToTransmit(at(form, "P2.choice")), 0);
    EXPECT_EQ(UFLOKToTransmit(at(form, "P1.signit")), -1) << "a button is no form field";
    // Turning the check box on sends its value.
    FNSetValue(option_at(form, "P1.agree.value"), fltest::dup("on"), FN_ENCODING_PLAIN);
    // Marked again because the verdicts from the first pass were made while the box was still off.
    ASSERT_EQ(fl_mark_transmit_flags(form, button, FL_FILTER_TRANSMIT, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(UFLOKToTransmit(at(form, "P1.agree")), 0);
}

// Two versions on either side of the limit: under 3.2.0 pagenext and focused are left out, under
// 3.0.0 they are sent. An ordinary value passes in both.
TEST_F(SignTest, NavigationAndStateOptionsAreOmittedFromVersion320On) {
    struct Case {
        const char *version;
        int16_t expected;
    } cases[] = {{"3.2.0", -1}, {"3.0.0", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        std::string text = std::string("version = \"") + c.version +
                           "\";\r\npagenext = \"P2\";\r\n"
                           "P1 = new page\r\n{\r\n     f = new field { value = \"x\"; focused = \"on\"; }\r\n}\r\n"
                           "P2 = new page\r\n{\r\n     g = new field { value = \"y\"; }\r\n}\r\n";
        PWSObject *form = read(text);
        ASSERT_NE(form, nullptr);
        // No button and no filter flag are given, so what is left out depends on the form's
        // version and the option, not on a list in the form.
        ASSERT_EQ(fl_mark_transmit_flags(form, nullptr, 0, nullptr, nullptr, 0, 1), 0);
        EXPECT_EQ(UFLOKToTransmit(option_at(form, "global.global.pagenext")), c.expected);
        EXPECT_EQ(UFLOKToTransmit(option_at(form, "P1.f.focused")), c.expected);
        EXPECT_EQ(UFLOKToTransmit(option_at(form, "P1.f.value")), 0);
        // A plain write goes by the same rule, so pagenext appears in the saved text for 3.0.0 and
        // is missing for 3.2.0.
        EXPECT_EQ(has(write(form), "pagenext"), c.expected == 0);
    }
}

// The popup can get in only through signoptionrefs, because signitems keeps fields alone. Its
// presence in the filtered text shows that the two lists add up, and that an option is written
// inside the item that holds it.
TEST_F(SignTest, SignFilterCoversWhatItNamesAndAnOptionReferenceBringsItsItem) {
    PWSObject *form = read(form_text("<signoptionrefs content=\"array\"><ae>keep</ae><ae>P2.choice.value</ae>"
                                     "</signoptionrefs><signitems content=\"array\"><ae>keep</ae><ae>field</ae>"
                                     "</signitems>"));
    PWSObject *button = at(form, "P1.signit");
    // The button stands in for its signature item: its own options pass, mimedata does not.
    EXPECT_EQ(UFLFilterPermitsNode(FL_FILTER_SIGN, button, at(form, "P1.name")), FL_PASS);
    EXPECT_EQ(UFLFilterPermitsNode(FL_FILTER_SIGN, button, at(form, "P1.title")), FL_OMIT);
    // The button is no field, so its own filter leaves it out even when it is the one asking.
    // Without a subject, two lines down, there is no filter to apply and the form passes.
    EXPECT_EQ(UFLFilterPermitsNode(FL_FILTER_SIGN, button, button), FL_OMIT);
    EXPECT_EQ(UFLFilterPermitsNode(FL_FILTER_SIGN, button, form), FL_OMIT);
    EXPECT_EQ(UFLFilterPermitsNode(FL_FILTER_SIGN, nullptr, form), FL_PASS);
    const std::string text = write(form, button, FL_FILTER_SIGN);
    EXPECT_TRUE(has(text, "<popup sid=\"choice\">")) << "an option named by reference brings its item";
    EXPECT_TRUE(has(text, "<field sid=\"city\">"));
    EXPECT_FALSE(has(text, "<label sid=\"title\">"));
}

// ---- signatures ----

TEST_F(SignTest, SignWriteReadBackVerifiesAndLocksWhatItCovers) {
    // Follows one signature from making to reading back. The default filter covers the fields, so
    // the locks must fall on P1.name and P2.city and on their options, and must pass over the
    // label and the popup.
    PWSObject *form = read(form_text());
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0) << pwstest::last_record(TE_ERROR).message;
    PWSObject *signature = at(form, "P1.sig1");
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(UFLGetNext(at(form, "P1.signit")), signature) << "made right after its button";
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.name")), 1);
    EXPECT_EQ(UFLGetSigLockCount(option_at(form, "P1.name.value")), 1);
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.title")), 0);
    EXPECT_EQ(UFLGetSigLockCount(option_at(form, "P1.sig1.mimedata")), 0) << "the signature bytes are never locked";
    EXPECT_EQ(UFLGetSigLockCount(option_at(form, "P1.sig1.signer")), 1);
    EXPECT_FALSE(has(g_lastSigned, "<label sid=\"title\">"));
    // The new signature item is part of the text being signed, so it exists, with the engine's
    // record in it, before the engine is called. That is why a signing that fails at the engine
    // has something to take away again.
    EXPECT_TRUE(has(g_lastSigned, "<signature sid=\"sig1\">"));
    EXPECT_TRUE(has(g_lastSigned, "signengine")) << g_lastSigned;

    const std::string saved = write(form);
    PWSObject *again = read(saved);
    ASSERT_NE(again, nullptr);
    // Starts at a value that is not the expected one, so a call that left it untouched would show.
    int16_t status = 1;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
    EXPECT_EQ(status, 0);
    // No call here verifies or locks anything: reading the form checked its signatures and rebuilt
    // the lock counts from them.
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P1.name")), 1);
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P2.city")), 1);
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P2.choice")), 0);
    EXPECT_STREQ(FNGetValue(option_at(again, "P1.signit.signer"), 0), "ann");
}

// A UFDL form's plain arrays are kept packed as it is read: signing locks their
// elements as it locks every node it covers, or fails when it cannot make them.
TEST_F(SignTest, SigningLocksTheElementsOfArraysReadPacked) {
    const char *text = "version = \"4.1.0\";\n"
                       "P1 = new page\n{\n"
                       "     name = new field { value = \"Ann\"; size = [\"20\", \"1\"]; }\n"
                       "     signit = new button { type = \"signature\"; signature = \"sig1\";\n"
                       "          signformat = \"application/x-xfdl; engine=\\\"HMAC test\\\"\";\n"
                       "          signitems = [\"keep\", \"field\"]; }\n"
                       "}\n";
    // The body is run with a failure at allocation n. It answers true while such a failure was
    // met, and false once signing got through without one, when all of its allocations have been
    // tried.
    fltest::until_no_failure("signing", [&](uint32_t n) {
        PWSObject *form = read(text);
        if (!form) {
            ADD_FAILURE() << "the form does not read";
            return false;
        }
        // Shows that the array is still packed just before signing. If it had been opened already,
        // the elements would exist and the test would prove nothing about making them.
        EXPECT_NE(fl_packed_of(fl_node(option_at(form, "P1.name.size"))), nullptr);
        // Armed after the form is read, so reading and the check above do not use up the count.
        cp_mem_fail_nth(n);
        const int16_t status = UFLCreateSignature(form, at(form, "P1.signit"), "ann");
        // Asked before the hook is disarmed on the next line, so the answer belongs to the signing
        // just tried.
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        // A failed signing is accepted only if an allocation was made to fail. Returning the flag
        // also ends the run when signing fails for another reason.
        if (status != 0) {
            EXPECT_TRUE(failed);
            return failed;
        }
        for (const char *element : {"P1.name.size[0]", "P1.name.size[1]"})
            EXPECT_EQ(UFLGetSigLockCount(option_at(form, element)), 1) << element;
        // The signed text is in the XML form although the form was read from the other syntax, and
        // it lists the elements one by one.
        EXPECT_TRUE(has(g_lastSigned, "<ae>20</ae>")) << g_lastSigned;
        return failed;
    });
}

TEST_F(SignTest, TheEnginesRecordReplacesAnOldOneWhereItStood) {
    std::string text = form_text();
    const std::string old = "<signformat>application/x-xfdl; engine=\"HMAC test\"</signformat>";
    // find gives the first match, which is in signit, so signit2 keeps its plain signformat.
    text.replace(text.find(old), old.size(),
                 "<signformat>application/x-xfdl; signengine=\"stale\"; engine=\"HMAC test\"</signformat>");
    PWSObject *form = read(text);
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0) << pwstest::last_record(TE_ERROR).message;
    const std::string format = FNGetValue(option_at(form, "P1.sig1.signformat"), 0);
    EXPECT_EQ(format.find("stale"), std::string::npos) << format;
    // An assertion, because a missing record would give npos and the comparison of positions below
    // would say nothing useful.
    ASSERT_NE(format.find("signengine"), std::string::npos) << format;
    EXPECT_LT(format.find("signengine"), format.find("engine=\"HMAC")) << format;
}

TEST_F(SignTest, TwoSignaturesCountTwiceAndDeletingOneLeavesOne) {
    PWSObject *form = read(form_text());
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit2"), "bob"), 0)
        << pwstest::last_record(TE_ERROR).message << " at " << pwstest::last_record(TE_ERROR).location;
    // P2.city is counted once through the field type in signit's list and once through signit2's
    // reference. P1.name is reached by the first alone.
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P2.city")), 2);
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.name")), 1);
    // Read back: both verify and the counts are rebuilt the same.
    PWSObject *again = read(write(form));
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P2.city")), 2);
    ASSERT_EQ(UFLDeleteSignature(again, at(again, "P1.sig2")), 0);
    EXPECT_EQ(at(again, "P1.sig2"), nullptr);
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P2.city")), 1);
    // Deleting a signature leaves the trigger's signer option in place with an empty text. A
    // signing that failed is different: there the option is gone, as other tests check.
    EXPECT_STREQ(FNGetValue(option_at(again, "P1.signit2.signer"), 0), "");
    // The first signature still stands, and deleting it frees every node.
    ASSERT_EQ(UFLDeleteSignature(again, at(again, "P1.sig1")), 0);
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P2.city")), 0);
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P1.name")), 0);
}

TEST_F(SignTest, ChangingAnySignedByteMakesTheFormInvalidWithoutLocks) {
    PWSObject *form = read(form_text());
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    const std::string saved = write(form);
    // One change to a field on each page and one inside the signature item itself. The first
    // alters the length of the text and the others a single letter at the same length.
    struct Case {
        const char *from, *to;
    } cases[] = {{"<value>Ann</value>", "<value>Anne</value>"},
                 {"<value>Oslo</value>", "<value>Oslp</value>"},
                 {"<fullname>Full ann</fullname>", "<fullname>Full amn</fullname>"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        // Each round starts again from the untouched text, so each verdict comes from one change.
        std::string tampered = saved;
        const size_t at_ = tampered.find(c.from);
        ASSERT_NE(at_, std::string::npos) << saved;
        tampered.replace(at_, std::strlen(c.from), c.to);
        PWSObject *again = read(tampered);
        ASSERT_NE(again, nullptr);
        int16_t status = 0;
        ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
        // -1 stands for a signature that was checked and did not hold, which is not the -2 of one
        // that could not be checked. An invalid one holds no locks, on the fields or on its own
        // options, and its trigger shows INVALID as signer.
        EXPECT_EQ(status, -1);
        EXPECT_STREQ(FNGetValue(option_at(again, "P1.signit.signer"), 0), "INVALID");
        EXPECT_EQ(UFLGetSigLockCount(at(again, "P1.name")), 0);
        EXPECT_EQ(UFLGetSigLockCount(option_at(again, "P1.sig1.signformat")), 0);
    }
}

TEST_F(SignTest, RefusalsLeaveTheFormAsItWas) {
    PWSObject *form = read(form_text());
    PWSObject *button = at(form, "P1.signit");
    // The form's whole written text is compared after each refusal, so a leftover option or item
    // shows even where no line below names it.
    const std::string before = write(form);
    // An empty signature option: 13515, nothing made.
    FNSetValue(option_at(form, "P1.signit.signature"), fltest::dup(""), FN_ENCODING_PLAIN);
    EXPECT_NE(UFLCreateSignature(form, button, "ann"), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_SIG_TRIGGER_NO_NAME);
    FNSetValue(option_at(form, "P1.signit.signature"), fltest::dup("sig1"), FN_ENCODING_PLAIN);
    EXPECT_EQ(write(form), before);
    // An engine that fails part-way: 13521, and the form exactly as before.
    g_failSign = true;
    // The engine is asked only once the signature item is in the form, so this failure needs real
    // undoing: the item, the signer given to the button and the locks. The empty name above is
    // refused before any of that is made.
    EXPECT_NE(PWS_formNodeP_UFLCreateSignature(form, button, "ann"), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, PWS_MSG_SIG_CREATE_FAILED);
    EXPECT_EQ(at(form, "P1.sig1"), nullptr);
    EXPECT_EQ(option_at(form, "P1.signit.signer"), nullptr);
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.name")), 0);
    EXPECT_EQ(write(form), before);
}

// The button still names sig1, which exists after the first signing, so the second attempt is
// turned down. The count on P2.city stays at 1, which shows that the refused attempt added no
// lock.
TEST_F(SignTest, SigningTwiceFromOneButtonIsRefused) {
    PWSObject *form = read(form_text("<signitemrefs content=\"array\"><ae>keep</ae><ae>P2.city</ae></signitemrefs>"));
    PWSObject *button = at(form, "P1.signit");
    ASSERT_EQ(UFLCreateSignature(form, button, "ann"), 0);
    EXPECT_NE(UFLCreateSignature(form, button, "ann"), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_SIG_ITEM_EXISTS);
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P2.city")), 1);
}

TEST_F(SignTest, AnEngineThatIsNotRegisteredLeavesTheFormUnverifiableAndLocked) {
    PWSObject *form = read(form_text());
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    std::string saved = write(form);
    // The same signature under the name of an engine nobody registered.
    for (size_t at_ = saved.find("HMAC test"); at_ != std::string::npos; at_ = saved.find("HMAC test"))
        saved.replace(at_, 9, "Gone test");
    // Cleared so that the record looked at below can come only from the read that follows.
    TEClearError(theGlobalSystem);
    PWSObject *again = read_file((root() / "gone.xfd").string(), saved);
    ASSERT_NE(again, nullptr);
    forms_.push_back(again);
    const pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_SIG_ALGORITHM_UNAVAILABLE);
    EXPECT_NE(r.text.find("Gone test"), std::string::npos) << r.text;
    int16_t status = 0;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
    // -2 says that no verdict could be reached. Unlike an invalid signature this one keeps its
    // locks and leaves the signer's name in the button.
    EXPECT_EQ(status, -2);
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P1.name")), 1);
    EXPECT_STREQ(FNGetValue(option_at(again, "P1.signit.signer"), 0), "ann") << "the form's text is left as it was";
    char *text = nullptr;
    int16_t message = 0;
    ASSERT_EQ(UFLGetSignatureDemographics(again, at(again, "P1.sig1"), -1, &message, &text), 0);
    // Finding the words at position 0 tests that the text begins with them, whatever follows.
    EXPECT_EQ(std::string(text).rfind("*** Signature is UNVERIFIABLE ***\r\n\r\nSigner:   ann\r\n\r\n", 0), 0u) << text;
    cp_free(text);
}

TEST_F(SignTest, NoEngineNamedBySignformatSignsNothingAndSaysWhy) {
    PWSObject *form = read(form_text());
    FNSetValue(option_at(form, "P1.signit.signformat"), fltest::dup("application/x-xfdl; engine=\"Nobody\""),
               FN_ENCODING_PLAIN);
    // The status is 0 although no signature was made, so a caller that must know has to look for
    // the item or the error record.
    EXPECT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    EXPECT_EQ(at(form, "P1.sig1"), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_SIG_ALGORITHM_UNAVAILABLE);
    int16_t available = 0;
    char *name = nullptr;
    ASSERT_EQ(PWS_XFDL_UFLDigitalSignatureEngineAvailable(fl_xfdl_object(), "application/x-xfdl; engine=\"HMAC test\"", &name, &available), 0);
    // 0 is the answer for an engine that was found, and the name cut out of the format comes back
    // for the caller to free.
    EXPECT_EQ(available, 0);
    EXPECT_STREQ(name, "HMAC test");
    cp_free(name);
}

// ---- what the library keeps current itself, and what it cleans up ----

// The button's own options are inside its signature here.
const char *const kCoversButtons =
    "<signitems content=\"array\"><ae>keep</ae><ae>field</ae><ae>button</ae></signitems>";

// Goes on searching behind the text just put in, so the new text may contain the old: a later test
// puts a signature item in front of a button tag and repeats the tag. The text looked for must not
// be empty, since an empty string is found at every position.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at_ = text.find(from); at_ != std::string::npos; at_ = text.find(from, at_ + to.size()))
        text.replace(at_, from.size(), to);
    return text;
}

// With buttons kept as well, the trigger's signer is inside the text it signed. Verifying must not
// touch that option, or the next check would see a changed text, so each form is written before
// and after and compared.
TEST_F(SignTest, AValidSignatureWhoseTriggerItCoversVerifiesAndDescribesItself) {
    PWSObject *form = read(form_text(kCoversButtons));
    PWSObject *button = at(form, "P1.signit");
    ASSERT_EQ(UFLCreateSignature(form, button, "ann"), 0) << pwstest::last_record(TE_ERROR).message;
    ASSERT_EQ(UFLGetSigLockCount(option_at(form, "P1.signit.signer")), 1) << "the trigger's signer is signed";
    // Both forms exist before the first is examined, so the second is read from a text that no
    // verification in this loop could have influenced.
    for (PWSObject *f : {form, read(write(form))}) {
        const std::string before = write(f);
        int16_t message = -1;
        char *signer = nullptr;
        ASSERT_EQ(UFLVerifySignature(f, at(f, "P1.sig1"), &signer, -1, &message), 0)
            << pwstest::last_record(TE_ERROR).message;
        cp_free(signer);
        EXPECT_EQ(message, 0);
        char *text = nullptr;
        message = -1;
        ASSERT_EQ(UFLGetSignatureDemographics(f, at(f, "P1.sig1"), -1, &message, &text), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text).rfind("*** Signature is VALID ***\r\n\r\nSigner:   ann\r\n\r\n", 0), 0u) << text;
        cp_free(text);
        EXPECT_EQ(message, 0);
        EXPECT_EQ(write(f), before) << "an unchanged signer is not written again";
        int16_t status = 1;
        ASSERT_EQ(UFLGetSignatureVerificationStatus(f, &status), 0);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(SignTest, AnUnverifiableSignatureLeavesTheTextSoItVerifiesWhereTheEngineIs) {
    // An engine under a name of its own, so it can be taken away and brought back without
    // disturbing the one shared by the suite.
    PWSObject *engine = register_hmac_engine("test.LateHMACEngine", "Later test");
    PWSObject *form = read(replaced(form_text(kCoversButtons), "HMAC test", "Later test"));
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0) << pwstest::last_record(TE_ERROR).message;
    const std::string signed_ = write(form);
    // Taking the engine out of the registry also deletes it, so the pointer is of no use until a
    // new object is registered below.
    ASSERT_EQ(PWXDeregisterInterface(PWSGetGlobalPWX(), engine), 0);

    PWSObject *without = read_file((root() / "later.xfd").string(), signed_);
    ASSERT_NE(without, nullptr);
    forms_.push_back(without);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_SIG_ALGORITHM_UNAVAILABLE);
    int16_t status = 0;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(without, &status), 0);
    EXPECT_EQ(status, -2);
    EXPECT_STREQ(FNGetValue(option_at(without, "P1.signit.signer"), 0), "ann");
    EXPECT_EQ(UFLGetSigLockCount(at(without, "P1.name")), 1) << "what it covers stays locked";
    const std::string saved = write(without);
    // The signer is part of the signed text here. Had reading replaced it with a remark, this save
    // would carry the remark and the signature would fail where the engine exists.
    EXPECT_EQ(saved, signed_) << "saving without the engine changes nothing";

    engine = register_hmac_engine("test.LateHMACEngine", "Later test");
    PWSObject *again = read(saved);
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
    EXPECT_EQ(status, 0) << "VALID where the engine is";
    EXPECT_EQ(UFLGetSigLockCount(at(again, "P1.name")), 1);
    EXPECT_STREQ(FNGetValue(option_at(again, "P1.signit.signer"), 0), "ann");
    // Removed again so that later tests do not find this engine.
    ASSERT_EQ(PWXDeregisterInterface(PWSGetGlobalPWX(), engine), 0);
}

TEST_F(SignTest, AnEngineAnsweringOnlyUnavailableLeavesTheSignatureUnverifiableAndLocked) {
    PWSObject *form = read(form_text(kCoversButtons));
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    const std::string signed_ = write(form);
    // Forced only after the form is signed and written, so the text is good and the doubt comes
    // from the engine's answer alone.
    g_forceMask = true;
    // A mask that is not 0 and yet is not taken as a failed check: the status is -2, where the 1
    // that verify gives for a mismatch leads to -1.
    g_forcedMask = 0x8000u;
    PWSObject *unsure = read(signed_);
    int16_t status = 0;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(unsure, &status), 0);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(UFLGetSigLockCount(at(unsure, "P1.name")), 1);
    EXPECT_STREQ(FNGetValue(option_at(unsure, "P1.signit.signer"), 0), "ann");
    TEClearError(theGlobalSystem);
    // The seed moves when an error is recorded, so an equal value afterwards shows that verifying
    // recorded none.
    const int32_t seed = TEGetErrorSeed();
    int16_t message = 0;
    ASSERT_EQ(UFLVerifySignature(unsure, at(unsure, "P1.sig1"), nullptr, 0, &message), 0);
    // The constant is narrowed to the type of message so that both sides are compared at the same
    // width.
    EXPECT_EQ(message, static_cast<int16_t>(PWS_MSG_SIG_ALGORITHM_UNAVAILABLE));
    EXPECT_EQ(TEGetErrorSeed(), seed) << "an engine that cannot decide registers no messages";
    char *text = nullptr;
    ASSERT_EQ(UFLGetSignatureDemographics(unsure, at(unsure, "P1.sig1"), -1, &message, &text), 0);
    EXPECT_EQ(std::string(text).rfind("*** Signature is UNVERIFIABLE ***", 0), 0u) << text;
    cp_free(text);
    const std::string saved = write(unsure);
    EXPECT_EQ(saved, signed_);
    g_forceMask = false;
    PWSObject *again = read(saved);
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
    EXPECT_EQ(status, 0);
}

// Fills slot 6 of an engine whose other procedures work, so signing can come to grief over the
// picture alone.
int16_t failing_image(PWSObject *, PWSObject *, const void *, int32_t, int16_t, int16_t, char **, int32_t, char **,
                      int32_t, void **image, int32_t *length) {
    *image = nullptr;
    *length = 0;
    return -1;
}

TEST_F(SignTest, ASigningWhoseImageFailsTakesEverythingAwayAgain) {
    register_hmac_engine("test.ImagelessEngine", "Imageless test", PWSSlot(failing_image));
    // The signatureimage option goes into signit with the filter and names the item pic, which the
    // next statement adds to the page. Matching up to the closing tag limits the change of engine
    // to the signformat options.
    std::string text = replaced(form_text(kCoversButtons + std::string("<signatureimage>pic</signatureimage>")),
                                "HMAC test\"</signformat>", "Imageless test\"</signformat>");
    text = replaced(text, "<field sid=\"name\">", "<data sid=\"pic\"></data><field sid=\"name\">");
    PWSObject *form = read(text);
    // Without the item to hold the picture, the failure below might have another cause than the
    // image procedure.
    ASSERT_NE(at(form, "P1.pic"), nullptr);
    const std::string before = write(form);
    EXPECT_NE(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    EXPECT_EQ(at(form, "P1.sig1"), nullptr) << "the signature item is removed";
    EXPECT_EQ(option_at(form, "P1.signit.signer"), nullptr) << "and the signer it was given";
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.name")), 0);
    EXPECT_EQ(UFLGetSigLockCount(option_at(form, "P1.name.value")), 0);
    EXPECT_EQ(write(form), before);
    // Comes last because it succeeds and so changes the form, which the comparison above needs
    // unchanged.
    EXPECT_EQ(UFLSetLiteralByRef(form, "P1.name.value", 0, "Free"), 0) << "nothing stays locked";
}

TEST_F(SignTest, EveryWayToChangeASignedNodeIsRefused) {
    PWSObject *form = read(form_text());
    ASSERT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "ann"), 0);
    PWSObject *name = at(form, "P1.name");
    PWSObject *value = option_at(form, "P1.name.value");
    ASSERT_EQ(UFLGetSigLockCount(name), 1);
    // Differs from the signed form in the field's value and has an extra option, so a merge or a
    // paste from it would leave a visible trace.
    PWSObject *other = read(replaced(form_text(), "<value>Ann</value>", "<value>Bob</value><extra>x</extra>"));
    const std::string before = write(form);
    // The attempts run while the array is being filled, in the order written, and the loop
    // afterwards only reports them. The form's text must therefore be taken before this point.
    // Calls that make a node refuse with null and the others with a status that is not 0.
    struct Case {
        const char *what;
        bool refused;
    } cases[] = {
        {"rename an option", UFLSetIdentifier(value, "other") != 0},
        {"rename an item", UFLSetIdentifier(name, "other") != 0},
        {"retype an item", UFLSetType(name, "label") != 0},
        {"change an option's code", UFLSetRefCode(value, 0x4000) != 0},
        {"create an option inside", UFLCreate(name, 1, nullptr, "v", nullptr, "added") == nullptr},
        {"create an element inside", UFLCreate(value, 1, nullptr, "v", nullptr, nullptr) == nullptr},
        {"paste inside", UFLPasteNode(option_at(other, "P1.name.extra"), name, 1, nullptr) == nullptr},
        {"duplicate inside", UFLDuplicate(option_at(other, "P1.name.extra"), name, 1, nullptr) == nullptr},
        {"merge options over", UFLMergeOptions(name, at(other, "P1.name"), 0) != 0},
        {"merge everything over", UFLMerge(form, other, -1) != 0},
        {"merge into", UFLMerge(name, at(other, "P1.name"), 0) != 0},
        {"set", UFLSetLiteral(value, "Eve") != 0},
        {"set a new option inside", UFLSetLiteralByRef(name, "added", 0, "v") != 0},
        {"set new bytes inside",
         [&] {
             // Allocated for the library to take over, so it is freed here only when the call is
             // refused.
             char *bytes = cp_strdup("v");
             const bool refused = UFLSetBinMemLiteralByRef(name, "addedbytes", 0, bytes, 1) != 0;
             if (refused) cp_free(bytes);  // a refusal leaves them the caller's
             return refused;
         }()},
        {"destroy", UFLDestroy(value) != 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.refused);
    }
    EXPECT_EQ(write(form), before) << "nothing changed";
    EXPECT_NE(at(form, "P1.sig1"), nullptr);
    int16_t message = -1;
    ASSERT_EQ(UFLVerifySignature(form, at(form, "P1.sig1"), nullptr, -1, &message), 0);
    EXPECT_EQ(message, 0) << "the signature still holds";
    // The refusal is the lock's own record.
    EXPECT_EQ(UFLSetType(name, "label"), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_CHANGE_LOCKED);
    EXPECT_EQ(UFLMerge(form, other, -1), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_CHANGE_LOCKED);
    // What no signature covers still changes.
    EXPECT_EQ(UFLSetType(at(form, "P1.title"), "label"), 0);
    EXPECT_NE(UFLCreate(at(form, "P1.title"), 1, nullptr, "v", nullptr, "added"), nullptr);
    EXPECT_EQ(UFLSetLiteralByRef(at(form, "P1.title"), "more", 0, "v"), 0);
}

// No engine at all: a signature nobody could check is never valid.
class SignWithoutEngines : public fltest::FormcoreTest {
public:
    // Starts the parsers as SignTest does but registers no engine. The test checks for itself that
    // none is there, since an engine found in the registry would make its answers meaningless.
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
};

TEST_F(SignWithoutEngines, ASignedFormReadsUnverifiableAndAnUnsignedOneValid) {
    int16_t available = 0;
    ASSERT_EQ(UFLIsDigitalSignaturesAvailable(&available), 0);
    // Availability is answered with 0 for yes and -1 for no.
    ASSERT_EQ(available, -1) << "this suite runs with no engine registered";
    // Written out by hand, as nothing can sign here. It has the parts a reader needs: the engine's
    // name, the signer and the reference back to the trigger P1.signit.
    const std::string signature =
        "<signature sid=\"sig1\"><signformat>application/x-xfdl; engine=\"HMAC test\"</signformat>"
        "<signer>ann</signer><signature>P1.signit</signature><mimedata>dGFtcGVyZWQ=</mimedata></signature>";
    const std::string plain = form_text();
    // Put in front of signit2, the item lands right behind its own trigger, where signing would
    // have made it.
    const std::string signed_ = replaced(plain, "<button sid=\"signit2\">", signature + "<button sid=\"signit2\">");
    // The unsigned form is the control: having no engine must not by itself make a form
    // unverifiable.
    struct Case {
        const std::string *text;
        int16_t status;
    } cases[] = {{&signed_, -2}, {&plain, 0}};
    for (const Case &c : cases) {
        PWSObject *form = read_file((root() / "noengine.xfd").string(), *c.text);
        ASSERT_NE(form, nullptr);
        int16_t status = 5;
        EXPECT_EQ(UFLGetSignatureVerificationStatus(form, &status), 0);
        EXPECT_EQ(status, c.status);
        // This fixture keeps no list of forms, so each is destroyed in its round.
        UFLDestroy(form);
    }
}

// Signing, verifying and reading a signed form, each with one allocation failing, for
// every allocation they make: a signature is made whole or not at all (no signature
// item, nothing locked), and no answer says valid without a verification that ran to
// its end.
TEST_F(SignTest, SigningAndVerifyingFailCleanlyAtAnyAllocation) {
    // A failure leaves a record: out of memory, passed up, or the library's own
    // "Failed to create digital signature".
    int32_t seed = 0;
    // Holds the seed by reference, so each call compares with the value taken most recently, just
    // before the allocation was set to fail.
    auto reported = [&seed] { return TEGetErrorSeed() != seed; };
    const std::string text = form_text();
    std::string saved;
    uint32_t n = 1;
    // n moves the failure one allocation further each round until signing runs through without
    // meeting it. The upper bound only stops a run that would not end.
    for (; n < 20000; ++n) {
        // Read directly and not through the fixture, because the form is destroyed at the end of
        // its round and must not be freed a second time in TearDown.
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        ASSERT_NE(form, nullptr);
        TEClearError(theGlobalSystem);
        // Taken after the clearing, so that nothing left from the round before can pass for a
        // fresh report.
        seed = TEGetErrorSeed();
        cp_mem_fail_nth(n);
        const int16_t status = PWS_formNodeP_UFLCreateSignature(form, at(form, "P1.signit"), "ann");
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        // Signing may fail only with a record, without a signature item and without locks. If it
        // answers 0 in spite of a failed allocation, the signature has to be whole, which
        // verifying it proves.
        if (status != 0) {
            EXPECT_TRUE(reported()) << "allocation " << n;
            EXPECT_EQ(at(form, "P1.sig1"), nullptr) << "allocation " << n;
            EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.name")), 0) << "allocation " << n;
        } else {
            int16_t message = -1;
            EXPECT_EQ(UFLVerifySignature(form, at(form, "P1.sig1"), nullptr, -1, &message), 0) << "allocation " << n;
            EXPECT_EQ(message, 0) << "allocation " << n;
            // Kept from the round without a failure, so the two loops below work on a form signed
            // under normal conditions.
            if (!failed) saved = write(form);
        }
        UFLDestroy(form);
        if (!failed) {
            EXPECT_EQ(status, 0);
            break;
        }
    }
    // A hook that counted nothing would end the loop at n = 1. Passing 3 means that at least three
    // rounds met a failure.
    EXPECT_GT(n, 3u);
    ASSERT_FALSE(saved.empty());

    for (n = 1; n < 20000; ++n) {
        PWSObject *form = UFLReadFormFromString(saved.c_str(), 0);
        ASSERT_NE(form, nullptr);
        TEClearError(theGlobalSystem);
        seed = TEGetErrorSeed();
        int16_t message = -1;
        // Armed only now, so the signed form has been read and locked in full and just the
        // verification meets the failure.
        cp_mem_fail_nth(n);
        const int16_t status = PWS_formNodeP_UFLVerifySignature(form, at(form, "P1.sig1"), nullptr, -1, &message);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        // Running out of memory has to end in a status and a record. An answer of 0 must come with
        // the message 0, as the signature is good.
        if (status != 0) {
            EXPECT_TRUE(reported()) << "allocation " << n;
        } else {
            EXPECT_EQ(message, 0) << "allocation " << n;
        }
        UFLDestroy(form);
        if (!failed) break;
    }
    EXPECT_GT(n, 1u);

    for (n = 1; n < 20000; ++n) {
        TEClearError(theGlobalSystem);
        seed = TEGetErrorSeed();
        // This time the hook is armed before the read, because the parsing and the check made
        // while reading are what is being tried.
        cp_mem_fail_nth(n);
        PWSObject *form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), saved.c_str(), 0);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (form) {
            // Read whole: valid when the check ran, unverifiable when it could not.
            int16_t verdict = 1;
            EXPECT_EQ(UFLGetSignatureVerificationStatus(form, &verdict), 0) << "allocation " << n;
            // -2 is accepted only in a round where an allocation failed. -1 never is, since the
            // text is unchanged and lack of memory must not be taken for tampering.
            EXPECT_TRUE(verdict == 0 || (failed && verdict == -2)) << "allocation " << n << ": " << verdict;
            UFLDestroy(form);
        } else {
            EXPECT_TRUE(reported()) << "allocation " << n;
        }
        // The first round without a failure has also been checked above, with valid as its one
        // accepted verdict, so the loop can end here.
        if (!failed) break;
    }
}

}  // namespace
