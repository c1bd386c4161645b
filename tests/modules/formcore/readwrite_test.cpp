// Reading and writing forms through fake parsers registered by the test: the parser
// chosen from the first line or first character, the core's own gzip filter stacked
// for a content-encoding, the post-processing and events of a read, the MIME line and
// events of a write, and saving that never destroys the file it replaces.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fl_vocabulary_codes.h"
#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_resources.h"
#include "pwx_events.h"
#include "tess_dp.h"

// The test program's own resources: a form stored as raw data, its length first.
namespace {
// The first four bytes are the length, low byte first: 26 is "<XFDL>" (6) plus "from resource"
// (13) plus "</XFDL>" (7). The two trailing 'x' bytes lie outside that length, so a reader that
// went by the size of the resource would hand 28 bytes to the parser and fail the comparison in
// the resource test.
const unsigned char kResourceForm[] = {26, 0, 0, 0, '<', 'X', 'F', 'D', 'L', '>', 'f', 'r', 'o', 'm', ' ', 'r', 'e',
                                       's', 'o', 'u', 'r', 'c', 'e', '<', '/', 'X', 'F', 'D', 'L', '>', 'x', 'x'};
// A length that claims more bytes than the resource holds.
const unsigned char kOverlongForm[] = {200, 0, 0, 0, '<', 'X', 'F', 'D', 'L', '/', '>'};
// Number 4243 must stay absent, because the resource test asks for it as the missing one. In 4244
// the length says 200 while 7 bytes follow it.
const PWSDataResource kBlobs[] = {{"RCDATA", 4242, kResourceForm, sizeof kResourceForm},
                                  {"RCDATA", 4244, kOverlongForm, sizeof kOverlongForm}};
}  // namespace
// The count at the end is written by hand and must follow the number of entries in kBlobs. C
// linkage and default visibility keep the symbol unmangled and exported, so it can be looked up by
// name.
extern "C" __attribute__((visibility("default"))) const PWSModuleResources pws_program_resources = {nullptr, 0, kBlobs,
                                                                                                   2};

