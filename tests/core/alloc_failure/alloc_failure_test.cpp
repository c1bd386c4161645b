// Allocation failures: each entry point runs with its Nth allocation failing, for
// N = 1, 2, ... until a run meets no failure.  A run that met one must answer a
// failure that was reported (108) or passed up (118), or succeed in full; nothing
// may crash, and under AddressSanitizer nothing may leak.  The test binary's own
// operator new counts against the same hook, so the standard containers inside
// the core fail as cp_malloc does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "../flint/flint_fixture.h"
#include "../../modules/formcore/formcore_fixture.h"
#include "../../modules/xfdl4parse/xfdl_parsers_setup.h"
// The form library's XFDL object and its read method, as the client stub reaches them.
// The read is walked through the method: the stub's value rule (a report during the
// call answers no form) drops a form whose first compute run met a failure.
PWSObject *fl_xfdl_object(void);
PWSObject *PWS_XFDL_UFLReadFormFromString(PWSObject *xfdl, const char *text, uint32_t readFlags);
PWSObject *PWS_XFDL_UFLCreate(PWSObject *xfdl, PWSObject *relative, int32_t position, const char *typeName,
                              const char *value, const char *compute, const char *identifier);
#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_jpeg.h"
#include "../../support/pws_test_records.h"
#include "cp_mem.h"
#include "tess_dp/dp_internal.h"
#include "imagelib.h"
#include "pwx/pws_global_pwx.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tessutil/cp_mem_hook.h"
#include "tu_b64.h"
#include "tu_file.h"
#include "tu_list.h"
#include "ufl_node.h"
#include "tu_platform.h"
#include "tu_rgb.h"
#include "tessmime.h"
#include "ufl_core.h"

#include "../../support/pws_counting_new.h"

