// Where a print goes, from the print service itself: the real CUPS library asked
// through our printer layer, pointed (CUPS_SERVER) at a loopback print service the
// test starts, or at a port nobody listens on (a service that does not run).
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/pws_print_service.h"
#include "../../support/pws_temp_dir.h"
#include "pw_gui_doubles.h"
#include "pw_printer.h"
#include "tessform/print/tp_destination.h"

namespace {

using pw::printer::DefaultPrinter;
using tessform::ChooseDestination;
using tessform::PrintDestination;

using pwstest::LoopbackPrintService;
using pwstest::closed_port;

// The CUPS library takes its settings from the environment, which the whole process shares. Each
// test therefore saves the variables, replaces them, and puts them back in TearDown.
class PrintServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's own printer choices must not speak: a home of the test's own.
        home_ = std::make_unique<pwstest::TempDir>("pws_printers_");
        for (const char *name : {"HOME", "CUPS_SERVER", "LPDEST", "PRINTER"}) {
            const char *value = getenv(name);
            // The one-character string "\x01" marks a variable that was not set, which keeps it
            // distinct from one set to an empty value.
            saved_.emplace_back(name, value ? std::string(value) : std::string("\x01"));
        }
        // CUPS reads a user's saved default printer from a file under HOME, and LPDEST and PRINTER
        // can also name one. Any of these could override the default that the loopback service
        // reports.
        setenv("HOME", home_->path().c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
    }
    void TearDown() override {
        for (const auto &[name, value] : saved_) {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // CUPS_SERVER has to be set before the query, since it directs the library to the test's port.
    static pw::Result ask(int port, DefaultPrinter *found) {
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
        return pw::printer::query_default_printer(found);
    }
    // Without the library the answer is "unavailable" with no status of the service's.
    static bool cups_present() {
        // Only kUnavailable together with code 0 means the library is absent. A library that loads
        // but gets no answer also reports kUnavailable, but with its own nonzero status.
        DefaultPrinter found;
        const pw::Result asked = pw::printer::query_default_printer(&found);
        return asked.status() != pw::Status::kUnavailable || asked.code() != 0;
    }

    std::unique_ptr<pwstest::TempDir> home_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PrintServiceTest, TheServicesAnswersDecideWhereAPrintGoes) {
    if (!cups_present()) GTEST_SKIP() << "no print service library on this system";
    struct Case {
        const char *what;
        LoopbackPrintService::Mode mode;
        std::vector<std::string> printers;
        // Doubles as the name the query is expected to return, and is empty where there is no
        // default.
        std::string defaultPrinter;
        pw::Status status;
        // The message prints this code in hexadecimal: 0x401 appears as "(401)".
        int code;
        PrintDestination destination;
        std::string message;  // shown with "PRINT ERROR"; empty: none
    } cases[] = {
        {"a default among two", LoopbackPrintService::Mode::Printers, {"office", "lab"}, "lab",
         pw::Status::kOk, 0, PrintDestination::Printer, ""},
        {"no printer at all", LoopbackPrintService::Mode::Printers, {}, "", pw::Status::kNotFound, 0,
         PrintDestination::PdfFile, ""},
        {"printers, none the default", LoopbackPrintService::Mode::Printers, {"office"}, "",
         pw::Status::kNotFound, pw::printer::kNoDefaultCode, PrintDestination::None,
         "Printer driver failed to report default settings (406)"},
        {"every request refused", LoopbackPrintService::Mode::Refuse, {}, "", pw::Status::kFailed, 0x401,
         PrintDestination::None, "Printer driver failed to report default settings (401)"},
    };
    // Every case gets its own service, so the request count and the printers belong to that case
    // alone.
    for (const Case &c : cases) {
        LoopbackPrintService service(c.mode, c.printers, c.defaultPrinter);
        DefaultPrinter found;
        const pw::Result asked = ask(service.port(), &found);
        // Proves that the answer came over the wire from this service and not from local settings.
        EXPECT_GT(service.requests(), 0) << c.what;
        EXPECT_EQ(asked.status(), c.status) << c.what << ": " << asked.code() << " " << asked.text();
        EXPECT_EQ(asked.code(), c.code) << c.what << ": " << asked.text();
        // The count is filled in even when the query fails: the third case reports kNotFound and
        // still finds one destination.
        EXPECT_EQ(found.destinations, int(c.printers.size())) << c.what;
        EXPECT_EQ(found.name, c.defaultPrinter) << c.what;
        EXPECT_EQ(asked.ok(), asked.text().empty()) << c.what << ": " << asked.text();
        pwgui::ScriptedMessageBox messages;
        // The status alone does not decide. kNotFound with code 0 means no printers and leads to a
        // PDF file, while kNotFound with kNoDefaultCode leads to no print and a message.
        EXPECT_EQ(ChooseDestination(asked, &messages), c.destination) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown().empty()) << c.what;
        } else {
            // Must be fatal, because the next lines index the first message.
            ASSERT_EQ(messages.shown().size(), 1u) << c.what;
            EXPECT_EQ(messages.shown()[0].text, c.message) << c.what;
            EXPECT_EQ(messages.shown()[0].caption, "PRINT ERROR") << c.what;
        }
    }
}

TEST_F(PrintServiceTest, AServiceThatDoesNotRunMeansNoPrinterIsSetUp) {
    if (!cups_present()) GTEST_SKIP() << "no print service library on this system";
    DefaultPrinter found;
    const pw::Result asked = ask(closed_port(), &found);
    EXPECT_EQ(asked.status(), pw::Status::kUnavailable) << std::hex << asked.code() << " " << asked.text();
    EXPECT_NE(asked.code(), 0);  // the library's status: a service that should be there does not answer
    pwgui::ScriptedMessageBox messages;
    // Although the code is nonzero, a service that cannot be reached is treated like having no
    // printers: the print goes to a PDF file and no message appears. A service that answers with a
    // refusal gives kFailed and stops the print.
    EXPECT_EQ(ChooseDestination(asked, &messages), PrintDestination::PdfFile);
    EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
