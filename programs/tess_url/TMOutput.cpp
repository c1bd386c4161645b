/*
 * TMOutput.cpp - what the environments share about an instance's files: the
 * temporary output file and the two pools, the error output that replaces a failed
 * request's result, the response header block, and writing a file out whole.
 *
 * A failed request is answered with the error form of the instance's error system
 * (ERROR_OUTPUT_TYPE), which a viewer opens like any form; only where the form
 * library cannot build or write it does the history go out as text.  The reply's
 * error flag tells the caller either way.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tess_errform.h"
#include "tu_misc.h"

namespace {

int16_t set_text(char **slot, const char *text, uint32_t id) {
    char *copy = cp_strdup(text);
    if (!copy) return PWS_NO_MEMORY(id);
    cp_free(*slot);
    *slot = copy;
    return 0;
}

}  // namespace

int16_t tm_new_temp_path(const char *suffix, std::string *path, uint32_t id) {
    char *name = TUCreateTempFileWithSuffix(theGlobalSystem, suffix);
    if (!name) return PWS_PASSED_UP(id, -1);
    *path = name;
    cp_free(name);
    return 0;
}

int16_t tm_new_launch_instance(TMInitRecord *init, TMInstanceRecord **instance, uint32_t id) {
    // The launch instance belongs to the environment that was detected.
    int16_t index = -1;
    if (TMDetermineOperatingEnvironment(init, &index) != 0) return PWS_FAIL(id, TE_MSG_CALL_FAILED);
    return TMCreateInstanceRecord(init, instance, index) == 0 ? 0 : PWS_PASSED_UP(id, -1);
}

int16_t tm_open_pools(TMInstanceRecord *instance, const char *suffix, uint32_t id) {
    if (instance->outputPath.empty() && tm_new_temp_path(suffix, &instance->outputPath, id) != 0) return -1;
    if (!instance->inputPath.empty()) {
        instance->inputPool = DPOpenFile(instance->inputPath.c_str(), "rb");
        if (!instance->inputPool) {
            const int code = errno ? errno : ENOENT;
            return PWS_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", instance->inputPath.c_str(),
                               std::strerror(code));
        }
    }
    instance->outputPool = DPOpenFile(instance->outputPath.c_str(), "wb");
    if (!instance->outputPool) {
        const int code = errno ? errno : EIO;
        return PWS_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", instance->outputPath.c_str(),
                           std::strerror(code));
    }
    instance->pending = 0;
    return 0;
}

namespace {

// The error system's form written to path (the form library's own guarded, atomic save).
bool write_error_form(int32_t errorSystem, const std::string &path) {
    PWSObject *form = nullptr;
    const int16_t built = errorSystem == 0 ? FEGetErrorForm(theGlobalSystem, &form)
                                           : FEGetErrorFormBySystem(theGlobalSystem, errorSystem, &form);
    if (built != 0 || !form) return false;
    const bool written = UFLWriteForm(form, path.c_str(), nullptr, 0) == 0;
    UFLDestroy(form);
    return written;
}

}  // namespace

int16_t tm_write_error_file(int32_t errorSystem, const std::string &path, uint32_t id, const char **type) {
    // The history is taken first: a failure while building or writing the form adds
    // records of its own, which are not the request's.
    // Without the form the history's messages go as text, to the same readers (a web
    // client among them): without the source places.
    char *history = errorSystem == 0 ? TEGetErrorStack(theGlobalSystem) : TEGetErrorStackBySystem(errorSystem);
    std::string text = history ? TEDropSourcePlaces(history) : "";
    cp_free(history);
    if (write_error_form(errorSystem, path)) {
        if (type) *type = ERROR_OUTPUT_TYPE;
        return 0;
    }
    if (type) *type = ERROR_TEXT_TYPE;
    // A file of the user only: the name is never followed through a link, and what is
    // already there is emptied only once it proved a regular file of the user.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE,
                                   "%s: %s", path.c_str(), std::strerror(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        ::close(fd);
        return PWS_REPORTF(TE_OSERROR, EPERM, id, TE_MSG_NO_MESSAGE, "%s: %s", path.c_str(), std::strerror(EPERM));
    }
    if (::ftruncate(fd, 0) != 0) {
        const int code = errno;
        ::close(fd);
        return PWS_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", path.c_str(), std::strerror(code));
    }
    int16_t status = tm_write_all(fd, text.data(), text.size(), id);
    if (::close(fd) != 0 && status == 0) status = PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE,
                                                              "%s: %s", path.c_str(), std::strerror(errno));
    return status;
}

int16_t tm_finish_output(TMInstanceRecord *instance, bool *failed, uint32_t id) {
    if (instance->outputPool) DPClose(&instance->outputPool);
    *failed = TEIsErrorBySystem(instance->errorSystem) == 0;
    if (!*failed) return 0;
    if (instance->outputPath.empty() && tm_new_temp_path("frm", &instance->outputPath, id) != 0) return -1;
    const char *type = ERROR_TEXT_TYPE;
    if (tm_write_error_file(instance->errorSystem, instance->outputPath, id, &type) != 0) return -1;
    return set_text(&instance->outputType, type, id);
}

int16_t tm_write_all(int fd, const void *data, size_t size, uint32_t id) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return PWS_REPORTF(TE_OSERROR, n < 0 ? errno : EIO, id, TE_MSG_NO_MESSAGE,
                                       "write: %s", std::strerror(n < 0 ? errno : EIO));
        p += n;
        size -= size_t(n);
    }
    return 0;
}

int16_t tm_copy_file_to(const std::string &path, int fd, uint32_t id) {
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE,
                                   "%s: %s", path.c_str(), std::strerror(errno));
    char buffer[32000];
    int16_t status = 0;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) status = PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE,
                                        "%s: %s", path.c_str(), std::strerror(errno));
        if (n <= 0) break;
        if ((status = tm_write_all(fd, buffer, size_t(n), id)) != 0) break;
    }
    ::close(in);
    return status;
}

int16_t tm_file_length(const std::string &path, int64_t *length, uint32_t id) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE,
                                                             "%s: %s", path.c_str(), std::strerror(errno));
    *length = int64_t(info.st_size);
    return 0;
}

std::string tm_header_block(const char *type, int64_t length) {
    std::string headers;
    if (type && *type) headers += std::string("Content-type: ") + type + "\r\n";
    headers += "Content-length: " + std::to_string(length) + "\r\n";
    // The start of the current day: the answer is stale at once.
    char expires[128] = "";
    time_t now = ::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) strftime(expires, sizeof expires, "%A, %d-%b-%y 00:00:00 %Z", &local);
    headers += std::string("Expires: ") + expires + "\r\n\r\n";
    return headers;
}
