// The engine "CryptoAPI" and its certificate helpers against the test PKI: signer
// texts and full names, finding and chaining certificates, the provider request text,
// the status bits of verification, and the engine's describing methods.
#include "capisig_fixture.h"
#include "capisig_test_formcore_ids.h"

namespace {

using cstest::CapisigTest;
using cstest::pki;

// These three statuses end verification early: 0x02 for a signature without a certificate, 0x04
// for another signer than expected, 0x08 for an issuer in no store. The comparison is with the
// whole value, so 0x10, 0x20 and 0x40 do not count as refused.
bool refused_status(uint32_t status) { return status == 0x02 || status == 0x04 || status == 0x08; }

// Copies the strings and leaves the list to the caller, who still has to free it with cp_freelist.
// With a count of 0 the list is not touched and may be null.
std::vector<std::string> texts(char **list, int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.emplace_back(list[i]);
    return out;
}

// Every certificate of the user's "MY", by signer text: full name, whether it has a key.
class EngineTest : public CapisigTest {
protected:
    // The caller closes the store. EXPECT_NE does not end the test, so each caller checks the
    // result again with ASSERT_NE before using it.
    static PWCStore *open_my() {
        PWCStore *store = g_csCrypt->pwc_open_store(nullptr, "MY", PWC_STORE_CURRENT_USER);
        EXPECT_NE(store, nullptr);
        return store;
    }
    // Finding nothing is no error: _DSFindCertificate still answers 0 and the result is null. A
    // certificate that is found belongs to the caller, who frees it.
    static PWCCert *find(PWCStore *store, const char *signer) {
        PWCCert *cert = nullptr;
        EXPECT_EQ(_DSFindCertificate(store, signer, &cert), 0);
        return cert;
    }
};

// The signer text joins common name and e-mail address, and the full name puts the organization in
// front. Missing parts drop out together with their comma: Solo has the same text for both, while
// Nameless has an empty signer text and only "Nameless Org" as full name.
TEST_F(EngineTest, SignerTextsAndFullNamesOfTheSubject) {
    struct Case {
        X509 *cert;
        const char *signer, *fullName;
    } cases[] = {{pki().ann, cstest::kAnn, cstest::kAnnFullName},
                 {pki().solo, "solo@example.org", "solo@example.org"},
                 {pki().nameless, "", "Nameless Org"},
                 {pki().inter, "Pagewise Test Intermediate", cstest::kIntermediateName}};
    PWCStore *store = open_my();
    ASSERT_NE(store, nullptr);
    for (const Case &c : cases) {
        // The certificate of the store with that full name.
        PWCCert *found = nullptr;
        // Each call is given the certificate before and returns the next. The match is duplicated
        // because the loop step still hands e back to the enumeration once more; the duplicate is
        // the one used and freed below.
        for (PWCCert *e = g_csCrypt->pwc_enum_certificates(store, nullptr); e && !found;
             e = g_csCrypt->pwc_enum_certificates(store, e)) {
            char *text = nullptr;
            ASSERT_EQ(_DSGetSubjectFromCert(e, &text, CS_FULL_NAME), 0);
            if (std::string(text) == c.fullName) found = g_csCrypt->pwc_duplicate_certificate(e);
            cp_free(text);
        }
        // The search through "MY" found nothing for the intermediate. Its certificate is the only
        // one installed in "CA", so the first one enumerated is the right one, and it stays usable
        // after that store is closed.
        if (c.cert == pki().inter) {
            // Not in "MY": its chain neighbour in "CA".
            PWCStore *ca = g_csCrypt->pwc_open_store(nullptr, "CA", PWC_STORE_CURRENT_USER);
            ASSERT_NE(ca, nullptr);
            found = g_csCrypt->pwc_enum_certificates(ca, nullptr);
            g_csCrypt->pwc_close_store(ca);
        }
        ASSERT_NE(found, nullptr) << c.fullName;
        char *signer = nullptr, *full = nullptr;
        ASSERT_EQ(_DSGetSubjectFromCert(found, &signer, CS_SIGNER_TEXT), 0);
        ASSERT_EQ(_DSGetSubjectFromCert(found, &full, CS_FULL_NAME), 0);
        EXPECT_STREQ(signer, c.signer);
        EXPECT_STREQ(full, c.fullName);
        cp_free(signer);
        cp_free(full);
        g_csCrypt->pwc_free_certificate(found);
    }
    // Without a certificate and a place for the text the function answers -1 and leaves a record
    // naming the parameters.
    EXPECT_EQ(_DSGetSubjectFromCert(nullptr, nullptr, 2), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_INVALID_PARAMETERS);
    g_csCrypt->pwc_close_store(store);
}

// Follows one certificate from the store through its chain and its direct issuer. The lookups of
// Old and "Ann Example" must give null while the call itself succeeds, which find checks.
TEST_F(EngineTest, OnlyACurrentCertificateIsFoundAndItsChainHasThreeNames) {
    PWCStore *store = open_my();
    ASSERT_NE(store, nullptr);
    PWCCert *ann = find(store, cstest::kAnn);
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(find(store, cstest::kOld), nullptr) << "an expired certificate is never found";
    EXPECT_EQ(find(store, "Ann Example"), nullptr) << "signer texts match whole";
    EXPECT_EQ(_DSHasPrivateKey(ann), 0);

    // PWC_VERIFYCONTEXT asks for a provider without a key container, which is all that walking a
    // chain needs. It stays open until the last issuer lookup, since the context refers to it.
    PWCProvider *provider = nullptr;
    ASSERT_EQ(DSCryptAcquireContext(&provider, nullptr, nullptr, PWC_VERIFYCONTEXT), 0);
    DSVerifyContext context{provider, cstest::kAnn, nullptr, 0, nullptr, 0, nullptr, 0};
    ASSERT_EQ(_DSGetCertChain(ann, &context), 0);
    // The names run from the signer up to the root, with an empty line between two of them.
    EXPECT_EQ(std::string(context.chain), std::string(cstest::kAnnFullName) + "\r\n\r\n" + cstest::kIntermediateName +
                                              "\r\n\r\n" + cstest::kRootName);
    // The chain text belongs to the test. The pointer is cleared because the same context is
    // passed on to the issuer lookups and must not carry freed memory.
    cp_free(context.chain);
    context.chain = nullptr;

    // The issuer comes from "CA" and is left open with its store for the caller.
    PWCStore *issuerStore = nullptr;
    PWCCert *issuer = nullptr;
    ASSERT_EQ(_DSGetIssuerCert(ann, &context, &issuerStore, &issuer), 0);
    ASSERT_NE(issuer, nullptr);
    char *name = nullptr;
    ASSERT_EQ(_DSGetSubjectFromCert(issuer, &name, CS_FULL_NAME), 0);
    EXPECT_STREQ(name, cstest::kIntermediateName);
    cp_free(name);
    g_csCrypt->pwc_free_certificate(issuer);
    g_csCrypt->pwc_close_store(issuerStore);
    // Eve's issuer is in no store.
    PWCCert *eve = find(store, cstest::kEve);
    ASSERT_NE(eve, nullptr);
    // An issuer that is not found is a normal answer: the call gives 0 and sets both results to
    // null. They still held the freed issuer and closed store from above, so the null values show
    // that the call writes them.
    ASSERT_EQ(_DSGetIssuerCert(eve, &context, &issuerStore, &issuer), 0);
    EXPECT_EQ(issuer, nullptr);
    EXPECT_EQ(issuerStore, nullptr);
    g_csCrypt->pwc_free_certificate(eve);
    g_csCrypt->pwc_free_certificate(ann);
    g_csCrypt->pwc_release_context(provider, 0);
    g_csCrypt->pwc_close_store(store);
}

// A request is a provider name with an optional first line "csptype=...". Known words give their
// type, such as dss 3 and dss_dh 13, and a number is taken as it is, such as 24. An unknown word
// or 0 falls back to 1. The prefix is matched by case, so with "CSPTYPE=dss" the whole text, line
// end included, is the name.
TEST_F(EngineTest, TheProviderRequestTextChoosesTypeAndName) {
    struct Case {
        const char *request;
        uint32_t type;
        const char *name;
    } cases[] = {{nullptr, 1, "Microsoft Base Cryptographic Provider v1.0"},
                 {"My Provider", 1, "My Provider"},
                 {"csptype=dss_dh\nP", 13, "P"},
                 {"csptype=dss\nP", 3, "P"},
                 {"csptype=24\nP", 24, "P"},
                 {"csptype=foo\nP", 1, "P"},
                 {"csptype=0\nP", 1, "P"},
                 {"csptype=rsa_sig\nP", 2, "P"},
                 {"csptype=fortezza\nP", 4, "P"},
                 {"CSPTYPE=dss\nP", 1, "CSPTYPE=dss\nP"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request ? c.request : "(none)");
        PWCProvider *provider = nullptr;
        ASSERT_EQ(DSCryptAcquireContext(&provider, nullptr, c.request, 0), 0);
        const char *name = nullptr;
        uint32_t type = 0;
        // The name is not freed here, and it is compared before the provider it came from is
        // released.
        ASSERT_EQ(g_csCrypt->pwc_context_info(provider, &name, &type, nullptr), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_STREQ(name, c.name);
        g_csCrypt->pwc_release_context(provider, 0);
    }
    // The request texts the parameters make.
    struct Params {
        // The first value of a repeated name wins, so First is used and not Second. A csptype
        // alone is put before the default provider's name, because a request with a type line
        // still needs a name after it. hashalg takes no part in either text.
        std::vector<const char *> names, values;
        const char *request, *description;
    } params[] = {{{}, {}, nullptr, "Microsoft Base Cryptographic Provider v1.0"},
                  {{"csp", "csp"}, {"First", "Second"}, "First", "First"},
                  {{"csptype"}, {"dss"}, "csptype=dss\nMicrosoft Base Cryptographic Provider v1.0",
                   "Microsoft Base Cryptographic Provider v1.0 (csptype=dss)"},
                  {{"csptype", "csp", "hashalg"}, {"13", "X", "md5"}, "csptype=13\nX", "X (csptype=13)"}};
    for (const Params &p : params) {
        // The same function makes both texts. Here CS_FULL_NAME asks for the request passed on to
        // the provider, and CS_SIGNER_TEXT for the wording shown to people, with the type in
        // brackets behind the name.
        char *request = nullptr, *description = nullptr;
        ASSERT_EQ(DSParseSignFormatParams(const_cast<char **>(p.names.data()), const_cast<char **>(p.values.data()),
                                          static_cast<int32_t>(p.names.size()), &request, nullptr, CS_FULL_NAME, 1),
                  0);
        ASSERT_EQ(DSParseSignFormatParams(const_cast<char **>(p.names.data()), const_cast<char **>(p.values.data()),
                                          static_cast<int32_t>(p.names.size()), &description, nullptr, CS_SIGNER_TEXT,
                                          1),
                  0);
        EXPECT_EQ(request ? std::string(request) : "<none>", p.request ? p.request : "<none>");
        EXPECT_STREQ(description, p.description);
        cp_free(request);
        cp_free(description);
    }
}

// Each row is built to set one status or none. The engine itself makes only the valid signature;
// the rows with a fault of their own, an MD5 or a SHA-256 digest come from cms_sign. The MD5 row
// expects 0: such signatures still verify, although the engine refuses to make new ones.
TEST_F(EngineTest, VerifyingSetsEachStatusBitOnlyOnItsFixture) {
    const std::string text = "<signed>text</signed>";
    const std::string signature = sign(cstest::kAnn, text);
    ASSERT_FALSE(signature.empty()) << pwstest::last_record().message;
    struct Case {
        const char *what, *expected;
        std::string signature;
        uint32_t status;
    } cases[] = {
        {"valid", cstest::kAnn, signature, 0},
        {"another signer expected", cstest::kEve, signature, 0x04},
        {"no certificate in the signature", cstest::kAnn,
         cstest::cms_sign(pki().ann, pki().leafKey, text, EVP_sha1(), CMS_NOCERTS), 0x02},
        {"issuer in no store", cstest::kEve, cstest::cms_sign(pki().eve, pki().leafKey, text, EVP_sha1()), 0x08},
        {"expired", cstest::kOld, cstest::cms_sign(pki().old, pki().leafKey, text, EVP_sha1()), 0x40},
        {"revoked", cstest::kRita, cstest::cms_sign(pki().rita, pki().leafKey, text, EVP_sha1()), 0x20},
        {"old MD5 signature", cstest::kAnn, cstest::cms_sign(pki().ann, pki().leafKey, text, EVP_md5()), 0},
        {"SHA-256 signature", cstest::kAnn, cstest::cms_sign(pki().ann, pki().leafKey, text, EVP_sha256()), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.signature.empty());
        std::string chain;
        EXPECT_EQ(verify(c.expected, text, c.signature, &chain), c.status);
        // Only a status of 0 is held to the full chain of three names.
        if (c.status == 0) {
            EXPECT_EQ(chain, std::string(cstest::kAnnFullName) + "\r\n\r\n" + cstest::kIntermediateName +
                                 "\r\n\r\n" + cstest::kRootName);
        }
        // A refused signature gives no chain text at all, so a caller must expect null there.
        if (refused_status(c.status)) {
            EXPECT_EQ(chain, "<none>");
        }
        // A changed message adds bit 0x01 to what a certificate that was accepted gave;
        // one refused ends the check before the message is looked at.
        const bool refused = refused_status(c.status);
        // The added blank changes the signed message. Valid goes from 0 to 0x01 and expired from
        // 0x40 to 0x41, while a missing issuer stays at 0x08.
        EXPECT_EQ(verify(c.expected, text + " ", c.signature), refused ? c.status : c.status | 0x01);
    }
    // The root's revocation list is missing: the intermediate's status is unknown, and
    // that is traced (as a debug record: the verification itself went well).
    TEClearError(theGlobalSystem);
    EXPECT_EQ(verify(cstest::kAnn, text, signature), 0u);
    EXPECT_EQ(pwstest::last_record(TE_DEBUG).message, PWS_MSG_CAPI_REVOCATION_UNKNOWN);
    // An intermediate with no trusted root above it: not trusted.
    std::filesystem::path root = certs() / "ROOT" / "root.pem", aside = certs() / "root.pem.aside";
    // The file moves to the certs folder itself, outside ROOT, CA and MY, so no store holds it.
    // The next verification already sees the change, so the stores are read anew and not kept from
    // an earlier call.
    std::filesystem::rename(root, aside);
    EXPECT_EQ(verify(cstest::kAnn, text, signature), 0x10u);
    // The machine's stores under the system folder count as well as the user's.
    const std::filesystem::path machine = CapisigTest::root() / "system" / "pws" / "certs" / "ROOT" / "root.pem";
    // A rename does not make missing folders, so the machine's ROOT folder has to exist before the
    // file can move there.
    std::filesystem::create_directories(machine.parent_path());
    std::filesystem::rename(aside, machine);
    EXPECT_EQ(verify(cstest::kAnn, text, signature), 0u);
    // The root goes back to the user's store first. Left in the machine's store, it would complete
    // the chain and hide the result of the link test.
    std::filesystem::rename(machine, root);
    // A root that is a link is never read: no trusted root again.
    std::filesystem::rename(root, aside);
    // The link points to the very file that was accepted before, so being a link is the only thing
    // that can cause 0x10.
    std::filesystem::create_symlink(aside, root);
    EXPECT_EQ(verify(cstest::kAnn, text, signature), 0x10u);
    // Removes the link and not its target, which then returns to its place. The last check proves
    // the stores are whole again for the tests that follow in this suite.
    std::filesystem::remove(root);
    std::filesystem::rename(aside, root);
    EXPECT_EQ(verify(cstest::kAnn, text, signature), 0u);
}

// Changes one byte at a time, first through the whole signature and then through the whole text.
// The unchanged pair must verify first, or the loops would prove nothing.
TEST_F(EngineTest, AnyFlippedByteOfTextOrSignatureIsNeverValid) {
    const std::string text = "<?xml version=\"1.0\"?><XFDL><page sid=\"P\"><field sid=\"F\"><value>v</value>"
                             "</field></page></XFDL>";
    const std::string signature = sign(cstest::kAnn, text);
    ASSERT_FALSE(signature.empty());
    ASSERT_EQ(verify(cstest::kAnn, text, signature), 0u);
    int valid = 0;
    for (size_t i = 0; i < signature.size(); ++i) {
        std::string changed = signature;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        // Anything but 0 is good here. verify gives 0xFFFFFFFF when the call itself fails, so a
        // signature that can no longer be read also counts as not valid.
        if (verify(cstest::kAnn, text, changed) == 0) {
            ++valid;
            ADD_FAILURE() << "signature byte " << i << " flipped still verifies";
        }
    }
    // Flipping 0x20 turns a letter into its other case, so the v of the value becomes V. Such
    // small changes must be noticed as well.
    for (size_t i = 0; i < text.size(); ++i) {
        std::string changed = text;
        changed[i] = static_cast<char>(changed[i] ^ 0x20);
        if (verify(cstest::kAnn, changed, signature) == 0) ++valid;
    }
    // Hits in the text loop are only counted, so they show up here without their position, while
    // those in the signature have already been reported one by one.
    EXPECT_EQ(valid, 0);
    // Trailing bytes after the signature are not part of it.
    EXPECT_NE(verify(cstest::kAnn, text, signature + std::string(1, '\0')), 0u);
}

// Each refusal must give no signature and also leave the record that tells its reason. The last
// call shows that the second csp and hashalg are ignored, as either would be refused if it were
// used.
TEST_F(EngineTest, SigningRefusesWhatItMustAndUsesTheFirstOfEachParameter) {
    const std::string text = "text";
    // The signature is detached DER carrying Ann's certificate and verifies.
    EXPECT_FALSE(sign(cstest::kAnn, text).empty());
    // Old is in the store but expired, and gives the same message as a signer who does not exist.
    // Hash names are matched by case: "SHA1" is refused where "sha1" signs. An empty first csp is
    // not skipped in favour of "Good" after it.
    struct Case {
        const char *what, *signer;
        std::vector<const char *> names, values;
        uint32_t message;
        const char *recordText;
    } refusals[] = {
        {"expired", cstest::kOld, {}, {}, PWS_MSG_CALL_FAILED, nullptr},
        {"unknown signer", "Nobody", {}, {}, PWS_MSG_CALL_FAILED, nullptr},
        {"hash name in capitals", cstest::kAnn, {"hashalg"}, {"SHA1"}, TE_MSG_NO_MESSAGE, "Invalid hash algorithm"},
        {"md5 for a new signature", cstest::kAnn, {"hashalg"}, {"md5"}, PWS_MSG_CAPI_MD5_REFUSED, nullptr},
        {"1024-bit key", cstest::kWeak, {}, {}, PWS_MSG_CAPI_KEY_TOO_SHORT, nullptr},
        {"first csp is empty", cstest::kAnn, {"csp", "csp"}, {"", "Good"}, TE_MSG_NO_MESSAGE, nullptr},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.what);
        // Clearing before each row keeps a record of the row before from being taken for this
        // one's.
        TEClearError(theGlobalSystem);
        EXPECT_TRUE(sign(c.signer, text, c.names, c.values).empty());
        // A row with neither a message number nor a text is looked up among the TE_OSERROR
        // records. That is only the empty csp; the others leave a TE_ERROR record.
        pwstest::Record r = pwstest::last_record(c.message == TE_MSG_NO_MESSAGE && !c.recordText ? TE_OSERROR
                                                                                                : TE_ERROR);
        EXPECT_EQ(r.message, c.message);
        if (c.recordText) {
            EXPECT_EQ(r.text, c.recordText);
        }
    }
    // The first of two csp values is the one used: a good one first signs.
    EXPECT_FALSE(sign(cstest::kAnn, text, {"csp", "csp", "hashalg", "hashalg"}, {"Good", "", "sha1", "md5"}).empty());
}

// An identity is the engine's name, a colon and a blank, then the signer text. Eve, whose issuer
// is in no store, and the revoked Rita are listed too, so the list says nothing about how their
// signatures verify. Nameless has an empty signer text and leaves just the prefix.
TEST_F(EngineTest, IdentityListAndSignerExists) {
    PWSObject *node = FNNew();
    char **list = nullptr;
    int32_t count = 0;
    ASSERT_EQ(CAPI_DigitalSignature_DSGetIdentityList(engine(), node, nullptr, nullptr, 0, nullptr, 0, &list, &count), 0);
    // Every current certificate with a key, once, in the store's order; Old has expired.
    EXPECT_EQ(texts(list, count),
              (std::vector<std::string>{"CryptoAPI: Ann Example, ann@example.org", "CryptoAPI: " + std::string(cstest::kEve),
                                        "CryptoAPI: " + std::string(cstest::kWeak),
                                        "CryptoAPI: " + std::string(cstest::kRita), "CryptoAPI: solo@example.org",
                                        "CryptoAPI: "}));
    cp_freelist(&list, count);
    // The filter matches part of a signer text. Of the six identities Ann, Eve, Weak, Rita and
    // Solo have an example.org address, which makes 5; Nameless has no text to match.
    ASSERT_EQ(CAPI_DigitalSignature_DSGetIdentityList(engine(), node, "example.org", nullptr, 0, nullptr, 0, &list,
                                                      &count),
              0);
    EXPECT_EQ(count, 5);
    cp_freelist(&list, count);
    // The whole signer text has to match, so neither the name nor the address of Ann is enough.
    // The empty text does exist, because it is the signer text of Nameless.
    struct Case {
        const char *signer;
        int16_t answer;
    } cases[] = {{cstest::kAnn, 0}, {"solo@example.org", 0}, {"Ann Example", -1}, {"ann@example.org", -1},
                 {cstest::kOld, -1}, {"", 0}, {"Nobody", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signer);
        // The call returns 0 either way and the result is in answer. It starts at 5, which is
        // neither result, so a value left unwritten would fail.
        int16_t answer = 5;
        ASSERT_EQ(CAPI_DigitalSignature_DSSignerExists(engine(), node, c.signer, nullptr, 0, nullptr, 0, &answer), 0);
        EXPECT_EQ(answer, c.answer);
    }
    // DSUpdateSigner turns an identity back into its signer text.
    char *signer = nullptr;
    // Starts at 7 so that the 0 expected below must have been written by the call.
    int16_t flag = 7;
    ASSERT_EQ(CAPI_DigitalSignature_DSUpdateSigner(engine(), node, "CryptoAPI: Ann Example, ann@example.org", nullptr,
                                                   0, nullptr, 0, &flag, &signer),
              0);
    EXPECT_STREQ(signer, cstest::kAnn);
    EXPECT_EQ(flag, 0);
    cp_free(signer);
    // Without the "CryptoAPI: " prefix the text is no identity of this engine. The call still
    // succeeds but gives null, and it must write that null, since signer holds the pointer just
    // freed.
    ASSERT_EQ(CAPI_DigitalSignature_DSUpdateSigner(engine(), node, "Ann Example", nullptr, 0, nullptr, 0, &flag,
                                                   &signer),
              0);
    EXPECT_EQ(signer, nullptr);
    // The full name of a signer, and none for an unknown one.
    char *full = nullptr;
    ASSERT_EQ(CAPI_DigitalSignature_DSGetSignerFullname(engine(), node, cstest::kAnn, nullptr, 0, nullptr, 0, &full), 0);
    EXPECT_STREQ(full, cstest::kAnnFullName);
    cp_free(full);
    // Unlike DSSignerExists, an unknown signer makes this call itself fail, and the result is set
    // to null.
    EXPECT_EQ(CAPI_DigitalSignature_DSGetSignerFullname(engine(), node, "Nobody", nullptr, 0, nullptr, 0, &full), -1);
    EXPECT_EQ(full, nullptr);
    FNDestroy(node);
}

// Checks what the engine tells about itself and its parameters. No signature is made, so the
// parameter values are shown as given: SHA1 in capitals appears in the text although signing would
// refuse it.
TEST_F(EngineTest, DescribingMethods) {
    PWSObject *node = FNNew();
    char *text = nullptr;
    const char *names[] = {"hashalg", "csp", "csptype"}, *values[] = {"SHA1", "Prov", "dss"};
    ASSERT_EQ(CAPI_DigitalSignature_DSGetSignatureDemographics(engine(), node, nullptr, const_cast<char **>(names), 3,
                                                               const_cast<char **>(values), 3, &text),
              0);
    EXPECT_STREQ(text, "CSP:   Prov (csptype=dss)\r\n\r\nHash Algorithm:   SHA1\r\n\r\n");
    cp_free(text);
    // Without parameters the text names the default provider and sha1. The chain has its own
    // heading and is added only when one is passed, so the first call shows none.
    ASSERT_EQ(CAPI_DigitalSignature_DSGetSignatureDemographics(engine(), node, "A\r\n\r\nB", nullptr, 0, nullptr, 0,
                                                               &text),
              0);
    EXPECT_STREQ(text, "CSP:   Microsoft Base Cryptographic Provider v1.0\r\n\r\nHash Algorithm:   sha1\r\n\r\n"
                       "Certificate Chain:\r\n\r\nA\r\n\r\nB");
    cp_free(text);
    // A count of 1 without a list of names is refused.
    EXPECT_EQ(CAPI_DigitalSignature_DSGetSignatureDemographics(engine(), node, nullptr, nullptr, 1, nullptr, 0, &text),
              -1);

    char *name = nullptr, *description = nullptr, *defaultValue = nullptr, **allowed = nullptr;
    int32_t kind = 0, allowedCount = 0, extra = 0, parameters = 0;
    ASSERT_EQ(CAPI_DigitalSignature_DSGetInfo(engine(), &name, &description, &parameters, &extra), 0);
    EXPECT_STREQ(name, "CryptoAPI");
    EXPECT_STREQ(description, "Uses the certificates and libraries associated with Internet Explorer");
    EXPECT_EQ(parameters, 3);
    EXPECT_EQ(extra, 1);
    cp_free(name);
    cp_free(description);
    // The engine has 3 parameters, numbered from 0, so 3 is the first number past the end and -1
    // lies before the start.
    for (int32_t bad : {3, -1}) {
        // Cleared on each pass, since it may hold a freed pointer and must still be null after the
        // refused call.
        name = nullptr;
        EXPECT_EQ(CAPI_DigitalSignature_DSGetParamInfo(engine(), bad, &name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr),
                  -1);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_INVALID_PARAMETERS);
        EXPECT_EQ(name, nullptr);
    }
    ASSERT_EQ(CAPI_DigitalSignature_DSGetParamInfo(engine(), 1, &name, &description, &kind, &allowed, &allowedCount,
                                                   &defaultValue, &extra),
              0);
    EXPECT_STREQ(name, "csptype");
    EXPECT_STREQ(description, "Further identifies the capabilities of the csp");
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(texts(allowed, allowedCount),
              (std::vector<std::string>{"rsa_full", "rsa_sig", "dss", "dss_dh", "fortezza"}));
    EXPECT_STREQ(defaultValue, "rsa_full");
    EXPECT_EQ(extra, 6);
    cp_free(name);
    cp_free(description);
    cp_free(defaultValue);
    // The list of allowed values is the caller's too and is freed with the count that came with
    // it.
    cp_freelist(&allowed, allowedCount);
    // Without the count there is no list.
    allowed = reinterpret_cast<char **>(1);
    // The list pointer starts as 1, which is no real address, so null must come from the call. The
    // other results are passed as null, which the call accepts for those not wanted.
    ASSERT_EQ(CAPI_DigitalSignature_DSGetParamInfo(engine(), 2, nullptr, nullptr, nullptr, &allowed, nullptr, nullptr,
                                                   nullptr),
              0);
    EXPECT_EQ(allowed, nullptr);