namespace {

// One entry point: setup and after run with the hook off; run is the call itself.
// after gets run's status and whether the chosen allocation failed; it checks what
// the call left and frees it.
struct Case {
    const char *name;
    std::function<void()> setup;
    std::function<int16_t()> run;
    std::function<void(int16_t, bool)> after;
    bool reportsSurvive = true;  // false where a failed call shuts the error systems down
    // A message the entry reports on top of the 108 by design (a coder's "Error writing
    // file" after the pool it writes to ran out of memory); 0 for none.
    uint32_t reportedAfter = 0;
};

bool reported_or_passed_up(uint32_t reportedAfter = 0) {
    const uint32_t last = pwstest::last_record(TE_ERROR).message;
    return last == TE_MSG_OUT_OF_MEMORY || (reportedAfter && last == reportedAfter) ||
           pwstest::last_record(TE_ERRORINFO).message == TE_MSG_CALL_FAILED;
}

void run_case(const Case &c) {
    uint32_t n = 1;
    for (; n < 100000; ++n) {
        TEClearError(theGlobalSystem);
        c.setup();
        cp_mem_fail_nth(n);
        const int16_t status = c.run();
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (failed && status != 0 && c.reportsSurvive) {
            EXPECT_TRUE(reported_or_passed_up(c.reportedAfter)) << c.name << ": allocation " << n << " failed unreported";
        }
        c.after(status, failed);
        if (!failed) {
            EXPECT_EQ(status, 0) << c.name << " fails with every allocation granted";
            break;
        }
    }
    EXPECT_GT(n, 1u) << c.name << " allocates nothing: the case tests nothing";
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char kText[] = "Pagewise forms: a text long enough to need more than one line of base64 output, "
                     "so that the encoder grows its buffer at least once.";

TEST(AllocationFailure, Base64EncodesOrFailsCleanly) {
    char *out = nullptr;
    int32_t length = 0;
    run_case({"B64EncodeFromMemory", [&] { out = nullptr; },
              [&] { return B64EncodeFromMemory(kText, sizeof kText - 1, &out, &length); },
              [&](int16_t status, bool) {
                  if (status == 0) {
                      void *back = nullptr;
                      int32_t backLength = 0;
                      ASSERT_EQ(B64DecodeFromMemory(out, length, &back, &backLength), 0);
                      EXPECT_EQ(std::string(static_cast<char *>(back), backLength), kText);
                      cp_free(back);
                  }
                  cp_free(out);
              }});
}

// The path texts, long enough that the strings inside leave their small buffers.
TEST(AllocationFailure, PathTextsAreMadeOrFailCleanly) {
    struct PathCase {
        const char *name;
        char *(*entry)(const char *);
        const char *path;
        const char *expected;  // nullptr: only that an answer came
    } cases[] = {
        {"TUGetFullPath", TUGetFullPath, "relative/folder/with/a/long/name.xfd", nullptr},
        {"TUExtrFileName", TUExtrFileName, "/forms/archive/2026/december/application-form.xfd",
         "application-form.xfd"},
        {"TUExtrDirName", TUExtrDirName, "/forms/archive/2026/december/application-form.xfd",
         "/forms/archive/2026/december"},
    };
    for (const PathCase &pc : cases) {
        char *out = nullptr;
        run_case({pc.name, [&] { out = nullptr; },
                  [&] {
                      out = pc.entry(pc.path);
                      return int16_t(out ? 0 : -1);
                  },
                  [&](int16_t status, bool) {
                      if (status == 0 && pc.expected) {
                          EXPECT_STREQ(out, pc.expected) << pc.name;
                      }
                      cp_free(out);
                  }});
    }
}

TEST(AllocationFailure, KeyedListFillsOrFailsCleanly) {
    run_case({"keyed list", [] {},
              [] {
                  TULList *list = TULCreateHash(0, nullptr, TULStringKeyHash);
                  if (!list) return int16_t{-1};
                  PWSStatus s = 0;
                  static const char *keys[] = {"alpha", "beta", "gamma", "delta"};
                  for (const char *key : keys)
                      if (s == 0) s = TULSetByKey(list, 0, key, 0, const_cast<char *>(key), nullptr);
                  void *value = nullptr;
                  TULEntry *entry = nullptr;
                  if (s == 0) s = TULGetByKey(list, 0, "gamma", 0, &value, &entry);
                  if (s == 0 && std::strcmp(static_cast<char *>(value), "gamma") != 0) s = -2;
                  TULReleaseEntryLock(list, 0, &entry);
                  TULDestroyList(list, 0);
                  return s;
              },
              [](int16_t, bool) {}});
}

TEST(AllocationFailure, ErrorStackReadsOrFailsCleanly) {
    char *stack = nullptr;
    run_case({"TEGetErrorStack",
              [&] {
                  TEClearError(theGlobalSystem);
                  TERegisterErrorEx(theGlobalSystem, "alloc_failure_test.cpp", "Dec 14 2026", 1, TE_ERROR, 0, 1017,
                                    TE_MSG_INVALID_PARAMETERS, nullptr);
              },
              [&] {
                  stack = TEGetErrorStack(theGlobalSystem);
                  return int16_t(stack ? 0 : -1);
              },
              [&](int16_t status, bool) {
                  if (status == 0) {
                      EXPECT_FALSE(std::string(stack).empty());
                  }
                  cp_free(stack);
                  stack = nullptr;
              },
              false});
}

TEST(AllocationFailure, BlockCompressionWritesOrFailsCleanly) {
    std::string plain(150000, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('a' + (i * 7919 % 26));
    void *inBuffer = nullptr, *outBuffer = nullptr;
    PWSObject *source = nullptr, *sink = nullptr;
    run_case({"DPCompress",
              [&] {
                  inBuffer = cp_malloc(plain.size());
                  std::memcpy(inBuffer, plain.data(), plain.size());
                  source = DPOpenMem(&inBuffer, static_cast<int32_t>(plain.size()), "rb");
                  outBuffer = nullptr;
                  sink = DPOpenMem(&outBuffer, 0, "wb");
                  ASSERT_NE(source, nullptr);
                  ASSERT_NE(sink, nullptr);
              },
              [&] {
                  int32_t written = 0;
                  return PWS_DataPoolManager_DPCompress(nullptr, source, static_cast<int32_t>(plain.size()), sink,
                                                        &written);
              },
              [&](int16_t, bool) {
                  DPClose(&source);
                  DPClose(&sink);
                  cp_free(inBuffer);
                  cp_free(outBuffer);
              }});
}

// The JPEG library's own working memory comes from the core's allocator too: a
// progressive file makes the decoder hold the whole image in virtual arrays.
TEST(AllocationFailure, ImageReadsOrFailsCleanly) {
    const std::vector<uint8_t> progressive = pwstest::make_jpeg(40, 24, true);
    for (const char *name : {"grey2.png", "rgb.jpg", "grey.jpg", "progressive.jpg", "bmp24.bmp"}) {
        const std::string bytes = std::string(name) == "progressive.jpg"
                                      ? std::string(progressive.begin(), progressive.end())
                                      : read_file(std::string(PWS_FUZZ_CORPUS) + "/imagelib/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        IMGImage *image = nullptr;
        run_case({name, [&] { image = IMGNewImage(); },
                  [&] { return IMGReadFromMem(image, bytes.data(), static_cast<int32_t>(bytes.size())); },
                  [&](int16_t status, bool) {
                      if (status == 0) {
                          EXPECT_GT(IMGGetHeight(image), 0) << name;
                      }
                      IMGFreeImage(&image);
                  }});
    }
}

// Entries whose C++ inside (strings, containers) can throw: each failure is caught at
// the entry and reported, and nothing is left behind.
TEST(AllocationFailure, FileAndTextEntriesFailCleanly) {
    pwstest::TempDir dir("pws_alloc_files_");
    ASSERT_FALSE(dir.path().empty());
    const std::string source = dir.file("form.xfd"), copy = dir.file("copy.xfd"), saved = dir.file("saved.xfd");
    const std::string colours = dir.file("colours.txt");
    {
        std::ofstream(source) << kText;
        std::ofstream(colours) << "1 2 3 first colour\n4 5 6 second colour\n";
    }
    struct Entry {
        const char *name;
        std::function<int16_t()> run;
        std::function<void()> after;
        uint32_t reportedAfter = 0;
    };
    TUMIMESuffixEntry *list = nullptr;
    int16_t count = 0;
    TUPlatformInfo *info = nullptr;
    IMGImage *image = nullptr;
    uint8_t *encoded = nullptr;
    int32_t encodedLength = 0;
    // A 24-bit picture of one grey, encoded into a new buffer; a failure to write into
    // the buffer's pool is also reported as "Error writing file" (2997).
    auto image_write = [&](const char *name, const char *mime, int32_t width, int32_t height) {
        return Entry{name,
                     [&image, &encoded, &encodedLength, mime, width, height] {
                         image = IMGNewImage();
                         if (!image) return int16_t(-1);
                         IMGSetWidth(image, width);
                         IMGSetHeight(image, height);
                         IMGSetDepth(image, 24);
                         const int32_t size = width * height * 3;
                         if (IMGAllocImageBuffer(image, size) != 0) return int16_t(-1);
                         std::memset(IMGGetImageBuffer(image), 0x7F, size_t(size));
                         return IMGWriteToMem(image, mime, &encoded, &encodedLength);
                     },
                     [&image, &encoded] {
                         IMGFreeImage(&image);
                         cp_free(encoded);
                         encoded = nullptr;
                     },
                     2997};
    };
    const Entry entries[] = {
        {"TUMIMEAddSuffix", [&] { return TUMIMEAddSuffix("xfd\tapplication/vnd.xfdl", &list, &count); },
         [&] { TUMIMEDestroySuffixList(&list, &count); }},
        {"TUGetPlatformInfo", [&] { return TUGetPlatformInfo(&info); }, [&] { TUFreePlatformInfo(&info); }},
        {"TUCopyFileByName", [&] { return TUCopyFileByName(source.c_str(), copy.c_str()); },
         [&] { std::remove(copy.c_str()); }},
        {"TUMakeBackupFile", [&] { return int16_t(TUMakeBackupFile(source.c_str()) == 1 ? 0 : -1); },
         [&] { std::remove(dir.file("form.bak").c_str()); }},
        {"TUSaveFile", [&] { return TUSaveFile(saved.c_str(), kText, int32_t(sizeof kText - 1), nullptr); },
         [&] { std::remove(saved.c_str()); }},
        {"TURGBInit", [&] { return TURGBInit(colours.c_str()); }, [] {}},
        {"UFLSetGlobalData",
         [] {
             // A new key each time, so the list must grow; whoever takes the value out frees it.
             uintptr_t old = 0;
             if (TGLookUpGlobal(theGlobalSystem, UFL_GLOBAL_APP_VERSION, &old) == 0) {
                 TGDeRegisterGlobal(theGlobalSystem, UFL_GLOBAL_APP_VERSION);
                 cp_free(reinterpret_cast<void *>(old));
             }
             return UFLSetGlobalData(UFL_GLOBAL_APP_VERSION, reinterpret_cast<uintptr_t>("4.1.0"));
         },
         [] {}},
        image_write("IMGWriteToMem", "image/png", 3, 2),
        image_write("IMGWriteToMem JPEG", "image/jpeg", 20, 9),
    };
    for (const Entry &e : entries)
        run_case({e.name, [] {}, e.run, [&](int16_t, bool) { e.after(); }, true, e.reportedAfter});
    // What failed left nothing in the folder but what the test put there.
    int files = 0;
    TUDIR *d = TUOpendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (const char *name = TUReaddir(d)) files += name[0] != '.';
    TUClosedir(d);
    EXPECT_EQ(files, 2);
}

// Registration and lookup in the registry, with matching criteria.
class AllocationFailureRegistry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PWXInitialize(), 0); }
    void TearDown() override { EXPECT_EQ(PWXShutdown(), 0); }
    static PWSObject *object() {
        return PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    }
    static char **criteria() {
        static const char *list[] = {"kind=test", "owner=alloc"};
        return const_cast<char **>(list);
    }
};

TEST_F(AllocationFailureRegistry, RegistrationFilesOrFailsCleanly) {
    PWSObject *made = nullptr;
    run_case({"PWXRegisterInterface", [&] { made = object(); },
              [&] {
                  return PWXRegisterInterface(PWSGetGlobalPWX(), made, "t.Alloc", PWS_VERSION_1_0, PWS_VERSION_1_0, 1,
                                              0, criteria(), 2, nullptr);
              },
              [&](int16_t status, bool) {
                  // Deregistration deletes the object; a refused registration leaves it ours.
                  if (status == 0) {
                      EXPECT_EQ(PWXDeregisterInterface(PWSGetGlobalPWX(), made), 0);
                  } else {
                      EXPECT_EQ(PWSObject_DeleteObject(made), 0);
                  }
              }});
}

// Matching criteria allocates nothing (error handlers filter through the same
// matcher), so a lookup with wildcards finds its object even with every allocation
// refused: it cannot answer "no match" for want of memory.
TEST_F(AllocationFailureRegistry, LookupWithWildcardsNeedsNoMemory) {
    PWSObject *made = object();
    ASSERT_EQ(PWXRegisterInterface(PWSGetGlobalPWX(), made, "t.Alloc", PWS_VERSION_1_0, PWS_VERSION_1_0, 1, 0,
                                   criteria(), 2, nullptr),
              0);
    static const char *asked[] = {"kind=t*", "owner=*"};
    int16_t quality = 0;
    PWSObject *found = nullptr;
    cp_mem_fail_nth(1);
    EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "t.Alloc", PWS_VERSION_1_0, 0, const_cast<char **>(asked), 2,
                                 &quality, &found),
              0);
    const bool failed = cp_mem_failed();
    cp_mem_fail_nth(0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(found, made);
    EXPECT_EQ(quality, PWX_MATCH_FULL);
}