namespace {

// What the fake parsers saw and do.
struct ParserLog {
    std::vector<std::string> calls;  // "xfdl", "ufdl300" ... per read or write
    std::string input;               // the bytes the last read was handed
    // Set by fake_read alone; a write leaves the flags of the last read here.
    uint32_t flags = 0;
    // Makes fake_write return -1 after it has logged the call but before it has written a byte.
    bool failWrite = false;
    // build_form copies this into the form's version option, so a test that wants another version
    // must set it before the read.
    std::string version = "4.1.0";
} g_log;

// Drains the pool from its current position. The element size is 1, so the result of DPRead is a
// byte count, and appending by length keeps zero bytes. A negative result ends the loop just like
// the end of the data, so a failed read shows up as a text that is too short.
std::string read_all(PWSObject *pool) {
    std::string bytes;
    char buffer[512];
    int32_t got;
    while ((got = DPRead(buffer, 1, sizeof buffer, pool)) > 0) bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
}

// A form: the global page with its global item and version, and a page P1 with one
// field whose value is the document's text, but no global item.
PWSObject *build_form(const std::string &text) {
    using fltest::add;
    // The root has no parent and belongs to whoever receives the form. The order of the pages
    // matters: fake_write and several tests reach P1 as the second child of the form.
    PWSObject *form = add(nullptr, nullptr);
    add(add(add(form, "global", "page"), "global", "global", 0x2008), "version", nullptr, 0x4037,
        g_log.version.c_str());
    // P1 gets no global item here, so the one that tests find in front of F after a read must have
    // been added by the core.
    add(add(add(form, "P1", "page"), "F", "field", 0x2007), "value", nullptr, 0x4036, text.c_str());
    return form;
}

// Kind picks the logged name, and each instantiation is a function of its own, so the log shows
// which registration the core chose. The pool is drained before the form is built, which makes
// g_log.input exactly what the core handed over, after any filter and without a MIME line.
template <int Kind>
int16_t fake_read(PWSObject *, PWSObject *pool, uint32_t flags, PWSObject **form) {
    static const char *const kNames[] = {"xfdl", "ufdl300", "ufdl160", "zyr"};
    g_log.calls.push_back(kNames[Kind]);
    g_log.input = read_all(pool);
    g_log.flags = flags;
    *form = build_form(g_log.input);
    return 0;
}

// Writes the text that fake_read stored, wrapped in the parser's name: the text "abc" through Kind
// 3 becomes "<form zyr>abc</form>". The name table must keep the same order as the one in
// fake_read.
template <int Kind>
int16_t fake_write(PWSObject *, PWSObject *form, PWSObject *pool, uint32_t, PWSObject *) {
    static const char *const kNames[] = {"xfdl", "ufdl300", "ufdl160", "zyr"};
    g_log.calls.push_back(std::string("write ") + kNames[Kind]);
    // The call is already logged at this point, and the pool is still untouched.
    if (g_log.failWrite) return -1;
    // P1's last item is the field the fake reader made (a global item now comes first).
    PWSObject *value = UFLGetChildren(FNGetLast(UFLGetChildren(UFLGetNext(UFLGetChildren(form)))));
    // A form without the field, or a value without text, is written as an empty body and does not
    // count as a failure.
    const char *text = value ? FNGetValue(value, FN_ENCODING_PLAIN) : nullptr;
    std::string body = std::string("<form ") + kNames[Kind] + ">" + (text ? text : "") + "</form>";
    // A short write counts as a failure, so an error of the pool reaches the core as -1.
    return DPWrite(body.data(), 1, static_cast<int32_t>(body.size()), pool) == static_cast<int32_t>(body.size())
               ? 0
               : -1;
}

// The results are built from the inputs so that a caller can check both directions: 2, 3 and 9
// give 5 and 9.
int16_t fake_write_option(PWSObject *, PWSObject *, PWSObject *, uintptr_t a, uintptr_t b, uintptr_t c,
                          uintptr_t *out1, uintptr_t *out2) {
    g_log.calls.push_back("option");
    *out1 = a + b;
    *out2 = c;
    return 0;
}

// A parser whose reading reads another form on the same thread, as a compute that
// names the preferences form does inside a read.
int16_t nested_read(PWSObject *, PWSObject *, uint32_t, PWSObject **form) {
    // This goes through the whole read path again while the outer read is still in progress, so
    // any lock the core holds around a parser call must allow a second entry by the same thread.
    // The inner text has no MIME line and reaches the "xfdl" fake, which logs it.
    PWSObject *inner = UFLReadFormFromString("<XFDL>inner</XFDL>", 8);
    if (!inner) return -1;
    // The inner form belongs to this function and is not handed out, so it is destroyed before the
    // outer one is built.
    fl_destroy_form(inner);
    *form = build_form("outer");
    return 0;
}

// Slots 0, 1 and 2 are read, write and write option, in the order the core calls them by. The
// criteria are a key followed by its values, for instance "MIME", "application", "x-xfdl".
template <int Kind>
void register_parser(const char *className, std::vector<const char *> criteria) {
    fltest::register_implementation(className, "com.zyr.xfdl.Parser", 0x01000300u, 3,
                                    {{0, PWSSlot(&fake_read<Kind>)},
                                     {1, PWSSlot(&fake_write<Kind>)},
                                     {2, PWSSlot(&fake_write_option)}},
                                    criteria);
}

// Events heard by the test's listeners: "type:node name:verify result".
std::vector<std::string> g_readEvents;

// The verify part is added when the event has data, the data has the property and the property
// yields a short; otherwise the entry is the bare type. A read therefore logs "24100:verify 0" and
// then "24101".
int16_t hear_read(PWSObject *, PWSObject *event) {
    uint32_t type = 0;
    PWSObject *data = nullptr, *node = nullptr;
    PWXGetEventType(event, &type);
    PWXGetEventData(event, &data);
    if (data) PWUDGetInterface(data, &node);
    std::string entry = std::to_string(type);
    PWSObject *verify = nullptr;
    int16_t result = -99;
    if (data && PWSObject_GetProperty(data, FL_EVENT_VERIFY_PROPERTY, &verify) == 0 && verify &&
        PWUDGetShort(verify, &result) == 0)
        entry += ":verify " + std::to_string(result);
    g_readEvents.push_back(entry);
    return 0;
}

// Makes one listener for each type, all sharing hear_read, so g_readEvents holds the events in the
// order they were fired. A failed ASSERT leaves this helper but not the calling test, which then
// fails on the missing entries.
void listen(PWSObject *source, std::initializer_list<uint32_t> types) {
    for (uint32_t type : types) {
        PWSObject *l = PWSObject_AllocateObject("com.zyr.pwx.PWXListener", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
        ASSERT_NE(l, nullptr);
        // The method is put in place before the listener is registered, so no event can reach an
        // empty slot. The allocation asks for a private table because this line writes into it.
        l->vepv->tables[2]->procs[0] = PWSSlot(hear_read);
        ASSERT_EQ(GIRegisterListener(source, l, type, 1), 0);
    }
}

// The core's own gzip filter.
PWSObject *gzip_filter() {
    // These are arrays and not literals because the criteria are passed as char *, to which a
    // string literal does not convert.
    char key[] = "content-encoding", name[] = "gzip";
    char *criteria[2] = {key, name};
    int16_t quality = 3;
    PWSObject *filter = nullptr;
    EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.io.DataPoolFilter", PWS_VERSION_1_0, 0, criteria, 2,
                                 &quality, &filter),
              0);
    return filter;
}

