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

using pwprint::DefaultPrinter;
using tessform::ChooseDestination;
using tessform::PrintDestination;

using pwstest::LoopbackPrintService;
using pwstest::closed_port;

class PrintServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's own printer choices must not speak: a home of the test's own.
        home_ = std::make_unique<pwstest::TempDir>("pws_printers_");
        for (const char *name : {"HOME", "CUPS_SERVER", "LPDEST", "PRINTER"}) {
            const char *value = getenv(name);
            saved_.emplace_back(name, value ? std::string(value) : std::string("\x01"));
        }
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
    static DefaultPrinter ask(int port) {
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
        return pwprint::QueryDefaultPrinter();
    }
    static bool cups_present() { return pwprint::QueryDefaultPrinter().status != DefaultPrinter::Status::NoService; }

    std::unique_ptr<pwstest::TempDir> home_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PrintServiceTest, TheServicesAnswersDecideWhereAPrintGoes) {
    if (!cups_present()) GTEST_SKIP() << "no print service library on this system";
    struct Case {
        const char *what;
        LoopbackPrintService::Mode mode;
        std::vector<std::string> printers;
        std::string defaultPrinter;
        DefaultPrinter::Status status;
        PrintDestination destination;
        std::string message;  // shown with "PRINT ERROR"; empty: none
    } cases[] = {
        {"a default among two", LoopbackPrintService::Mode::Printers, {"office", "lab"}, "lab",
         DefaultPrinter::Status::Found, PrintDestination::Printer, ""},
        {"no printer at all", LoopbackPrintService::Mode::Printers, {}, "", DefaultPrinter::Status::NoneSetUp,
         PrintDestination::PdfFile, ""},
        {"printers, none the default", LoopbackPrintService::Mode::Printers, {"office"}, "",
         DefaultPrinter::Status::NoDefault, PrintDestination::None,
         "Printer driver failed to report default settings (406)"},
        {"every request refused", LoopbackPrintService::Mode::Refuse, {}, "", DefaultPrinter::Status::Failed,
         PrintDestination::None, "Printer driver failed to report default settings (401)"},
    };
    for (const Case &c : cases) {
        LoopbackPrintService service(c.mode, c.printers, c.defaultPrinter);
        const DefaultPrinter found = ask(service.port());
        EXPECT_GT(service.requests(), 0) << c.what;
        EXPECT_EQ(found.status, c.status) << c.what << ": " << found.code << " " << found.text;
        if (c.status == DefaultPrinter::Status::Found) {
            EXPECT_EQ(found.name, c.defaultPrinter) << c.what;
            EXPECT_EQ(found.destinations, 2) << c.what;
        }
        pwgui::ScriptedMessageBox messages;
        EXPECT_EQ(ChooseDestination(found, &messages), c.destination) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown().empty()) << c.what;
        } else {
            ASSERT_EQ(messages.shown().size(), 1u) << c.what;
            EXPECT_EQ(messages.shown()[0].text, c.message) << c.what;
            EXPECT_EQ(messages.shown()[0].caption, "PRINT ERROR") << c.what;
        }
    }
}

TEST_F(PrintServiceTest, AServiceThatDoesNotRunMeansNoPrinterIsSetUp) {
    if (!cups_present()) GTEST_SKIP() << "no print service library on this system";
    const DefaultPrinter found = ask(closed_port());
    EXPECT_EQ(found.status, DefaultPrinter::Status::NotRunning) << std::hex << found.code << " " << found.text;
    pwgui::ScriptedMessageBox messages;
    EXPECT_EQ(ChooseDestination(found, &messages), PrintDestination::PdfFile);
    EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