// The form library's writer over a parser that prints a one-page form: a save
// either puts the whole document in place or leaves the old file.
int16_t tiny_read(PWSObject *, PWSObject *, uint32_t, PWSObject **form) {
    PWSObject *top = FNNew();
    PWSObject *page = FNNew();
    if (!top || !page) {
        FNDestroy(top);
        FNDestroy(page);
        return -1;
    }
    FNAppendChild(top, page);
    char *name = cp_strdup("P1"), *type = cp_strdup("page");
    FNSetName(page, name);
    FNSetType(page, type);
    if (!name || !type) {
        FNDestroy(top);
        return -1;
    }
    *form = top;
    return 0;
}

int16_t tiny_write(PWSObject *, PWSObject *, PWSObject *pool, uint32_t, PWSObject *) {
    static const char kDocument[] = "<XFDL><page sid=\"P1\"/></XFDL>";
    return DPWrite(kDocument, 1, sizeof kDocument - 1, pool) == sizeof kDocument - 1 ? 0 : -1;
}

TEST(AllocationFailure, FormsSaveWholeOrNotAtAll) {
    pwstest::TempDir root("pws_alloc_forms_");
    ASSERT_FALSE(root.path().empty());
    setenv("PAGEWISE_SYSTEM_DIR", root.c_str(), 1);
    TEShutdown(theGlobalSystem);
    TGShutdown();
    ASSERT_EQ(PWSQuickInit(), 0);
    ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
    fltest::register_implementation("alloc.Parser", "com.zyr.xfdl.Parser", PWS_VERSION_1_0, 3,
                                    {{0, reinterpret_cast<PWSProc>(&tiny_read)},
                                     {1, reinterpret_cast<PWSProc>(&tiny_write)}},
                                    {"MIME", "application", "x-xfdl"});
    PWSObject *form = UFLReadFormFromString("<XFDL/>", 8);
    ASSERT_NE(form, nullptr);
    pwstest::TempDir dir("pws_alloc_write_");
    const std::string path = dir.path() + "/form.xfd";
    const std::string whole = dir.path() + "/whole.xfd";
    ASSERT_EQ(UFLWriteForm(form, whole.c_str(), nullptr, 8), 0);
    const std::string document = read_file(whole);
    std::ofstream(path, std::ios::binary) << "old";
    run_case({"UFLWriteForm gzip", [] {}, [&] { return UFLWriteForm(form, path.c_str(), nullptr, 8); },
              [&](int16_t status, bool) {
                  // The old file or the whole new one (a failure after the save is only
                  // the listeners' news of it), never part of one.
                  const std::string now = read_file(path);
                  if (status != 0) EXPECT_TRUE(now == "old" || now == document) << now;
                  else EXPECT_EQ(now, document);
                  std::ofstream(path, std::ios::binary | std::ios::trunc) << "old";
              }});
    FNDestroy(form);
    EXPECT_EQ(tesselShutdown(theGlobalSystem, nullptr), 0);
    unsetenv("PAGEWISE_SYSTEM_DIR");
    ASSERT_EQ(TGInitialize(), 0);
    ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
}

