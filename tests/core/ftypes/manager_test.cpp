// The field type manager: registered by the core's built-in start-up extension,
// its conversions for the compute engine (FTIntToLong, FTFloatToDouble,
// FTDateToLong, FTConvertDate, FTTimeToDouble, month, day and weekday numbers),
// and the failures the stubs pass on.
#include <fstream>
#include <set>

#include "ft_fixture.h"
#include "stubs/pws_slots.h"

using namespace fttest;

namespace {

TEST_F(FieldTest, TheStartUpRegistersTheManager) {
    PWSObject *found = nullptr;
    int16_t quality = -1;
    ASSERT_EQ(PWXLookupInterface(registry, FT_MANAGER_INTERFACE, PWS_VERSION_1_1, 0, nullptr, 0, &quality, &found),
              0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->vepv->tables[2]->slotCount, 21);
    EXPECT_EQ(found->vepv->tables[2]->version, PWS_VERSION_1_1);
    uint32_t version = 0;
    ASSERT_EQ(PWSObject_LookupHighestClassVersion(FT_CHECKREC_CLASS, &version), 0);
    EXPECT_EQ(version, PWS_VERSION_1_0);
    EXPECT_EQ(FTExtensionInit(nullptr), -1);
    EXPECT_EQ(last_record().message, 107u);
    EXPECT_EQ(last_record().location, 507u);
}

TEST_F(FieldTest, AnObjectOfTheRecordClassNotMadeAsARecordHoldsNone) {
    // Made by the general allocation, not FTNewRec: it holds no record, and deleting it
    // (the class's delete listener runs) frees nothing of one.
    PWSObject *object = PWSObject_AllocateObject(FT_CHECKREC_CLASS, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ft_rec(object), nullptr);
    EXPECT_NE(FTSetUserPrefs(object, FT_ORDER_DMY), 0) << "a caller of the record's functions is refused";
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    // A record made as one holds its own.
    PWSObject *record = FTNewRec();
    ASSERT_NE(record, nullptr);
    EXPECT_NE(ft_rec(record), nullptr);
    EXPECT_EQ(FTSetUserPrefs(record, FT_ORDER_DMY), 0);
    EXPECT_EQ(FTDestroy(&record), 0);
}

TEST_F(FieldTest, WholeNumbersAreSigned32Bit) {
    struct Case {
        const char *text;
        int16_t result;
        int32_t value;
    } cases[] = {
        {"2147483647", 0, 2147483647},   {"-2147483648", 0, INT32_MIN}, {"2147483648", -1000, 0},
        {"9999999999", -1000, 0},        {"(1,234)", 0, -1234},        {"", 0, 0},
        {"12a", -1000, 0},               {"99999999999999999999999", -1000, 0},
    };
    for (const Case &c : cases) {
        int32_t v = 77;
        EXPECT_EQ(FTIntToLong(c.text, &v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;  // the stub presets 0
    }
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FTIntToLong(nullptr, nullptr), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
}

TEST_F(FieldTest, RealNumbersTimesAndDates) {
    double d = 0;
    EXPECT_EQ(FTFloatToDouble("$1,234.5", &d), 0);
    EXPECT_DOUBLE_EQ(d, 1234.5);
    EXPECT_EQ(FTFloatToDouble("(2.25)", &d), 0);
    EXPECT_DOUBLE_EQ(d, -2.25);
    EXPECT_EQ(FTFloatToDouble("1.2.3", &d), -1000);
    EXPECT_EQ(FTTimeToDouble("13:30", &d), 0);
    EXPECT_DOUBLE_EQ(d, 13.3);
    EXPECT_EQ(FTTimeToDouble("", &d), 0);
    EXPECT_DOUBLE_EQ(d, 0.0);
    EXPECT_EQ(FTTimeToDouble("*", &d), 0);
    EXPECT_DOUBLE_EQ(d, 12.0);
    EXPECT_EQ(FTTimeToDouble("25:00", &d), -1000);

    int32_t n = 0;
    EXPECT_EQ(FTDateToLong("Jan 13 1999", nullptr, &n), 0);
    EXPECT_EQ(n, 19990113);
    EXPECT_EQ(FTDateToLong("13/01/1999", nullptr, &n), 0);
    EXPECT_EQ(n, 19990113);
    EXPECT_EQ(FTDateToLong("Feb 30 1999", nullptr, &n), -1000);
    EXPECT_EQ(FTDateToLong("26 Feb 0026", nullptr, &n), 0);  // as a date check writes it
    EXPECT_EQ(n, 260226);
    EXPECT_EQ(FTDateToLong("13/01/199\xff", nullptr, &n), -1000);
    PWSObject *r = load("date\tpresentation=YY\\.MM\\.DD");
    EXPECT_EQ(FTDateToLong("99.01.13", r, &n), 0);
    EXPECT_EQ(n, 19990113);

    char *text = nullptr;
    EXPECT_EQ(FTConvertDate("01/13/1999", &text, "YY.MM.DD"), 0);
    EXPECT_STREQ(text, "99.01.13");
    cp_free(text);
    EXPECT_EQ(FTConvertDate("Feb 2 2004", &text, "D\\M-YYYY"), 0);
    EXPECT_STREQ(text, "2\\2-2004");  // a backslash is copied like any other character
    cp_free(text);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FTConvertDate("01/13/1999", &text, "DDD"), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(last_record(TE_ERROR).message, 2511u);
    EXPECT_EQ(FTConvertDate("no date", &text, "YYYY"), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
}

// Long texts: a long value that is no date is refused, and the padding a date may
// carry (blanks before it, dots after the month, a day's suffix letters) is still
// read however long it runs.
TEST_F(FieldTest, LongTextsAreReadAsDatesOnlyWhenTheyAreDates) {
    const std::string run(5000, 'x');
    struct Case {
        std::string text;
        int16_t status;
        int32_t value;
    } cases[] = {
        {run, -1000, 0},
        {run + "1", -1000, 0},
        {"Jan" + run, -1000, 0},
        {std::string(5000, ' ') + "Jan 13 1999", 0, 19990113},
        {"Jan" + std::string(5000, '.') + " 13 1999", 0, 19990113},
        {"Jan 13" + std::string(5000, 'h') + " 1999", 0, 19990113},
        {std::string(5000, '/') + "1999/01/13", 0, 19990113},
    };
    for (const Case &c : cases) {
        int32_t n = 0;
        EXPECT_EQ(FTDateToLong(c.text.c_str(), nullptr, &n), c.status) << c.text.substr(0, 40);
        if (c.status == 0) {
            EXPECT_EQ(n, c.value) << c.text.substr(0, 40);
        }
    }
}

// Texts that come close to a date in one way or another: each rule that tells a date
// from other text (a digit or "*" for the day, a separator between the parts, the
// digits a compact date begins with) met alone or together, with the text's padding.
TEST_F(FieldTest, NearDatesAreTypedAsTheReadingsTypeThem) {
    struct Case {
        const char *text;
        int16_t status;
        int32_t value;
    } cases[] = {
        // now and the empty text
        {"*", 0, 20260114},         {"  *", 0, 20260114},      {"Jan * *", 0, 20260114},
        {"* 13 1999", 0, 19990113}, {"*x", -1000, 0},          {"", 0, 0},
        {"   ", -1000, 0},          {"* ", -1000, 0},          {"\t*\n", -1000, 0},
        // no separator: only the compact reading can read it
        {"19990113", 0, 19990113},  {"  19990113", 0, 19990113}, {"$(19990113", 0, -19990113},
        {"+19990113", 0, 19990113}, {"x19990113", -1000, 0},     {"Jan13", -1000, 0},
        {"1999.01.13", -1000, 0},   {"January", -1000, 0},       {"(((", -1000, 0},
        // a separator, with and without a digit
        {"Jan-13-1999", 0, 19990113}, {"--Jan 13 1999", 0, 19990113}, {"(Jan 13 1999)", 0, -19990113},
        {"13\t1\t1999", 0, 19990113}, {"Jan 13,1999", 0, 19990113},  {"Jan Feb Mar", -1000, 0},
        {"x 1", -1000, 0},            {"a/b/c", -1000, 0},             {"1999/01/13", 0, 19990113},
        {"Jan\\13\\1999", 0, 19990113}, {"Jan'13`1999", 0, 19990113}, {"Jan 13 1999 \xC3\xA9", -1000, 0},
    };
    for (const Case &c : cases) {
        int32_t n = 0;
        EXPECT_EQ(FTDateToLong(c.text, nullptr, &n), c.status) << '"' << c.text << '"';
        if (c.status == 0) {
            EXPECT_EQ(n, c.value) << '"' << c.text << '"';
        }
    }
}

TEST_F(FieldTest, MonthDayAndWeekdayNumbersThroughTheManager) {
    PWSObject *manager = nullptr;
    int16_t quality = -1;
    ASSERT_EQ(PWXLookupInterface(registry, FT_MANAGER_INTERFACE, PWS_VERSION_1_1, 0, nullptr, 0, &quality, &manager),
              0);
    // The procedures of slots 17 to 20, called as their stubs call them.
    using ToLong = int16_t (*)(PWSObject *, const char *, int32_t *);
    auto slot = [manager](int k) { return reinterpret_cast<ToLong>(manager->vepv->tables[2]->procs[k]); };
    int32_t n = -5;
    EXPECT_EQ(slot(17)(manager, "sept", &n), 0);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(slot(17)(manager, "13", &n), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(last_record(TE_ERRORINFO).message, 118u);
    EXPECT_EQ(slot(18)(manager, "3rd", &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(slot(18)(manager, "40", &n), -1000);
    EXPECT_EQ(slot(19)(manager, "sat", &n), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(slot(19)(manager, nullptr, &n), -1);
    EXPECT_EQ(slot(20)(manager, "99", &n), 0);
    EXPECT_EQ(n, 1999);
    int32_t day = 0;
    EXPECT_EQ(FTDayOfMonthToLong("21st", &day), 0);
    EXPECT_EQ(day, 21);
}

TEST_F(FieldTest, TheCoreExportsTheConversionsTheComputeEngineCalls) {
    std::ifstream in(PWS_CORE_EXPORTS_FILE);
    std::set<std::string> exported;
    for (std::string name; std::getline(in, name);) exported.insert(name);
    for (const char *name : {"FTIntToLong", "FTFloatToDouble", "FTDateToLong", "FTConvertDate", "FTNewRec",
                             "FTLoad", "FTCheckValue", "FTDestroy", "FTTimeToDouble"})
        EXPECT_TRUE(exported.count(name)) << name;
    // Month, weekday, day and year numbers are stubs inside the core, not exported.
    for (const char *name : {"FTMonthToLong", "FTDayOfWeekToLong", "FTDayOfMonthToLong", "FTYearToLong",
                             "FTExtensionInit"})
        EXPECT_FALSE(exported.count(name)) << name;
}

TEST_F(FieldTest, ARestartedRegistryRegistersTheClassesAgain) {
    ASSERT_EQ(PWXShutdown(), 0);
    ASSERT_EQ(PWXInitialize(), 0);
    registry = PWSGetGlobalPWX();
    ASSERT_EQ(PWXInitializeHardWiredExtensions(), 0);
    PWSObject *r = load("integer\tcomma_delimit");
    EXPECT_EQ(check(r, "1234").output, "1,234");
}

}  // namespace

namespace {

TEST(HardWiredExtensions, AFailingExtensionEndsTheStep) {
    // Without a registry the field-type extension refuses to start, and the step
    // passes its failure on.
    ASSERT_EQ(PWSGetGlobalPWX(), nullptr);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(PWXInitializeHardWiredExtensions(), -1);
    EXPECT_EQ(last_record(TE_ERROR).location, 507u);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    Record passed = last_record(TE_ERRORINFO);
    EXPECT_EQ(passed.location, 431u);
    EXPECT_EQ(passed.message, 118u);
}

}  // namespace

namespace {

// A manager an extension registers in the built-in one's place: it reads "low" as 1 and
// "high" as 5, and nothing else.
int16_t words_to_long(PWSObject *, const char *text, int32_t *number) {
    if (std::string(text) == "low") return *number = 1, 0;
    if (std::string(text) == "high") return *number = 5, 0;
    return -1000;
}

PWSObject *new_record(PWSObject *) { return ft_new_record(); }

// Its dates: "start" and "end" of 2026, read only with a record whose presentation is
// day first (the record the range belongs to).
int16_t words_to_date(PWSObject *, const char *text, PWSObject *record, int32_t *number) {
    const FTRec *rec = ft_rec(record);
    if (!rec || !rec->format->presentation || std::string(rec->format->presentation) != "DD/MM/YYYY") return -1000;
    if (std::string(text) == "start") return *number = 20260101, 0;
    if (std::string(text) == "end") return *number = 20261231, 0;
    return -1000;
}

TEST_F(FieldTest, RangeTextsAreReadByTheRegisteredManager) {
    PWSProc procs[PWS_SLOT_COUNT_FTManager] = {};
    procs[PWS_SLOT_FTIntToLong] = reinterpret_cast<PWSProc>(words_to_long);
    procs[PWS_SLOT_FTMonthToLong] = reinterpret_cast<PWSProc>(words_to_long);
    procs[PWS_SLOT_FTDayOfWeekToLong] = reinterpret_cast<PWSProc>(words_to_long);
    procs[PWS_SLOT_FTDateToLong] = reinterpret_cast<PWSProc>(words_to_date);
    procs[PWS_SLOT_FTNewRec] = reinterpret_cast<PWSProc>(new_record);
    ASSERT_EQ(ft_register_class("test.WordsManager", PWS_VERSION_1_1, procs, PWS_SLOT_COUNT_FTManager, nullptr,
                                PWS_FN_FTNewRec),
              0);
    PWSObject *words = PWSObject_AllocateObject("test.WordsManager", PWS_VERSION_1_1, PWS_VEPV_SHARED, 0);
    ASSERT_NE(words, nullptr);
    // A newer version of the interface than the built-in manager's, so lookups choose it.
    ASSERT_EQ(PWXRegisterInterface(registry, words, FT_MANAGER_INTERFACE, PWS_VERSION_1_1 + 0x10000, PWS_VERSION_1_0,
                                   1, 0, nullptr, 0, nullptr),
              0);
    PWSObject *r = load("integer\trange=low,high");
    EXPECT_EQ(check(r, "3").result, 0);
    EXPECT_EQ(check(r, "7").result, -100);
    int16_t refused = 0;
    load("integer\trange=1,5", &refused);
    EXPECT_EQ(refused, -1000);  // the replacement reads no digits
    // Months, weekdays and dates too: low is 1 (January, Sunday), high 5 (May, Thursday).
    struct Case {
        const char *format, *text;
        int16_t result;
    } cases[] = {
        {"month\trange=low,high", "march", 0},
        {"month\trange=low,high", "july", -100},
        {"day_of_week\trange=low,high", "Thu", 0},
        {"day_of_week\trange=low,high", "Fri", -100},
        {"date\tpresentation=DD/MM/YYYY\trange=start,end", "13/01/2026", 0},
        {"date\tpresentation=DD/MM/YYYY\trange=start,end", "13/01/2027", -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        int16_t loaded = -1;
        PWSObject *record = load(c.format, &loaded);
        ASSERT_EQ(loaded, 0);
        EXPECT_EQ(check(record, c.text).result, c.result);
    }
    // What the replacement does not read is refused at set-up, even what the built-in
    // manager would take; a date range is read with the record's own presentation.
    for (const char *format : {"month\trange=1,5", "day_of_week\trange=sun,thu", "date\trange=start,end"}) {
        SCOPED_TRACE(format);
        load(format, &refused);
        EXPECT_EQ(refused, -1000);
    }
}

}  // namespace
