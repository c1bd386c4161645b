/*
 * TMCGIModule.cpp - the CGI environment: one process serves one HTTP request
 * whose variables and body become the launch instance, and whose response (the
 * header block and the output file) goes to standard output.  Also the translator
 * of URL-encoded HTML form data into a form, which the other CGI-like
 * environments register too.
 *
 * A body is read exactly to CONTENT_LENGTH and never beyond the configured limit;
 * errors of the environment go to standard error, never to a window.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pws_ids.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_stream.h"
#include "tu_utf8.h"

namespace {

constexpr uint64_t kDefaultBodyLimit = 64ull * 1024 * 1024;
constexpr size_t kPiece = 32000;
const char *const kTranslatedTypes[] = {"x-www-form-urlencoded", "x-www-form-encoded",
                                        "application/x-www-form-urlencoded", "application/x-www-form-encoded"};

std::string env_text(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The MIME type of CONTENT_TYPE: trimmed, cut at the first comma outside double quotes
// (a quote after a backslash neither opens nor closes).
std::string content_type(const std::string &raw) {
    size_t begin = raw.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = raw.find_last_not_of(" \t\r\n");
    std::string text = raw.substr(begin, end - begin + 1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
        if (text[i] == ',' && !quoted) return text.substr(0, i);
    }
    return text;
}

// Copies exactly length bytes of standard input into path.
int16_t read_body(const std::string &path, uint64_t length, uint32_t id) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) {
        const int code = errno;
        TE_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", path.c_str(), std::strerror(code));
        return -1;
    }
    char buffer[kPiece];
    int16_t status = 0;
    while (length > 0 && status == 0) {
        size_t want = length < kPiece ? size_t(length) : kPiece;
        ssize_t n = ::read(STDIN_FILENO, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            TE_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", "standard input", std::strerror(code));
            status = -1;
        } else if (n == 0) {
            TE_REPORTF(TE_ERROR, 0, id, TE_MSG_NO_MESSAGE, "%s",
                       "The request body ended before CONTENT_LENGTH bytes arrived");
            status = -1;
        } else if (std::fwrite(buffer, 1, size_t(n), out) != size_t(n)) {
            const int code = errno ? errno : EIO;
            TE_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", path.c_str(), std::strerror(code));
            status = -1;
        } else {
            length -= uint64_t(n);
        }
    }
    if (std::fclose(out) != 0 && status == 0) {
        const int code = errno;
        TE_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", path.c_str(), std::strerror(code));
        status = -1;
    }
    return status;
}

int16_t set_type(TMInstanceRecord *instance, const std::string &type, uint32_t id) {
    cp_free(instance->inputType);
    instance->inputType = cp_strdup(type.c_str());
    return instance->inputType ? 0 : PWS_NO_MEMORY(id);
}

int16_t make_instance(TMInitRecord *init, TMInstanceRecord **out) {
    TMInstanceRecord *instance = nullptr;
    if (tm_new_launch_instance(init, &instance, PWS_FN_TMCGICreateInstance) != 0) return -1;
    int16_t status = 0;
    try {
        instance->remoteAddress = env_text("REMOTE_ADDR");
        std::string type = content_type(env_text("CONTENT_TYPE"));
        if (!type.empty()) status = set_type(instance, type, PWS_FN_TMCGICreateInstance);
        std::string query = env_text("QUERY_STRING");
        if (!query.empty()) {
            instance->hasSelector = true;
            instance->selector = "?" + query;
        }
        std::string lengthText = env_text("CONTENT_LENGTH");
        char *end = nullptr;
        errno = 0;
        unsigned long long length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), &end, 10);
        if (status == 0 && !lengthText.empty() &&
            (errno != 0 || *end != '\0' || lengthText[0] == '-')) {
            TE_REPORTF(TE_ERROR, 0, PWS_FN_TMCGICreateInstance, TE_MSG_NO_MESSAGE, "CONTENT_LENGTH is not a number: %s",
                       lengthText.c_str());
            status = -1;
        } else if (status == 0 && length > tm_cgi_body_limit()) {
            TE_REPORTF(TE_ERROR, 0, PWS_FN_TMCGICreateInstance, TE_MSG_NO_MESSAGE,
                       "The request body of %llu bytes is larger than the limit of %llu bytes", length,
                       (unsigned long long)tm_cgi_body_limit());
            status = -1;
        } else if (status == 0 && length > 0) {
            status = tm_new_temp_path("tmp", &instance->inputPath, PWS_FN_TMCGICreateInstance);
            if (status == 0) {
                instance->deleteInput = -1;
                status = read_body(instance->inputPath, length, PWS_FN_TMCGICreateInstance);
            }
        }
        if (status == 0) {
            instance->callerRecord = new TMCGICallerRecord;
            status = tm_open_pools(instance, "tmp", PWS_FN_TMCGICreateInstance);
        }
    } catch (...) {
        status = PWS_NO_MEMORY(PWS_FN_TMCGICreateInstance);
    }
    if (status != 0) {
        TMFreeInstanceRecord(init, &instance);
        return -1;
    }
    *out = instance;
    return 0;
}

int16_t TMCGICreateInstance(TMInitRecord *init, TMInstanceRecord **instance) {
    if (!init || !instance) return PWS_BAD_ARGS(PWS_FN_TMCGICreateInstance);
    *instance = nullptr;
    return make_instance(init, instance);
}

int16_t TMCGIModuleSendResponse(TMInitRecord *init, TMInstanceRecord *instance) {
    const TMCGICallerRecord *caller = static_cast<TMCGICallerRecord *>(instance->callerRecord);
    bool failed = false;
    int64_t length = 0;
    if (tm_finish_output(instance, &failed, PWS_FN_TMCGIModuleSendResponse) != 0 ||
        tm_file_length(instance->outputPath, &length, PWS_FN_TMCGIModuleSendResponse) != 0)
        return -1;
    bool raw = cp_strcmp(instance->outputType, "application/zyr_rawdata") == 0;
    if (!raw && (!caller || caller->headers != 0)) {
        std::string headers = tm_header_block(instance->outputType, length);
        if (tm_write_all(STDOUT_FILENO, headers.data(), headers.size(), PWS_FN_TMCGIModuleSendResponse) != 0)
            return -1;
    }
    if (tm_copy_file_to(instance->outputPath, STDOUT_FILENO, PWS_FN_TMCGIModuleSendResponse) != 0) return -1;
    return TMStartModuleShutdown(init);
}

int16_t TMCGIModuleURLToSelf(TMInstanceRecord *instance, char **url) {
    if (!instance || !url) return PWS_BAD_ARGS(PWS_FN_TMCGIModuleURLToSelf);
    *url = nullptr;
    std::string script = env_text("SCRIPT_NAME"), server = env_text("SERVER_NAME"), port = env_text("SERVER_PORT");
    const char *missing = script.empty()   ? "could not find script name"
                          : server.empty() ? "could not find server name"
                          : port.empty()   ? "could not find server port"
                                           : nullptr;
    if (missing) {
        TE_REPORTF(TE_ERROR, 0, PWS_FN_TMCGIModuleURLToSelf, TE_MSG_NO_MESSAGE, "%s", missing);
        return -1;
    }
    // Only the exact "on" counts.
    std::string text = std::string("http") + (env_text("HTTPS") == "on" ? "s" : "") + "://" + server + ":" + port +
                       "/" + script;
    *url = cp_strdup(text.c_str());
    return *url ? 0 : PWS_NO_MEMORY(PWS_FN_TMCGIModuleURLToSelf);
}

int16_t TMCGIModuleOEDetection(TMInitRecord *) {
    const char *gateway = std::getenv("GATEWAY_INTERFACE");
    return gateway && std::strncmp(gateway, "CGI/", 4) == 0 ? 95 : 0;
}

int16_t TMCGIModuleLaunchInfo(TMInstanceRecord *instance) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TMCGIModuleLaunchInfo);
    try {
        TMLaunchValues values;
        values.remoteAddress = instance->remoteAddress;
        values.contentType = instance->inputType ? instance->inputType : "";
        for (size_t i = 0; i < kTMLaunchRows; ++i)
            if (tm_launch_rows[i].variable) values.request[i] = env_text(tm_launch_rows[i].variable);
        // Each piece of HTTP_ACCEPT between commas (untrimmed; an empty last piece left
        // out) is accepted: the pair holds the piece and "yes".
        std::string accept = env_text("HTTP_ACCEPT");
        for (size_t start = 0; start < accept.size();) {
            size_t comma = accept.find(',', start);
            values.accept.emplace_back(
                accept.substr(start, comma == std::string::npos ? std::string::npos : comma - start), "yes");
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return tm_make_launch_info(instance, values, PWS_FN_TMCGIModuleLaunchInfo);
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_TMCGIModuleLaunchInfo);
    }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// '+' is a blank and %XX a byte; a '%' without two characters after it fails.  A '%'
// followed by two characters that are not both hexadecimal digits stays as it came.  A
// zero byte (raw or %00) is dropped: a form's text would end there, losing the rest.
bool decode(const std::string &in, std::string *out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '+') {
            *out += ' ';
        } else if (in[i] == '\0') {
            continue;
        } else if (in[i] == '%') {
            if (in.size() - i < 3) return false;
            if (is_hex(in[i + 1]) && is_hex(in[i + 2])) {
                if (const char byte = char(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]))) *out += byte;
                i += 2;
            } else {
                *out += '%';
            }
        } else {
            *out += in[i];
        }
    }
    return true;
}

// A browser sends the bytes of its page's character set: valid UTF-8 stays as it came,
// and every other byte is taken as the Latin-1 character of its value, as the form
// library's reader takes such bytes.  Inside, every text is UTF-8: a raw byte would be
// read back from the written form as another character.
void to_utf8(std::string *text) {
    if (std::all_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    std::string out;
    for (size_t i = 0; i < text->size();) {
        const size_t length = TUUTF8SequenceLength(text->data() + i, text->size() - i);
        if (length) {
            out.append(*text, i, length);
            i += length;
        } else {
            const auto byte = static_cast<unsigned char>((*text)[i++]);
            out += char(0xC0 | (byte >> 6));
            out += char(0x80 | (byte & 0x3F));
        }
    }
    text->swap(out);
}

// A name a form can hold as an option's: a letter, then letters, digits, '_' and '$',
// and not the map's own name.  Any other name (empty, or starting with a digit, '_' or
// '$') goes into the map with the rest, so that the form can always be written; so do
// the names whose options the form library itself keeps (the links between items, and
// version, which sets the version of the whole form wherever it stands).
bool plain_name(const std::string &name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || !letter(name[0])) return false;
    for (const char *kept : {"html_data_map", "version", "itemnext", "itemprevious"})
        if (name == kept) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '$' && c != '_') return false;
    return true;
}

}  // namespace

const TMLaunchRow tm_launch_rows[kTMLaunchRows] = {
    {"request_protocol", "SERVER_PROTOCOL", "Request Protocol"},
    {"request_method", "REQUEST_METHOD", "Request Method"},
    {"executable_path", "SCRIPT_NAME", "Executable Path"},
    {"document_root", nullptr, "Document Root"},
    {"logical_path", "PATH_INFO", "Logical Path"},
    {"physical_path", "PATH_TRANSLATED", "Physical Path"},
    {"query_string", "QUERY_STRING", "Query String"},
    {"request_range", nullptr, "Request Range"},
    {"referer", nullptr, "Referer"},
    {"from", nullptr, "From"},
    {"user_agent", "HTTP_USER_AGENT", "User Agent"},
    {"content_length", "CONTENT_LENGTH", "Content Length"},
    {"server_software", "SERVER_SOFTWARE", "Server Software"},
    {"server_name", "SERVER_NAME", "Server Name"},
    {"server_port", "SERVER_PORT", "Server Port"},
    {"server_admin", nullptr, "Server Admin"},
    {"cgi_version", "GATEWAY_INTERFACE", "CGI Version"},
    {"remote_host", "REMOTE_HOST", "Remote host"},
    {"authentication_method", "AUTH_TYPE", "Authentication Method"},
    {"authentication_realm", nullptr, "Authentication Realm"},
    {"authenticated_username", "REMOTE_USER", "Authenticated Username"},
    {"authenticated_password", nullptr, "Authenticated Password"},
};

int16_t tm_make_launch_info(TMInstanceRecord *instance, const TMLaunchValues &values, uint32_t id) {
    PWSObject *item = nullptr;
    PWSObject *form = tm_new_form("3.3.0", "PAGE1", "launch_info", "launch_info", &item, id);
    if (!form) return -1;
    int16_t status = 0;
    try {
        TMItemBuilder info(item);
        // The server's texts are bytes too: UTF-8 inside, as a field's.
        auto add = [&](const char *name, std::string value) {
            to_utf8(&value);
            if (status == 0 && !info.add_option(name, value.c_str(), id)) status = -1;
        };
        // A list of pairs is an array whose elements each hold the two texts.
        auto pairs = [&](const char *name, const TMLaunchValues::Pairs &list) {
            PWSObject *array = nullptr;
            for (const auto &entry : list) {
                if (status != 0) return;
                if (!array && !(array = info.add_option(name, nullptr, id))) {
                    status = -1;
                    return;
                }
                std::string first = entry.first, second = entry.second;
                to_utf8(&first);
                to_utf8(&second);
                PWSObject *pair = info.add_element(array, nullptr, id);
                if (!pair || !info.add_element(pair, first.c_str(), id) || !info.add_element(pair, second.c_str(), id))
                    status = -1;
            }
        };
        add("remote_address", values.remoteAddress);
        add("content_type", values.contentType);
        for (size_t i = 0; i < kTMLaunchRows; ++i) add(tm_launch_rows[i].option, values.request[i]);
        pairs("accept", values.accept);
        add("gmt_offset", values.gmtOffset);
        add("debug_mode", values.debugMode);
        pairs("extra_headers", values.extraHeaders);
    } catch (...) {
        status = PWS_NO_MEMORY(id);
    }
    if (status != 0 || tm_finish_form(form, id) != 0) {
        UFLDestroy(form);
        return PWS_PASSED_UP(id, -1);
    }
    if (instance->launchInfo) UFLDestroy(instance->launchInfo);
    instance->launchInfo = form;
    return 0;
}

uint64_t tm_cgi_body_limit() {
    uintptr_t config = 0;
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_APP_CONFIG_FILE, &config) != 0 || !config) {
        TEClearError(theGlobalSystem);
        return kDefaultBodyLimit;
    }
    char *value = TUReadConfigByFileName(reinterpret_cast<const char *>(config), "cgi-max-request-bytes");
    uint64_t limit = kDefaultBodyLimit;
    if (value) {
        char *end = nullptr;
        unsigned long long n = std::strtoull(value, &end, 10);
        if (end != value && *end == '\0') limit = n;
        cp_free(value);
    }
    TEClearError(theGlobalSystem);  // a configuration without the key is no error
    return limit;
}

int16_t TMCGIModuleInit(TMInitRecord *init, int16_t) {
    for (const char *type : kTranslatedTypes)
        if (TMRegisterTranslator(init, type, TMCGITranslateHTMLEncodedToForm) != 0)
            return PWS_PASSED_UP(PWS_FN_TMCGIModuleInit, -1);
    return 0;
}

void TMCGIModuleHandleError(TMInitRecord *init) { tm_report_default_errors(init, nullptr); }

void TMWinCGIModuleFreeInstanceRecord(TMInstanceRecord *instance) {
    delete static_cast<TMCGICallerRecord *>(instance->callerRecord);
    instance->callerRecord = nullptr;
}

namespace {

// One piece into the item through its builder (see TMCGIDecodeLineToForm).
int16_t decode_piece(const std::string &text, TMItemBuilder &item, uint32_t *counter) {
    const uint32_t id = PWS_FN_TMCGIDecodeLineToForm;
    size_t equals = text.find('=');
    std::string name, value;
    if (!decode(text.substr(0, equals), &name) ||
        !decode(equals == std::string::npos ? std::string() : text.substr(equals + 1), &value))
        return PWS_FAIL(id, TE_MSG_CALL_FAILED);
    to_utf8(&name);
    to_utf8(&value);
    if (!plain_name(name)) {
        // The map is an array of pairs: html_data_map[counter] holds the name and the value.
        PWSObject *map = item.option("html_data_map");
        if (!map && !(map = item.add_option("html_data_map", nullptr, id))) return -1;
        PWSObject *pair = item.element_at(map, *counter, id);
        if (!pair || !item.element_at(pair, 0, id) || !item.element_at(pair, 1, id)) return -1;
        PWSObject *first = UFLGetChildren(pair);
        if (UFLSetLiteral(first, name.c_str()) != 0 || UFLSetLiteral(UFLGetNext(first), value.c_str()) != 0)
            return PWS_PASSED_UP(id, -1);
        ++*counter;
        return 0;
    }
    PWSObject *option = item.option(name);
    if (!option) return item.add_option(name, value.c_str(), id) ? 0 : -1;
    // A repeated name becomes an array of its values in input order: the option's own
    // value moves into its first element.
    if (!UFLGetChildren(option)) {
        char *own = nullptr;
        if (UFLGetInfo(option, nullptr, &own, nullptr, nullptr) != 0) return PWS_PASSED_UP(id, -1);
        if (!item.add_element(option, own ? own : "", id)) return -1;
        if (UFLSetLiteral(option, nullptr) != 0) return PWS_PASSED_UP(id, -1);
    }
    return item.add_element(option, value.c_str(), id) ? 0 : -1;
}

}  // namespace

int16_t TMCGIDecodeLineToForm(const char *piece, PWSObject *item, uint32_t *counter) {
    if (!piece || !item || !counter) return PWS_BAD_ARGS(PWS_FN_TMCGIDecodeLineToForm);
    try {
        TMItemBuilder builder(item);
        return decode_piece(piece, builder, counter) == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TMCGIDecodeLineToForm, -1);
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_TMCGIDecodeLineToForm);
    }
}

int16_t TMCGITranslateHTMLEncodedToForm(TMInitRecord *init, PWSObject *input, const char *type, PWSObject **form) {
    if (!init || !input || !type || !form) return PWS_BAD_ARGS(PWS_FN_TMCGITranslateHTMLEncodedToForm);
    *form = nullptr;
    PWSObject *item = nullptr;
    PWSObject *made =
        tm_new_form("3.0.0", "page1", "html_data", "html_form", &item, PWS_FN_TMCGITranslateHTMLEncodedToForm);
    if (!made) return -1;
    int16_t status = 0;
    try {
        TMItemBuilder builder(item);
        uint32_t counter = 0;
        std::string piece;
        for (;;) {
            int16_t c = DPGetc(input);
            if ((c == -1 || c == '&') && piece.empty()) {
                if (c == -1) break;  // an empty piece names no field
            } else if (c == -1 || c == '&') {
                if (decode_piece(piece, builder, &counter) != 0) {
                    status = PWS_PASSED_UP(PWS_FN_TMCGITranslateHTMLEncodedToForm, -1);
                    break;
                }
                piece.clear();
                if (c == -1) break;
            } else {
                piece += char(c);
            }
        }
    } catch (...) {
        status = PWS_NO_MEMORY(PWS_FN_TMCGITranslateHTMLEncodedToForm);
    }
    if (status == 0) status = tm_finish_form(made, PWS_FN_TMCGITranslateHTMLEncodedToForm);
    if (status != 0) {
        UFLDestroy(made);
        return status;
    }
    *form = made;
    return 0;
}

const TMEnvironmentRecord TMCGIEnvironment = {
    TMCGIModuleInit,        nullptr, TMEnvironmentNoOp,       TMCGIModuleHandleError,
    TMCGICreateInstance,    nullptr, TMWinCGIModuleFreeInstanceRecord, TMCGIModuleSendResponse,
    nullptr,                nullptr, nullptr,                 TMCGIModuleURLToSelf,
    TMCGIModuleOEDetection, TMCGIModuleLaunchInfo, nullptr,
};