// The form library's own entries with the real parsers registered as a running
// system has them: reading (parse, post-processing, the signature check, the first
// compute run) in both languages, the UFDL writer, and a value set into a field with
// a format (its field check and the recompute it starts).
class AllocationFailureForms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        setenv("PAGEWISE_SYSTEM_DIR", root_.c_str(), 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_EQ(PWSQuickInit(), 0);
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(tesselShutdown(theGlobalSystem, nullptr), 0);
        unsetenv("PAGEWISE_SYSTEM_DIR");
        ASSERT_EQ(TGInitialize(), 0);
        ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
    }
    // The printed tree of form: names, types, values and computes, depth first.
    static std::string print(PWSObject *node) {
        std::string out;
        for (; node; node = FNGetNext(node)) {
            out += "{";
            out += FNGetName(node) ? FNGetName(node) : "-";
            out += " ";
            out += FNGetType(node) ? FNGetType(node) : "-";
            const char *value = FNGetValue(node, FN_ENCODING_PLAIN);
            out += "=" + std::string(value ? value : "~");
            if (const char *compute = FNGetComputeString(node)) out += " c:" + std::string(compute);
            out += print(FNGetChildren(node)) + "}";
        }
        return out;
    }
    // The tree without what the first compute run makes: the state options and the
    // computed values.
    static std::string without_state(std::string printed) {
        for (const char *state : {"{dirtyflag -=off}", "{focused -=off}", "{mouseover -=off}", "{activated -=off}"})
            for (size_t at; (at = printed.find(state)) != std::string::npos;) printed.erase(at, std::strlen(state));
        for (size_t at = 0; (at = printed.find(" c:", at)) != std::string::npos; at += 3) {
            const size_t value = printed.rfind("-=", at);
            printed.replace(value + 2, at - value - 2, "?");
            at = value + 3;
        }
        return printed;
    }
    void read_case(const char *name, const std::string &text) {
        PWSObject *whole = UFLReadFormFromString(text.c_str(), 0);
        ASSERT_NE(whole, nullptr) << name;
        const std::string expected = print(whole);
        UFLDestroy(whole);
        PWSObject *form = nullptr;
        run_case({name, [&] { form = nullptr; },
                  [&] {
                      form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
                      return int16_t(form ? 0 : -1);
                  },
                  [&](int16_t status, bool failed) {
                      if (status == 0) {
                          // A compute run cut short by the failure does not fail the read;
                          // the state options the run makes (dirtyflag, focused ...) may be
                          // missing then, nothing that was read.
                          EXPECT_EQ(failed ? without_state(print(form)) : print(form),
                                    failed ? without_state(expected) : expected)
                              << name;
                      }
                      UFLDestroy(form);
                  }});
    }
    pwstest::TempDir root_{"pws_alloc_formlib_"};
};

