/*
 * TMWinCGIModule.cpp - the file-based CGI environment: the web server starts the
 * program with the path of a CGI data file (a profile file); the request's
 * variables come from that file, the body from the file it names, and the response
 * goes to the output file it names.  The section "ZYR" may ask for a response
 * without headers or for the response to be shown in the viewer instead.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "tess_url/tm_form.h"
#include "pws_ids.h"
#include "tess_url/tm_profile.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tu_file.h"

namespace {

// Handles one request whose details lie in the profile file named by the first argument. Detection
// looks for its version key, creation copies the request's values into an instance, and the
// response step either shows the result or writes it to the server's output file. The caller
// record carries the output path and the two "ZYR" choices from creation to response. The self URL
// and launch information are read from the data file again, so it must still be there when they
// are asked for. The marker text stands for an absent key, so a key holding that very text counts
// as absent.
constexpr const char *kNotFound = "TMNOTFOUND";

// Null when the program was started without an argument; each user of the path has to allow for
// that.
const char *data_file(TMInitRecord *init) { return init->argc > 1 ? init->argv[1] : nullptr; }

// The value of (section, key) of the data file into *value, "TMNOTFOUND" when absent.
// A key present with nothing after "=" fails, as a failed profile read would.
int16_t TMWinCGIGetDataVar(const char *section, const char *key, const char *path, std::string *value) {
    if (!section || !key || !path || !value) return PWS_BAD_ARGS(PWS_FN_TMWinCGIGetDataVar);
    TMProfile profile;
    if (!profile.load(path)) {
        TE_REPORTF(TE_OSERROR, errno, PWS_FN_TMWinCGIGetDataVar, TE_MSG_NO_MESSAGE, "%s: %s", path,
                   std::strerror(errno));
        return -1;
    }
    if (!profile.get(section, key, value)) *value = kNotFound;
    // The marker is already in place for an absent key, so only a key that is present but blank
    // ends up here.
    if (value->empty()) {
        TE_REPORTF(TE_ERROR, 0, PWS_FN_TMWinCGIGetDataVar, TE_MSG_CALL_FAILED, "%s", "Win API call failed");
        return -1;
    }
    // Longer values are cut without a report: a query string of 1500 bytes keeps its first 1023.
    if (value->size() > 1023) value->resize(1023);
    return 0;
}

// Reads a key; absent reads as the empty text.
int16_t read_key(const char *path, const char *section, const char *key, std::string *value, bool *present) {
    // On failure *present is left untouched, so a caller must look at the result before the flag.
    if (TMWinCGIGetDataVar(section, key, path, value) != 0) return -1;
    *present = *value != kNotFound;
    if (!*present) value->clear();
    return 0;
}

int16_t TMWinCGIModuleOEDetection(TMInitRecord *init) {
    const char *path = data_file(init);
    if (!path || TUPathExists(path) != 0 || TUIsDir(path) == 0) return 0;
    TMProfile profile;
    std::string version;
    // The version's content is not examined; having the key is what separates a CGI data file from
    // any other file given as the first argument.
    return profile.load(path) && profile.get("CGI", "CGI Version", &version) && version != kNotFound ? 95 : 0;
}

int16_t TMWinCGICreateInstance(TMInitRecord *init, TMInstanceRecord **out) {
    if (!init || !out || !data_file(init)) return PWS_BAD_ARGS(PWS_FN_TMWinCGICreateInstance);
    *out = nullptr;
    TMInstanceRecord *instance = nullptr;
    if (tm_new_launch_instance(init, &instance, PWS_FN_TMWinCGICreateInstance) != 0) return -1;
    const char *path = data_file(init);
    int16_t status = 0;
    try {
        std::string value;
        bool present = false;
        // The first failure sticks in status: later calls then read nothing and return false, so
        // the remaining assignments are skipped and control falls through to the cleanup. The text
        // is shared through value, which must be used before the next call overwrites it.
        auto key = [&](const char *section, const char *name) {
            if (status == 0 && read_key(path, section, name, &value, &present) != 0)
                status = PWS_PASSED_UP(PWS_FN_TMWinCGICreateInstance, -1);
            return status == 0 && present;
        };
        if (key("CGI", "Remote Address")) instance->remoteAddress = value;
        if (key("System", "Content File")) instance->inputPath = value;  // the server owns the file
        if (key("CGI", "Content Type")) {
            // The instance may already hold a type from its creation, so that one is released
            // before the pointer is replaced.
            cp_free(instance->inputType);
            instance->inputType = cp_strdup(value.c_str());
            if (!instance->inputType) status = PWS_NO_MEMORY(PWS_FN_TMWinCGICreateInstance);
        }
        if (key("CGI", "Logical Path")) {
            instance->hasSelector = true;
            instance->selector = value;
        }
        // This must follow the logical path, which assigns the selector while this appends to it.
        // "/form" and "a=1" give "/form?a=1"; without a logical path the selector is "?a=1".
        if (key("CGI", "Query String")) {
            instance->hasSelector = true;
            instance->selector += "?" + value;
        }
        TMCGICallerRecord *caller = new TMCGICallerRecord;
        // Attached at once, so if a later step fails the instance passed to TMFreeInstanceRecord
        // already holds the record.
        instance->callerRecord = caller;
        if (key("System", "Output File")) caller->outputPath = value;
        if (key("ZYR", "Drop Headers") && cp_stricmp(value.c_str(), "yes") == 0) caller->headers = 0;
        // The flag runs opposite to its name: 0 turns the viewer on, and the response step tests
        // for exactly that.
        if (key("ZYR", "Launch Viewer") && cp_stricmp(value.c_str(), "yes") == 0) caller->viewer = 0;
        // Pools are opened last, and only when every key was read without failure.
        if (status == 0) status = tm_open_pools(instance, "tmp", PWS_FN_TMWinCGICreateInstance);
    } catch (...) {
        status = PWS_NO_MEMORY(PWS_FN_TMWinCGICreateInstance);
    }
    if (status != 0) {
        TMFreeInstanceRecord(init, &instance);
        return -1;
    }
    *out = instance;
    return 0;
}

int16_t TMWinCGIModuleSendResponse(TMInitRecord *init, TMInstanceRecord *instance) {
    TMCGICallerRecord *caller = static_cast<TMCGICallerRecord *>(instance->callerRecord);
    if (!caller) return PWS_BAD_ARGS(PWS_FN_TMWinCGIModuleSendResponse);
    bool failed = false;
    int64_t length = 0;
    // The length is measured only after the output is finished, because the header block below
    // needs the final size of the body.
    if (tm_finish_output(instance, &failed, PWS_FN_TMWinCGIModuleSendResponse) != 0 ||
        tm_file_length(instance->outputPath, &length, PWS_FN_TMWinCGIModuleSendResponse) != 0)
        return -1;
    // The viewer choice wins over the output file: nothing is written for the server, and shutdown
    // starts even if the viewer could not be opened.
    if (caller->viewer == 0) {
        // Shown or not, the response stays: with the viewer, or where the user was told.
        tm_show_result(instance->outputPath);
        instance->outputPath.clear();
        return TMStartModuleShutdown(init);
    }
    // The server's output file, written from its start; never through a link.
    int fd = ::open(caller->outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A symbolic link as the last part of the path fails here because of O_NOFOLLOW, and so does
    // an empty path. The mode 0600 applies only when the file is newly created.
    if (fd < 0) {
        TE_REPORTF(TE_OSERROR, errno, PWS_FN_TMWinCGIModuleSendResponse, TE_MSG_NO_MESSAGE, "%s: %s",
                   caller->outputPath.c_str(), std::strerror(errno));
        return -1;
    }
    int16_t status = 0;
    // Headers are left out either on request or for the raw data type; the output file then starts
    // with the first byte of the result itself.
    if (caller->headers != 0 && cp_strcmp(instance->outputType, "application/zyr_rawdata") != 0) {
        std::string headers = tm_header_block(instance->outputType, length);
        status = tm_write_all(fd, headers.data(), headers.size(), PWS_FN_TMWinCGIModuleSendResponse);
    }
    if (status == 0) status = tm_copy_file_to(instance->outputPath, fd, PWS_FN_TMWinCGIModuleSendResponse);
    // Some file systems report a failed write only at close, so its result counts too, but it does
    // not replace an earlier error.
    if (::close(fd) != 0 && status == 0) status = PWS_FAIL(PWS_FN_TMWinCGIModuleSendResponse, TE_MSG_CALL_FAILED);
    // Shutdown begins only once the whole response has been written and closed; a failure goes
    // back to the caller instead.
    if (status != 0) return status;
    return TMStartModuleShutdown(init);
}

int16_t TMWinCGIModuleURLToSelf(TMInstanceRecord *instance, char **url) {
    if (!instance || !url || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMWinCGIModuleURLToSelf);
    *url = nullptr;
    const char *path = data_file(instance->init);
    std::string parts[3];
    const char *names[3] = {"Server Name", "Server Port", "Executable Path"};
    for (int i = 0; i < 3; ++i) {
        // A null path needs no test of its own, since the lookup refuses it as a bad argument.
        if (TMWinCGIGetDataVar("CGI", names[i], path, &parts[i]) != 0) {
            TE_REPORTF(TE_ERROR, 0, PWS_FN_TMWinCGIModuleURLToSelf, TE_MSG_CALL_FAILED, "%s",
                       "could not get variable from CGI Data file");
            return -1;
        }
        // Absence is not a failure to the lookup, so it is caught here; otherwise the marker text
        // would become part of the URL.
        if (parts[i] == kNotFound) {
            TE_REPORTF(TE_ERROR, 0, PWS_FN_TMWinCGIModuleURLToSelf, PWS_MSG_CGI_DATA_KEY_MISSING, "%s", names[i]);
            return -1;
        }
    }
    *url = cp_strdup(("http://" + parts[0] + ":" + parts[1] + "/" + parts[2]).c_str());
    return *url ? 0 : PWS_NO_MEMORY(PWS_FN_TMWinCGIModuleURLToSelf);
}

int16_t TMWinCGIModuleLaunchInfo(TMInstanceRecord *instance) {
    if (!instance || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMWinCGIModuleLaunchInfo);
    const uint32_t id = PWS_FN_TMWinCGIModuleLaunchInfo;
    TMProfile profile;
    const char *path = data_file(instance->init);
    if (!path || !profile.load(path)) return PWS_FAIL(id, TE_MSG_CALL_FAILED);
    try {
        // Reads the profile loaded above rather than going through TMWinCGIGetDataVar, so a blank
        // value is no failure, an absent key takes the fallback, and up to 31999 bytes are kept
        // instead of 1023.
        auto value_of = [&](const char *section, const char *key, const char *fallback) {
            std::string v;
            return profile.get(section, key, &v) && v != kNotFound ? v.substr(0, 31999) : std::string(fallback);
        };
        // A section's keys as pairs of the key and its value.
        auto pairs = [&](const char *section, TMLaunchValues::Pairs *list) {
            // Only the value is shortened; the key is passed on whole.
            for (const auto &entry : profile.keys(section))
                list->emplace_back(entry.first, entry.second.substr(0, 31999));
        };
        TMLaunchValues values;
        // These two come from the instance, as creation stored them, and not from a new look at
        // the data file.
        values.remoteAddress = instance->remoteAddress;
        values.contentType = instance->inputType ? instance->inputType : "";
        // The index ties each value to its row in tm_launch_rows, so request[i] must keep meaning
        // the key named in row i.
        for (size_t i = 0; i < kTMLaunchRows; ++i) values.request[i] = value_of("CGI", tm_launch_rows[i].dataKey, "");
        pairs("Accept", &values.accept);
        values.gmtOffset = value_of("System", "GMT Offset", "");
        values.debugMode = value_of("System", "Debug Mode", "No");
        pairs("Extra Headers", &values.extraHeaders);
        return tm_make_launch_info(instance, values, id);
    } catch (...) {
        return PWS_NO_MEMORY(id);
    }
}

void TMWinCGIModuleHandleError(TMInitRecord *init) { TMCGIModuleHandleError(init); }

}  // namespace

// Filled by position like any aggregate, so the order must match the record's fields; a null entry
// means this environment supplies no callback for that slot.
const TMEnvironmentRecord TMWinCGIEnvironment = {
    TMCGIModuleInit,           nullptr, TMEnvironmentNoOp,       TMWinCGIModuleHandleError,
    TMWinCGICreateInstance,    nullptr, TMWinCGIModuleFreeInstanceRecord, TMWinCGIModuleSendResponse,
    nullptr,                   nullptr, nullptr,                 TMWinCGIModuleURLToSelf,
    TMWinCGIModuleOEDetection, TMWinCGIModuleLaunchInfo, nullptr,
};