// The bytes of text through the core's gzip filter.
std::string gzip(const std::string &text) {
    PWSObject *filter = gzip_filter();
    void *buffer = nullptr;
    PWSObject *memory = DPOpenMem(&buffer, 0, "wb");
    PWSObject *encoder = nullptr;
    EXPECT_EQ(DPOpenFilter(filter, memory, "wb", &encoder), 0);
    DPWrite(text.data(), 1, static_cast<int32_t>(text.size()), encoder);
    // The encoder has to be closed before the length is taken: gzip can write its last block and
    // trailer only once the input has ended. Asking DPTell earlier would cut the stream short.
    EXPECT_EQ(DPClose(&encoder), 0);
    const int32_t length = DPTell(memory);
    // The buffer outlives the pool that filled it, so it is copied after the close and then
    // released with cp_free.
    EXPECT_EQ(DPClose(&memory), 0);
    std::string out(static_cast<char *>(buffer), static_cast<size_t>(length));
    cp_free(buffer);
    return out;
}

// The plain bytes of an encoded text, through the same filter.
std::string gunzip(const std::string &bytes) {
    PWSObject *filter = gzip_filter();
    // The cast is needed for the parameter type; the pool is opened for reading and works on the
    // string's own memory. That is why the buffer is not freed here and why bytes must live until
    // both pools are closed.
    void *buffer = const_cast<char *>(bytes.data());
    PWSObject *memory = DPOpenMem(&buffer, static_cast<int32_t>(bytes.size()), "rb");
    PWSObject *decoder = nullptr;
    EXPECT_EQ(DPOpenFilter(filter, memory, "rb", &decoder), 0);
    // The check above does not stop the function, so a filter that failed to open gives an empty
    // text instead of a read from a null pool.
    std::string out = decoder ? read_all(decoder) : "";
    if (decoder) DPClose(&decoder);
    DPClose(&memory);
    return out;
}

// Binary mode keeps the CRLF of a MIME line and the gzip bytes as they are. A file that cannot be
// opened gives an empty string.
std::string file_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces any existing content. The stream is closed when the function returns, so the bytes are
// on file before the caller reads them.
void put_file(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The parsers are registered once for the suite, while the log, the events and the directory are
// made anew for each test. Forms handed to keep are destroyed in TearDown, so a test must neither
// destroy them itself nor keep the same one twice.
class ReadWrite : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
        register_parser<0>("test.XFDLParser", {"MIME", "application", "x-xfdl"});
        // This one is found by document version and the others by MIME type. Nothing is registered
        // for Kind 2, "ufdl160", and the test of a document that asks for version 1.6.0 depends on
        // that gap.
        register_parser<1>("test.UFDL300Parser", {"UFDL_VERSION", "3.0.0"});
        register_parser<3>("test.ZyrParser", {"MIME", "application", "zyr_form"});
        fltest::register_implementation("test.NestedParser", "com.zyr.xfdl.Parser", 0x01000300u, 3,
                                        {{0, PWSSlot(&nested_read)}}, {"MIME", "application", "x-nested"});
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        // The log and the events are globals and would otherwise carry the calls of one test into
        // the next.
        g_log = ParserLog{};
        g_readEvents.clear();
        dir = std::make_unique<pwstest::TempDir>("pws_rw_");
    }
    void TearDown() override {
        for (PWSObject *f : forms) fl_destroy_form(f);
    }
    // Passes null through without storing it, so it can wrap a read that is expected to fail.
    PWSObject *keep(PWSObject *form) {
        if (form) forms.push_back(form);
        return form;
    }
    // Gives "-" when the call succeeds without a text, which keeps "no type" apart from an empty
    // one. The text belongs to the caller and is freed here.
    std::string mime_of(PWSObject *form) {
        char *text = nullptr;
        EXPECT_EQ(UFLGetReadMIMEType(form, &text), 0);
        std::string out = text ? text : "-";
        cp_free(text);
        return out;
    }
    PWSObject *read_text(const std::string &text, uint32_t flags = 0) {
        return keep(UFLReadFormFromString(text.c_str(), flags));
    }
    std::filesystem::path path(const char *name) { return std::filesystem::path(dir->path()) / name; }

    std::unique_ptr<pwstest::TempDir> dir;
    std::vector<PWSObject *> forms;
};