const char kUfdlForm[] =
    "version = \"4.0.0\";\n"
    "title = \"Orders\";\n"
    "P1 = new page {\n"
    "  label = \"First\";\n"
    "  A = new field { value = \"2\"; format = [\"integer\", \"range\", \"1\", \"99\"]; }\n"
    "  B = new field { value = \"3\"; size = [\"10\", \"1\"]; }\n"
    "  Sum = new field { value = A.value + B.value; }\n"
    "  Name = new field { value = strlen(\"abc\") + \"\"; }\n"
    "  D = new data { mimedata = \"SGVsbG8=\"; }\n"
    "}\n";

const char kXfdlForm[] =
    "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.0\"><title>Orders</title><page sid=\"P1\"><label>First</label>"
    "<field sid=\"A\"><value>2</value><format content=\"array\"><ae>integer</ae><ae>range</ae><ae>1</ae>"
    "<ae>99</ae></format></field><field sid=\"B\"><value>3</value></field><field sid=\"Sum\">"
    "<value content=\"compute\"><cval>5</cval><compute>A.value + B.value</compute></value></field>"
    "<data sid=\"D\"><mimedata>SGVsbG8=</mimedata></data></page></XFDL>\n";

TEST_F(AllocationFailureForms, TheLibrarysReadGivesTheWholeFormOrFreesAll) {
    read_case("UFLReadFormFromString UFDL", kUfdlForm);
    read_case("UFLReadFormFromString XFDL", kXfdlForm);
}