    // The engine has no image to offer: the call succeeds with a null image and length 0. Both
    // start with other values to show that they are written.
    void *image = reinterpret_cast<void *>(1);
    int32_t imageLength = 9;
    ASSERT_EQ(CAPI_DigitalSignature_DSGetSignatureImage(engine(), node, "x", 1, 10, 10, nullptr, 0, nullptr, 0, &image,
                                                        &imageLength),
              0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(imageLength, 0);
    char *engineName = nullptr;
    // "whoever" is in no store, so the engine's name is given without looking for the signer.
    ASSERT_EQ(CAPI_DigitalSignature_DSGetSigningEngine(engine(), "whoever", &engineName), 0);
    EXPECT_STREQ(engineName, "CryptoAPI");
    cp_free(engineName);
    FNDestroy(node);
}

}  // namespace

namespace {

using cstest::CapisigTest;

// A class of its own is a suite of its own to GoogleTest, which runs the suite set-up and
// tear-down of CapisigTest separately for it.
class KeyTest : public CapisigTest {};

// A key in a file others may read is not taken: the certificate stays, but its key
// cannot be used (13559), and the identity list leaves it out.
TEST_F(KeyTest, AKeyOthersCanReadIsNeverUsed) {
    // Ann's key is in every file that shares it: all of them become readable by others.
    auto all_modes = [](mode_t mode) {
        for (const auto &entry : std::filesystem::directory_iterator(certs() / "MY")) chmod(entry.path().c_str(), mode);
    };
    all_modes(0644);
    TEClearError(theGlobalSystem);
    EXPECT_TRUE(sign(cstest::kAnn, "text").empty());
    // The record is about the key and not about an unknown signer, so the certificate was still
    // found.
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_CAPI_KEY_UNAVAILABLE);
    PWSObject *node = FNNew();
    int16_t answer = 0;
    ASSERT_EQ(CAPI_DigitalSignature_DSSignerExists(engine(), node, cstest::kAnn, nullptr, 0, nullptr, 0, &answer), 0);
    EXPECT_EQ(answer, -1);
    // Access for the owner alone makes the key usable at the next call, so file modes are looked
    // at each time. It also puts the store back for the tests after this one.
    all_modes(0600);
    ASSERT_EQ(CAPI_DigitalSignature_DSSignerExists(engine(), node, cstest::kAnn, nullptr, 0, nullptr, 0, &answer), 0);
    EXPECT_EQ(answer, 0);
    FNDestroy(node);
}

