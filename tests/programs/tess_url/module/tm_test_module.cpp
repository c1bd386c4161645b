/*
 * tm_test_module.cpp - the small request-serving module the framework's tests run
 * tess_url with.  The request selector (without a leading '?') or, without one, the
 * input MIME type's "action" parameter picks what it does:
 *   echo (default)  the input back, under the input's MIME type
 *   fail            reports an error on the instance and fails
 *   raw             "raw answer\n" as application/zyr_rawdata
 *   translate       the registered translator's form, written by the form library
 *   launch          the environment's launch-information form, written the same way
 *   self            the environment's URL to this program
 *   caller          "caller <pid>\n": the process id of the program that asked
 *   later           stays pending; a worker thread triggers it after 100 ms and
 *                   the trigger entry point writes "triggered on the loop thread"
 *   never           stays pending and is never triggered
 *   view            the input file is shown in the viewer (a display request to
 *                   "tessform", which starts it on the file); "viewer started\n"
 * TMInit sets the version "1.0-test" (and reports the warning TM_TEST_START_WARNING
 * names, when set); a test in the same process may replace TMInit's work by setting
 * tm_test_module_init.
 */
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "cp_mem.h"
#include "tess_url/tm_framework.h"
#include "pws_stubs.h"
#include "tess_err.h"

int16_t (*tm_test_module_init)(TMInitRecord *init) = nullptr;

namespace {

pthread_t g_loopThread;

int16_t set_output_type(char **slot, const char *type) {
    cp_free(*slot);
    *slot = cp_strdup(type);
    return *slot ? 0 : -1;
}

int16_t write_text(PWSObject *output, const std::string &text) {
    return DPWrite(text.data(), 1, int32_t(text.size()), output) == int32_t(text.size()) ? 0 : -1;
}

int16_t triggered(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *output, char **outputType) {
    bool onLoop = pthread_equal(pthread_self(), g_loopThread) != 0;
    TMSetInstanceComplete(instance, 0);
    set_output_type(outputType, "text/plain");
    return write_text(output, onLoop ? "triggered on the loop thread\n" : "triggered elsewhere\n");
}

std::string action_of(TMInstanceRecord *instance, const char *inputType) {
    char *selector = nullptr;
    TMGetRequestSelector(instance, &selector);
    std::string action = selector ? selector : "";
    cp_free(selector);
    if (action.find('?') != std::string::npos) action.erase(0, action.find('?') + 1);
    if (action.empty() && inputType) {
        std::string type(inputType);
        size_t at = type.find("action=");
        if (at != std::string::npos) action = type.substr(at + 7);
    }
    return action.empty() ? "echo" : action;
}

int16_t serve(TMInstanceRecord *instance, PWSObject *input, const char *inputType, PWSObject *output,
              char **outputType) {
    std::string action = action_of(instance, inputType);
    if (action == "fail") {
        TERegisterErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, TE_ERROR, 0, 1001, TE_MSG_NO_MESSAGE,
                          "%s", "the test module refuses this request");
        return -1;
    }
    if (action == "raw") {
        set_output_type(outputType, "application/zyr_rawdata");
        return write_text(output, "raw answer\n");
    }
    if (action == "translate" || action == "launch") {
        PWSObject *form = nullptr;
        if (action == "translate") {
            TMTranslator translator = TMFindTranslator(TMGetInitRecord(instance), inputType);
            if (!translator || translator(TMGetInitRecord(instance), input, inputType, &form) != 0) return -1;
        } else {
            TMEnvironmentRecord ops;
            if (TMRetrieveModule(TMGetInitRecord(instance), instance->environment, &ops) != 0 || !ops.launchInfo ||
                ops.launchInfo(instance) != 0)
                return -1;
            form = instance->launchInfo;  // the instance keeps it
        }
        int16_t status = UFLWriteFormPool(form, output, nullptr, 0);
        if (action == "translate") UFLDestroy(form);
        set_output_type(outputType, "application/zyr_form");
        return status;
    }
    if (action == "self") {
        TMEnvironmentRecord ops;
        char *url = nullptr;
        if (TMRetrieveModule(TMGetInitRecord(instance), instance->environment, &ops) != 0 || !ops.urlToSelf ||
            ops.urlToSelf(instance, &url) != 0)
            return -1;
        set_output_type(outputType, "text/plain");
        int16_t status = write_text(output, std::string(url) + "\n");
        cp_free(url);
        return status;
    }
    if (action == "caller") {
        uint32_t pid = 0;
        if (TMGetCallerProcessId(instance, &pid) != 0) return -1;
        set_output_type(outputType, "text/plain");
        return write_text(output, "caller " + std::to_string(pid) + "\n");
    }
    if (action == "view") {
        char *path = nullptr;
        TMGetInputFilePath(instance, &path);
        const int16_t status = TMSendRequest(TMGetInitRecord(instance), "application:tessform", 0,
                                             "application/zyr_form", path ? path : "", 0, -1, 0);
        cp_free(path);
        if (status != 0) return -1;
        set_output_type(outputType, "text/plain");
        return write_text(output, "viewer started\n");
    }
    if (action == "later" || action == "never") {
        TMSetInstanceComplete(instance, -1);
        if (action == "later") {
            TMSetTriggerEntryPoint(instance, triggered);
            std::thread([instance] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                TMTriggerInstance(instance);
            }).detach();
        }
        return 0;
    }
    // echo
    set_output_type(outputType, inputType ? inputType : "application/zyr_form");
    char buffer[4096];
    for (int32_t n; input && (n = DPRead(buffer, 1, sizeof buffer, input)) > 0;)
        if (DPWrite(buffer, 1, n, output) != n) return -1;
    return 0;
}

}  // namespace

const char *TMModuleVersion() { return "1.0-test"; }

int16_t TMInit(TMInitRecord *init) {
    g_loopThread = pthread_self();
    if (tm_test_module_init) return tm_test_module_init(init);
    if (TMSetProgramName(init, nullptr, TMModuleVersion()) != 0) return -1;
    if (const char *warning = std::getenv("TM_TEST_START_WARNING"))
        TERegisterErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, TE_WARNING, 0, 1001, TE_MSG_NO_MESSAGE, "%s",
                          warning);
    return TMSetBasicEntryPoint(init, serve);
}