TEST_F(AllocationFailureForms, TheUfdlWriterWritesWholeOrFailsCleanly) {
    PWSObject *form = UFLReadFormFromString(kUfdlForm, 0);
    ASSERT_NE(form, nullptr);
    PWSObject *parser = PWS_UFDLParser_CreateObject();
    ASSERT_NE(parser, nullptr);
    void *buffer = nullptr;
    PWSObject *pool = nullptr;
    auto text = [&] { return std::string(static_cast<char *>(buffer), buffer ? size_t(DPTell(pool)) : 0); };
    pool = DPOpenMem(&buffer, 0, "wb");
    ASSERT_EQ(UFDLWriteData(parser, form, pool, 0, nullptr), 0);
    const std::string expected = text();
    DPClose(&pool);
    cp_free(buffer);
    run_case({"UFDLWriteData",
              [&] {
                  buffer = nullptr;
                  pool = DPOpenMem(&buffer, 0, "wb");
              },
              [&] { return UFDLWriteData(parser, form, pool, 0, nullptr); },
              [&](int16_t s, bool) {
                  if (s == 0) {
                      EXPECT_EQ(text(), expected);
                  }
                  DPClose(&pool);
                  cp_free(buffer);
              }});
    PWSObject_DeleteObject(parser);
    UFLDestroy(form);
}

TEST_F(AllocationFailureForms, AValueSetIntoACheckedFieldIsCheckedAndComputedOrFailsCleanly) {
    PWSObject *form = nullptr;
    run_case({"UFLSetLiteralByRef", [&] { form = UFLReadFormFromString(kUfdlForm, 0); },
              [&] { return UFLSetLiteralByRef(form, "P1.A.value", 0, "40"); },
              [&](int16_t status, bool) {
                  char *sum = nullptr;  // the node's own text
                  if (status == 0 && UFLGetLiteralByRef(form, "P1.Sum.value", 0, &sum) == 0) {
                      EXPECT_STREQ(sum, "43");
                  }
                  UFLDestroy(form);
              }});
}

// A new item at the end of a page is linked among its neighbours whole, or not made:
// a failure leaves the page's navigation as it was.
TEST_F(AllocationFailureForms, ANewItemIsLinkedWholeOrLeavesThePageAsItWas) {
    PWSObject *form = nullptr;
    std::string before;
    run_case({"UFLCreate",
              [&] {
                  form = UFLReadFormFromString(kUfdlForm, 0);
                  before = print(form);
              },
              [&] {
                  PWSObject *page = UFLDereference(form, "P1", 0, 0x60000u);
                  return int16_t(
                      page && PWS_XFDL_UFLCreate(fl_xfdl_object(), page, 1, "field", nullptr, nullptr, "New") ? 0 : -1);
              },
              [&](int16_t status, bool failed) {
                  if (status != 0) {
                      EXPECT_EQ(without_state(print(form)), without_state(before));
                  } else if (!failed) {
                      char *last = nullptr;
                      EXPECT_EQ(UFLGetLiteralByRef(form, "P1.global.itemlast", 0, &last), 0);
                      EXPECT_STREQ(last, "P1.New");
                  }
                  UFLDestroy(form);
              }});
}

// A copy of an item whose compute holds calls inside calls (their arguments are nodes
// of their own) and whose options hold arrays: made whole or not made, the original
// left as it was.
TEST_F(AllocationFailureForms, AnItemIsCopiedWholeOrNotAtAll) {
    const char *text =
        "version = \"4.0.0\";\n"
        "P1 = new page {\n"
        "  F = new field { value = strlen(toupper(\"ab\") + strlen(\"abc\")); size = [\"10\", [\"1\", \"2\"]]; }\n"
        "}\n";
    PWSObject *form = nullptr, *copy = nullptr;
    std::string before;
    run_case({"UFLDuplicate",
              [&] {
                  form = UFLReadFormFromString(text, 0);
                  before = print(form);
                  copy = nullptr;
              },
              [&] {
                  PWSObject *item = UFLDereference(form, "P1.F", 0, 0x20000u);
                  copy = item ? UFLDuplicate(item, nullptr, UFL_CREATE_DETACHED, nullptr) : nullptr;
                  return int16_t(copy ? 0 : -1);
              },
              [&](int16_t status, bool) {
                  EXPECT_EQ(print(form), before);
                  if (status == 0) {
                      PWSObject *item = UFLDereference(form, "P1.F", 0, 0x20000u);
                      // The copy has the value and the size; the links and the state
                      // options the library keeps for an item in a form come after them.
                      const std::string copied = print(FNGetChildren(copy));
                      EXPECT_NE(copied.find("{size "), std::string::npos) << copied;
                      EXPECT_EQ(print(FNGetChildren(item)).rfind(copied, 0), 0u) << copied;
                  }
                  UFLDestroy(copy);
                  UFLDestroy(form);
              }});
}