TEST_F(ReadWrite, AMimeLineWithGzipHandsTheParserTheInflatedBytes) {
    const std::string line = "application/x-xfdl; content-encoding=\"gzip\"";
    const std::string body = "<?xml version=\"1.0\"?><XFDL>inflated</XFDL>";
    // The MIME line stays plain and just the bytes after its CRLF are compressed, since the line
    // must be readable before the filter is known.
    put_file(path("f.xfd"), line + "\r\n" + gzip(body));
    // The listeners sit on the XFDL object because the form, the other possible source, does not
    // exist until the read has made it.
    listen(fl_xfdl_object(), {FL_EVENT_FORM_READ, FL_EVENT_FORM_COMPUTED});
    char *mime = nullptr;
    PWSObject *form = nullptr;
    ASSERT_EQ(UFLReadDocumentByObject(fl_xfdl_object(), path("f.xfd").c_str(), 0, 0, &mime, &form), 0);
    keep(form);
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"xfdl"});
    EXPECT_EQ(g_log.input, body);
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(std::string(mime), line);
    cp_free(mime);
    EXPECT_EQ(mime_of(form), line);
    // 24100 carries the signature verification result (no signatures: 0), then 24101.
    EXPECT_EQ(g_readEvents, (std::vector<std::string>{"24100:verify 0", "24101"}));
}

// A few kilobytes of gzip-encoded form may stand for gigabytes: what the filter
// decodes is limited to 64 MiB, and a form beyond it is refused with the limit named,
// before its parser sees any of it.  At the limit the form still reads.
TEST_F(ReadWrite, AGzipFormBeyondTheDecodedLimitIsRefused) {
    const std::string line = "application/x-xfdl; content-encoding=\"gzip\"";
    const std::string block = gzip(std::string(60000, ' '));  // one full block of the format
    const int32_t limit = 64 * 1024 * 1024;
    std::string over;
    // The start at 0 and the "<=" give 1119 blocks, 67,140,000 bytes against a limit of
    // 67,108,864, so the text is over by less than one block. Gzip members set one after another
    // decode as one stream.
    for (int32_t plain = 0; plain <= limit; plain += 60000) over += block;
    put_file(path("bomb.xfd"), line + "\r\n" + over);
    char *mime = nullptr;
    PWSObject *form = nullptr;
    EXPECT_NE(UFLReadDocumentByObject(fl_xfdl_object(), path("bomb.xfd").c_str(), 0, 0, &mime, &form), 0);
    cp_free(mime);
    EXPECT_EQ(form, nullptr);
    keep(form);
    EXPECT_TRUE(g_log.calls.empty());
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_DECODED_TOO_LARGE);
    EXPECT_NE(r.text.find(std::to_string(limit)), std::string::npos) << r.text;

    // Exactly the limit: 1118 full blocks and one of the rest, all blanks but the form.
    const std::string body = "<?xml version=\"1.0\"?><XFDL>x</XFDL>";
    std::string exact;
    for (int i = 0; i < limit / 60000; ++i) exact += block;
    // 1118 blocks make 67,080,000 bytes, which leaves 28,864. The body takes 35 of them, so 28,829
    // blanks go in front and the total hits the limit exactly.
    exact += gzip(std::string(size_t(limit % 60000) - body.size(), ' ') + body);
    put_file(path("big.xfd"), line + "\r\n" + exact);
    // Both are reset so that nothing left by the refused read can pass for a result of this one.
    mime = nullptr;
    form = nullptr;
    ASSERT_EQ(UFLReadDocumentByObject(fl_xfdl_object(), path("big.xfd").c_str(), 0, 0, &mime, &form), 0);
    keep(form);
    cp_free(mime);
    // One entry in all also shows that the refused read before it added none.
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"xfdl"});
    EXPECT_EQ(g_log.input.size(), size_t(limit));
}