// A layer that answers success without a signature: signing fails (13521), never an
// empty signature taken for one.
TEST_F(KeyTest, SigningThatMakesNoSignatureFails) {
    // A copy of the whole table with one function replaced. Everything before the signing step,
    // such as finding the certificate, still runs for real, so the failure can only come from the
    // missing bytes.
    DSCryptFunctions quiet = *g_csCrypt;
    quiet.pwc_sign_message = [](PWCProvider *, PWCCert *, const char *, const void *, size_t, unsigned char **out,
                                size_t *length) {
        *out = nullptr;
        *length = 0;
        return 0;
    };
    DSCryptFunctions *real = g_csCrypt;
    // The engine now calls through a local variable, so the real table must be back before this
    // test returns. That is why the result is kept and checked only after the pointer is restored.
    g_csCrypt = &quiet;
    TEClearError(theGlobalSystem);
    const std::string signature = sign(cstest::kAnn, "text");
    g_csCrypt = real;
    EXPECT_TRUE(signature.empty());
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_SIG_CREATE_FAILED);
}

// Verifying needs no key container and makes none; listing identities makes the
// user's "MY" when it is missing.
TEST_F(KeyTest, VerifyingNeverMakesAKeyContainer) {
    // The signature is made while the normal stores are still in place; with the new folder set
    // there would be no key to sign with.
    const std::string text = "text", signature = sign(cstest::kAnn, text);
    ASSERT_FALSE(signature.empty());
    const std::filesystem::path fresh = root() / "fresh";
    std::filesystem::create_directories(fresh);
    setenv("XDG_CONFIG_HOME", fresh.c_str(), 1);
    // The signature carries Ann's certificate, so the signer is known, but the intermediate that
    // issued it is no longer found.
    EXPECT_EQ(verify(cstest::kAnn, text, signature), 0x08u) << "no stores, so no issuer";
    EXPECT_FALSE(std::filesystem::exists(fresh / "pagewise")) << "nothing made";
    PWSObject *node = FNNew();
    char **list = nullptr;
    // Starts at 5 so that the 0 expected from an empty store must have been written.
    int32_t count = 5;
    EXPECT_EQ(CAPI_DigitalSignature_DSGetIdentityList(engine(), node, nullptr, nullptr, 0, nullptr, 0, &list, &count), 0);
    EXPECT_EQ(count, 0);
    struct stat st {};
    ASSERT_EQ(stat((fresh / "pagewise" / "certs" / "MY").c_str(), &st), 0);
    // The folder is to hold private keys, so only its owner may enter it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    FNDestroy(node);
    // The environment belongs to the whole process, so later tests would look in the empty folder
    // if this were not set back.
    setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
}

}  // namespace