// What the node entries make and place through their stubs: an answer is a node in the
// form, and a failure (NULL) leaves the form as it was, so nothing is placed that the
// caller was told failed.  A step inside that recovers from a failed allocation must
// not leave a report behind, or the stub would take a finished call for a failed one.
TEST_F(AllocationFailureForms, WhatTheNodeEntriesPlaceIsInTheFormOrNotMade) {
    const std::string enclosed = root_.path() + "/enclosed.txt";
    {
        std::ofstream out(enclosed, std::ios::binary);
        out << "enclosed text";
    }
    struct PlaceCase {
        const char *name;
        std::function<PWSObject *(PWSObject *form)> make;
        const char *reference;  // where the made node is found afterwards
        uint32_t scope;
    } cases[] = {
        {"UFLDuplicate after an item",
         [](PWSObject *form) {
             PWSObject *item = UFLDereference(form, "P1.Sum", 0, UFL_SCOPE_ITEM);
             PWSObject *after = UFLDereference(form, "P1.B", 0, UFL_SCOPE_ITEM);
             return item && after ? UFLDuplicate(item, after, UFL_CREATE_AFTER, "Copy") : nullptr;
         },
         "P1.Copy", UFL_SCOPE_ITEM},
        {"UFLDuplicate of a page",
         [](PWSObject *form) {
             PWSObject *page = UFLDereference(form, "P1", 0, UFL_SCOPE_PAGE);
             return page ? UFLDuplicate(page, page, UFL_CREATE_AFTER, "P2") : nullptr;
         },
         "P2", UFL_SCOPE_PAGE},
        {"UFLCreate",
         [](PWSObject *form) {
             PWSObject *page = UFLDereference(form, "P1", 0, UFL_SCOPE_PAGE);
             return page ? UFLCreate(page, UFL_CREATE_LAST_CHILD, "field", nullptr, "B.value + \"1\"", "New") : nullptr;
         },
         "P1.New", UFL_SCOPE_ITEM},
        {"UFLEncloseFile",
         [&enclosed](PWSObject *form) {
             PWSObject *page = UFLDereference(form, "P1", 0, UFL_SCOPE_PAGE);
             return page ? UFLEncloseFile(page, enclosed.c_str(), "text/plain", nullptr, "Att") : nullptr;
         },
         "P1.Att", UFL_SCOPE_ITEM},
    };
    for (const PlaceCase &pc : cases) {
        PWSObject *form = nullptr, *made = nullptr;
        std::string before;
        run_case({pc.name,
                  [&] {
                      form = UFLReadFormFromString(kUfdlForm, 0);
                      before = without_state(print(form));
                      made = nullptr;
                  },
                  [&] {
                      made = pc.make(form);
                      return int16_t(made ? 0 : -1);
                  },
                  [&](int16_t status, bool) {
                      PWSObject *found = UFLDereference(form, pc.reference, 0, pc.scope);
                      if (status == 0) {
                          EXPECT_EQ(found, made) << pc.name;
                      } else {
                          EXPECT_EQ(found, nullptr) << pc.name << ": a failed call left its node in the form";
                          EXPECT_EQ(without_state(print(form)), before) << pc.name;
                      }
                      UFLDestroy(form);
                  }});
    }
}

// A comment added when memory runs out is lost alone: the node keeps the comments it
// had, of both kinds, and a copy of the node has all of them or is not made.
TEST_F(AllocationFailureForms, ACommentThatCannotBeAddedLeavesTheOthers) {
    const char *text =
        "version = \"4.0.0\";\n"
        "P1 = new page {\n"
        "  F = new field { value = \"1\"; }\n"
        "}\n";
    PWSObject *form = nullptr, *field = nullptr;
    char *added = nullptr;
    // Two comments of each kind, so the list to grow is a real one.
    auto commented = [&] {
        form = UFLReadFormFromString(text, 0);
        field = UFLDereference(form, "P1.F", 0, UFL_SCOPE_ITEM);
        ASSERT_NE(field, nullptr);
        for (const char *comment : {"// first", "// second"})
            for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
                ASSERT_NE(FNAddComment(field, cp_strdup(comment), kind), 0u);
    };
    auto comments = [](PWSObject *node, int16_t kind) {
        std::string all;
        for (size_t i = 1; FNGetComment(node, i, kind); ++i) all += std::string(FNGetComment(node, i, kind)) + "|";
        return all;
    };
    std::string before;
    for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER}) {
        run_case({"FNAddComment",
                  [&] {
                      commented();
                      before = comments(field, kind);
                      added = cp_strdup("// added");
                  },
                  [&] { return int16_t(FNAddComment(field, added, kind) != 0 ? 0 : -1); },
                  [&](int16_t status, bool) {
                      EXPECT_EQ(comments(field, kind), status == 0 ? before + "// added|" : before);
                      UFLDestroy(form);
                  }});
    }
    PWSObject *copy = nullptr;
    run_case({"UFLDuplicate with comments",
              [&] {
                  commented();
                  copy = nullptr;
              },
              [&] {
                  copy = UFLDuplicate(field, nullptr, UFL_CREATE_DETACHED, nullptr);
                  return int16_t(copy ? 0 : -1);
              },
              [&](int16_t status, bool) {
                  if (status == 0) {
                      for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
                          EXPECT_EQ(comments(copy, kind), comments(field, kind));
                  }
                  UFLDestroy(copy);
                  UFLDestroy(form);
              }});
}