// Blank lines, blanks and a UTF-8 byte order mark are passed over before the first character is
// judged. The last two cases have the same body and end with the same type, but the MIME line
// sends one to "zyr" while the bare version line sends the other to "ufdl300".
TEST_F(ReadWrite, TheFirstCharacterChoosesWhenThereIsNoMimeLine) {
    struct Case {
        std::string text;
        const char *parser;
        const char *mime;
    } cases[] = {
        {"\r\n\n   <?xml version=\"1.0\"?><XFDL/>", "xfdl", "application/x-xfdl"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><XFDL/>", "xfdl", "application/x-xfdl"},
        {"version = \"3.0.0\";", "ufdl300", "application/zyr_form"},
        {"application/zyr_form\nversion = \"3.0.0\";", "zyr", "application/zyr_form"},
    };
    for (const Case &c : cases) {
        g_log = ParserLog{};
        PWSObject *form = read_text(c.text);
        ASSERT_NE(form, nullptr) << c.text;
        EXPECT_EQ(g_log.calls, std::vector<std::string>{c.parser}) << c.text;
        EXPECT_EQ(mime_of(form), c.mime) << c.text;
    }
    // Without a MIME line the parser gets the whole document, blank lines included.
    read_text("\n\n<?xml?><XFDL/>");
    EXPECT_EQ(g_log.input, "\n\n<?xml?><XFDL/>");
    // With one, it gets what follows the line.
    read_text("application/zyr_form\r\nversion = \"3.0.0\";");
    // The CRLF belongs to the line, so neither of its bytes reaches the parser.
    EXPECT_EQ(g_log.input, "version = \"3.0.0\";");
    // A caller's flags reach the parser as given.
    read_text("version = \"3.0.0\";", 0x13u);
    EXPECT_EQ(g_log.flags, 0x13u);
}

TEST_F(ReadWrite, NoParserForTheDocumentIsReportedWithWhatWasAskedFor) {
    // A document starting with "#" is taken as version 1.6.0, for which the suite registers no
    // parser; the message names that version and not a MIME type.
    EXPECT_EQ(read_text("# an old form\npage1 = new page {}"), nullptr);
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_FL_NO_PARSER_FOR_VERSION);
    EXPECT_NE(r.text.find("1.6.0"), std::string::npos) << r.text;
    EXPECT_TRUE(g_log.calls.empty());

    EXPECT_EQ(read_text("application/x-unknown\nbody"), nullptr);
    r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_NO_PARSER);
    EXPECT_NE(r.text.find("application/x-unknown"), std::string::npos) << r.text;

    // A parser for x-xfdl is registered here, so the missing filter alone causes the refusal, and
    // it happens before the parser is called.
    EXPECT_EQ(read_text("application/x-xfdl; content-encoding=\"rot13\"\n<XFDL/>"), nullptr);
    r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_NO_FILTER);
    EXPECT_NE(r.text.find("rot13"), std::string::npos) << r.text;
    EXPECT_TRUE(g_log.calls.empty());
}

TEST_F(ReadWrite, AReadInsideAReadOnTheSameThreadGoesThrough) {
    PWSObject *form = read_text("application/x-nested\n");
    ASSERT_NE(form, nullptr);
    // nested_read logs nothing itself, so the text seen here is that of the inner read.
    EXPECT_EQ(g_log.input, "<XFDL>inner</XFDL>");
}

TEST_F(ReadWrite, AReadFormHasItsGlobalItemsFlagsAndComputesState) {
    PWSObject *form = read_text("<XFDL/>", 8);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(g_log.flags, 8u);
    // The second child of the form is P1, the page built without a global item.
    PWSObject *page = UFLGetNext(UFLGetChildren(form));
    PWSObject *first = UFLGetChildren(page);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(FNGetName(first), "global");
    EXPECT_STREQ(FNGetType(first), "global");
    EXPECT_STREQ(FNGetName(UFLGetNext(first)), "F");
    // The global page already had its global item: nothing added there.
    EXPECT_EQ(UFLGetNext(UFLGetChildren(UFLGetChildren(form))), nullptr);
    // Starts at 0 so that the 8 must have been written by the call.
    uint32_t flags = 0;
    ASSERT_EQ(UFLGetFormFlags(form, &flags), 0);
    EXPECT_EQ(flags, 8u);
    EXPECT_EQ(FNGetGlobal(form)->computesOff, -1);  // flag 8 keeps the computes off
    PWSObject *on = read_text("<XFDL/>", 0);
    EXPECT_EQ(FNGetGlobal(on)->computesOff, 0);
    EXPECT_EQ(FNGetGlobal(on)->verifyResult, 0);
}

TEST_F(ReadWrite, AFileThatCannotBeOpenedIsReportedWithItsPath) {
    const std::string missing = path("missing.xfd").string();
    EXPECT_EQ(PWS_XFDL_UFLReadForm(fl_xfdl_object(), missing.c_str(), 0), nullptr);
    pwstest::Record r = pwstest::last_record(TE_ERRORINFO);
    EXPECT_EQ(r.location, PWS_FN_UFLReadForm);
    EXPECT_NE(r.text.find(missing), std::string::npos) << r.text;
}

TEST_F(ReadWrite, WritingWithGzipStartsWithThePlainMimeLine) {
    // The "ufdl300" fake reads this text, but the form's type becomes application/zyr_form, so the
    // write below goes to the "zyr" fake.
    PWSObject *form = read_text("version = \"3.0.0\";");  // read as application/zyr_form
    ASSERT_NE(form, nullptr);
    listen(form, {FL_EVENT_FORM_WRITING, FL_EVENT_WRITE_FAILED, FL_EVENT_FORM_WRITTEN});
    g_readEvents.clear();
    char *written = nullptr;
    // The form was read without an encoding, so the gzip in the returned type comes from this call
    // and its flag 8.
    ASSERT_EQ(UFLWriteDocument(form, path("out.frm").c_str(), nullptr, 8, nullptr, &written), 0);
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(written, "application/zyr_form; content-encoding=\"gzip\"");
    cp_free(written);
    EXPECT_EQ(g_readEvents, (std::vector<std::string>{"24103", "24105"}));
    const std::string bytes = file_text(path("out.frm"));
    const std::string line = "application/zyr_form; content-encoding=\"gzip\"\r\n";
    // This must stop the test on a mismatch, because substr below throws when the file is shorter
    // than the line.
    ASSERT_EQ(bytes.compare(0, line.size(), line), 0) << bytes;
    EXPECT_EQ(gunzip(bytes.substr(line.size())), "<form zyr>version = \"3.0.0\";</form>");

    // What was written reads back through the same filter.
    PWSObject *again = keep(UFLReadForm(path("out.frm").c_str(), 0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g_log.input, "<form zyr>version = \"3.0.0\";</form>");
    EXPECT_EQ(mime_of(again), "application/zyr_form; content-encoding=\"gzip\"");
}

TEST_F(ReadWrite, AFailedSaveLeavesTheOldFileAsItWas) {
    PWSObject *form = read_text("<XFDL/>");
    ASSERT_NE(form, nullptr);
    put_file(path("keep.xfd"), "the user's form");
    listen(form, {FL_EVENT_FORM_WRITING, FL_EVENT_WRITE_FAILED, FL_EVENT_FORM_WRITTEN});
    g_readEvents.clear();
    g_log.failWrite = true;
    EXPECT_EQ(UFLWriteForm(form, path("keep.xfd").c_str(), nullptr, 4), -1);
    // 24103 comes before the write and 24104 after a failed one, where a successful write ends
    // with 24105.
    EXPECT_EQ(g_readEvents, (std::vector<std::string>{"24103", "24104"}));
    EXPECT_EQ(file_text(path("keep.xfd")), "the user's form");
    // Nothing is left beside it.
    size_t files = 0;
    // The directory held just keep.xfd before the save, so any temporary file left behind would
    // make the count 2.
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(dir->path()))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);

    // A write that succeeds replaces the file whole.
    g_log.failWrite = false;
    g_readEvents.clear();
    ASSERT_EQ(UFLWriteForm(form, path("keep.xfd").c_str(), nullptr, 4), 0);
    // For an unencoded x-xfdl form the file holds the parser's output alone, with no MIME line in
    // front.
    EXPECT_EQ(file_text(path("keep.xfd")), "<form xfdl><XFDL/></form>");
    EXPECT_EQ(g_readEvents, (std::vector<std::string>{"24103", "24105"}));
}