// A new option given its name, value and compute copies each text or is not made: the
// item keeps what it had, and the texts stay the caller's.
TEST_F(AllocationFailureForms, ANewOptionTakesCopiesOfItsTextsOrLeavesTheItemAsItWas) {
    PWSObject *form = nullptr;
    std::string before;
    const std::string value = "7", compute = "A.value + 1", name = "value";
    PWSObject *made = nullptr;
    run_case({"UFLCreate option",
              [&] {
                  form = UFLReadFormFromString(kUfdlForm, 0);
                  before = print(form);
              },
              [&] {
                  PWSObject *item = UFLDereference(form, "P1.D", 0, UFL_SCOPE_ITEM);
                  made = item ? PWS_XFDL_UFLCreate(fl_xfdl_object(), item, 1, nullptr, value.c_str(), compute.c_str(),
                                                   name.c_str())
                              : nullptr;
                  return int16_t(made ? 0 : -1);
              },
              [&](int16_t status, bool) {
                  if (status != 0) {
                      EXPECT_EQ(without_state(print(form)), without_state(before));
                  } else {
                      EXPECT_STREQ(FNGetName(made), "value");
                      EXPECT_NE(FNGetName(made), name.c_str());
                      EXPECT_STREQ(FNGetValue(made, FN_ENCODING_PLAIN), "7");
                      EXPECT_STREQ(FNGetComputeString(made), "A.value + 1");
                  }
                  UFLDestroy(form);
              }});
}

// Start-up from nothing: a start-up that fails undoes itself, and the next one
// starts the whole core.
TEST(AllocationFailure, StartUpStartsOrUndoesItself) {
    pwstest::TempDir root("pws_alloc_start_");
    ASSERT_FALSE(root.path().empty());
    setenv("PAGEWISE_SYSTEM_DIR", root.c_str(), 1);
    TEShutdown(theGlobalSystem);
    TGShutdown();
    run_case({"PWSQuickInit", [] {}, [] { return PWSQuickInit(); },
              [](int16_t status, bool) {
                  if (status != 0) {
                      EXPECT_NE(_TGNotInitialized(), 0) << "a failed start-up left the globals up";
                      EXPECT_EQ(PWSQuickInit(), 0);
                  }
                  EXPECT_NE(PWSGetGlobalPWX(), nullptr);
                  int16_t down = -5;
                  EXPECT_EQ(tesselShutdown(theGlobalSystem, &down), 0);
              },
              false});
    unsetenv("PAGEWISE_SYSTEM_DIR");
    ASSERT_EQ(TGInitialize(), 0);
    ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
}

// The form checker over a form with findings of every kind it can show without an
// error: a failed allocation ends the run reported, or only costs a report.
class AllocationFailureLint : public flinttest::FlintTest {};

TEST_F(AllocationFailureLint, CheckingAFormReportsOrFailsCleanly) {
    PWSObject *f = nullptr;
    flinttest::Collector collector;
    run_case({"FLTCheckForm",
              [&] {
                  f = form("4.0.0");
                  PWSObject *field = item(f, "field", "f1");
                  array(field, "bgcolor", {"1", "999", "3"});
                  option(field, "editstate", "readwrite");
                  item(f, "gadget", "g1");
                  collector.reports.clear();
              },
              [&] { return FLTCheckForm(f, &collector, flinttest::collect, 0); },
              [&](int16_t status, bool failed) {
                  if (!failed) {
                      EXPECT_EQ(collector.reports.size(), 3u);
                  }
                  EXPECT_TRUE(status == 0 || status == -1) << status;
              }});
}

}  // namespace