TEST_F(ReadWrite, TheFormatOptionOfTheSubjectChoosesTheWriter) {
    PWSObject *form = read_text("version = \"3.0.0\";");
    ASSERT_NE(form, nullptr);
    // P2 comes after P1, so fake_write still finds the field F on the second page and the written
    // text does not change.
    PWSObject *button = child(child(form, "P2", 0, "page"), "B", 0x2001, "button");
    option(button, "transmitformat", 0x402F, "application/x-xfdl; content-encoding=\"gzip\"");
    char *text = nullptr;
    // Signing drops the encoding; transmitting with flag 0x40 stacks no filter.
    ASSERT_EQ(UFLWriteFormToString(form, &text, button, 0x2 | 0x40), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "<form xfdl>version = \"3.0.0\";</form>");
    cp_free(text);
    // Saving has no save format here: the form's own type.
    ASSERT_EQ(UFLWriteFormToString(form, &text, button, 0x4), 0);
    EXPECT_STREQ(text, "<form zyr>version = \"3.0.0\";</form>");
    cp_free(text);
    // A form global item's format serves every subject.
    PWSObject *globalItem = UFLGetChildren(UFLGetChildren(form));
    option(globalItem, "signformat", 0x404C, "application/x-xfdl; content-encoding=\"gzip\"");
    char *written = nullptr;
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    // The button has no signformat of its own, so the one on the form's global item is used. The
    // returned type has lost its content-encoding, as it does for any signing here.
    ASSERT_EQ(UFLWriteDocumentPool(form, pool, button, 0x20, nullptr, &written), 0);
    EXPECT_STREQ(written, "application/x-xfdl");
    cp_free(written);
    DPClose(&pool);
    cp_free(buffer);
}

TEST_F(ReadWrite, WritingToAStringNeedsAVersion300Form) {
    // Must come before the read, because build_form copies the version into the form.
    g_log.version = "2.0.0";
    PWSObject *old = read_text("<XFDL/>");
    ASSERT_NE(old, nullptr);
    // A non-null value that is never dereferenced; it proves that the failing call sets the
    // pointer to null.
    char *text = reinterpret_cast<char *>(1);
    EXPECT_EQ(UFLWriteFormToString(old, &text, nullptr, 0), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_NEEDS_UFDL_300);
}

TEST_F(ReadWrite, WriteOptionGoesToTheParserOfTheFormsType) {
    PWSObject *form = read_text("<XFDL/>");
    // From P1 this steps over the global item added by the read to F, and then down to its value.
    PWSObject *value = UFLGetChildren(UFLGetNext(UFLGetChildren(UFLGetNext(UFLGetChildren(form)))));
    ASSERT_NE(value, nullptr);
    uintptr_t out1 = 0, out2 = 0;
    ASSERT_EQ(UFLWriteOption(value, nullptr, 2, 3, 9, &out1, &out2), 0);
    EXPECT_EQ(out1, 5u);
    EXPECT_EQ(out2, 9u);
    // The parser is looked up by the form's current type on each call, so changing the type after
    // the read is enough to make the next call fail.
    ASSERT_EQ(UFLSetReadMIMEType(form, "text/x-none"), 0);
    EXPECT_EQ(UFLWriteOption(value, nullptr, 0, 0, 0, &out1, &out2), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_NO_PARSER);
}

TEST_F(ReadWrite, TabbedListsAndNodeDebugLines) {
    PWSObject *item = node("list", 0x2007, "field");
    option(item, "a", 0, "one");
    child(item, "b");
    option(item, "c", 0, "three");
    char *list = UFLBuildTabbedList(UFLGetChildren(item));
    ASSERT_NE(list, nullptr);
    // The item b has no value and is skipped whole, without leaving an empty place between two
    // tabs.
    EXPECT_STREQ(list, "one\tthree");
    cp_free(list);
    EXPECT_EQ(UFLBuildTabbedList(child(item, "d")), nullptr);  // no value anywhere from here

    EXPECT_STREQ(UFLNodeDebug(item, 0), "type: |field| name: |list| value: NULL");
    PWSObject *longer = option(item, "e", 0, "\xC3\xA9tait un tr\xC3\xA8s long texte ici");
    // The value is cut after 20 characters, not bytes: the two accented letters take two bytes
    // each, so 22 bytes are shown and no letter is split.
    EXPECT_STREQ(UFLNodeDebug(longer, 0), "type: NULL name: |e| value: |\xC3\xA9tait un tr\xC3\xA8s long t|");
    PWSObject *big = option(item, "f", 0, std::string(30000, 'x').c_str());
    EXPECT_STREQ(UFLNodeDebug(big, 0), "type: NULL name: |f| value: The LITERAL was TOO BIG");
    FNDestroy(item);
}

TEST_F(ReadWrite, AFormStoredAsAResourceReadsFromItsLengthPrefixedBytes) {
    PWSObject *form = keep(UFLGetFormFromResource(4242));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(g_log.input, "<XFDL>from resource</XFDL>");  // the bytes after the length, no more
    for (uint32_t number : {4243u, 4244u}) {
        // Clears the record of the previous number, which would otherwise satisfy the check for
        // the next one.
        TEClearError(theGlobalSystem);
        EXPECT_EQ(UFLGetFormFromResource(number), nullptr) << number;
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_NO_FORM_RESOURCE) << number;
    }
}

TEST_F(ReadWrite, ConvertToLongTriesTheDateFormatThenIntegersThenDates) {
    PWSObject *xfdl = fl_xfdl_object();
    struct Case {
        const char *text;
        int16_t converted;
        int32_t number;
    } cases[] = {{"12", 0, 12}, {" -40", 0, -40}, {"*", -1, 0}, {"  *12", -1, 0}, {"not a number", -1, 0}};
    for (const Case &c : cases) {
        // Both start at 99, a value no case expects, so each must be written by the call. The
        // return value is 0 even for text that is no number; the failure is told by converted
        // being -1, with number set to 0.
        int32_t number = 99;
        int16_t converted = 99;
        EXPECT_EQ(UFLConvertToLongByObject(xfdl, c.text, nullptr, &number, &converted), 0) << c.text;
        EXPECT_EQ(converted, c.converted) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
    // A date text without a record, and through the date record of a format option's item.
    int32_t plain = 0, viaRecord = 0;
    int16_t converted = -1;
    ASSERT_EQ(UFLConvertToLongByObject(xfdl, "2026-12-14", nullptr, &plain, &converted), 0);
    EXPECT_EQ(converted, 0);
    PWSObject *item = node("when", 0x2007, "field");
    PWSObject *format = option(item, "format", 0x400D, nullptr);
    PWSObject *record = FTNewRec();
    ASSERT_EQ(FTLoad(record, "date"), 0);
    // The record is set on the item, while the call below is given its format option, so the
    // lookup has to go from the option to its parent.
    ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, record), 0);
    ASSERT_EQ(UFLConvertToLongByObject(xfdl, "2026-12-14", format, &viaRecord, &converted), 0);
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(viaRecord, plain);
    EXPECT_GT(plain, 0);
    FNDestroy(item);
    EXPECT_EQ(UFLConvertToLongByObject(xfdl, nullptr, nullptr, &plain, &converted), -1);
}

TEST_F(ReadWrite, RawBytesGoIntoTheOptionAReferenceNamesCreatingIt) {
    PWSObject *form = keep(node("form"));
    PWSObject *page = child(form, "page", 0, "page");
    PWSObject *item = child(page, "img", 0x2001, "button");
    // The zero byte and 0xff show that the data is kept by length: treated as a string it would
    // end after the first byte.
    const char raw[] = {'a', 0, 'b', '\xff'};
    void *bytes = cp_malloc(sizeof raw);
    std::memcpy(bytes, raw, sizeof raw);
    // The reference is resolved from the page, first to the item img and then to its option data,
    // which does not exist yet and is made by this call.
    ASSERT_EQ(UFLSetBinMemLiteralByRef(page, "img.data", 0, bytes, sizeof raw), 0);  // the option's now
    void *back = nullptr;
    int32_t size = 0;
    ASSERT_EQ(UFLGetBinMemLiteralByRef(item, "data", 0, &back, &size), 0);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);
    EXPECT_EQ(UFLSetBinMemLiteralByRef(form, "data", 0, nullptr, 0), -1);  // a form holds no options
    // The option may be named by its type code alone.
    back = nullptr;
    ASSERT_EQ(UFLGetBinMemLiteralByRef(item, nullptr, FL_OPTION_DATA, &back, &size), 0);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);
    void *more = cp_malloc(1);
    std::memcpy(more, "z", 1);
    // The option already holds four bytes; the new buffer replaces them, and the reading by name
    // that follows finds it under the same option.
    ASSERT_EQ(UFLSetBinMemLiteralByRef(item, nullptr, FL_OPTION_DATA, more, 1), 0);
    ASSERT_EQ(UFLGetBinMemLiteralByRef(item, "data", 0, &back, &size), 0);
    EXPECT_EQ(std::string(static_cast<char *>(back), size), "z");
    EXPECT_EQ(UFLGetBinMemLiteralByRef(item, nullptr, 0, &back, &size), -1);  // neither a reference nor a code
}

TEST_F(ReadWrite, ReadMimeTypeDefaultsToXfdl) {
    // This form is built by hand and not read, so no type has been stored in it and the default
    // must come from the query.
    PWSObject *form = keep(node("form"));
    EXPECT_EQ(mime_of(form), "application/x-xfdl");
    ASSERT_EQ(UFLSetReadMIMEType(form, "application/zyr_form"), 0);
    EXPECT_EQ(mime_of(form), "application/zyr_form");
}

}  // namespace
