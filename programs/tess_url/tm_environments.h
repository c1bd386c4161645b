/*
 * tm_environments.h - the four operating environments of the front end (event
 * channel, file-based CGI, CGI and command-line test), the front end's own pieces
 * they call on, and the helpers they share for an instance's files.
 */
#ifndef TM_ENVIRONMENTS_H
#define TM_ENVIRONMENTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tess_url/tm_form.h"
#include "tess_url/tm_framework.h"

/* The MIME type of the error output of a failed request: the error form, or, where the
 * form cannot be built or written (no form library), the error history as text. */
#define ERROR_OUTPUT_TYPE "application/zyr_form"
#define ERROR_TEXT_TYPE "text/plain"

/* The slot tables, in the order the front end registers them. */
extern const TMEnvironmentRecord TMTECEnvironment;
extern const TMEnvironmentRecord TMWinCGIEnvironment;
extern const TMEnvironmentRecord TMCGIEnvironment;
extern const TMEnvironmentRecord TMTestEnvironment;

/* The CGI caller record, shared by both CGI environments. */
struct TMCGICallerRecord {
    std::string outputPath;  // where the response goes (file-based CGI); empty for standard output
    int16_t headers = -1;    // 0: no header block
    int16_t viewer = -1;     // 0: show the response in the viewer instead
};

/* The CGI environment's pieces the others use. */
int16_t TMCGIModuleInit(TMInitRecord *init, int16_t index);
void TMCGIModuleHandleError(TMInitRecord *init);
void TMWinCGIModuleFreeInstanceRecord(TMInstanceRecord *instance);
int16_t TMCGITranslateHTMLEncodedToForm(TMInitRecord *init, PWSObject *input, const char *type, PWSObject **form);
/* One "name=value" piece decoded into item (a form node): an option, a further element
 * of a repeated name's array, or a pair of the array html_data_map (*counter its next
 * index). */
int16_t TMCGIDecodeLineToForm(const char *piece, PWSObject *item, uint32_t *counter);
/* The largest request body accepted (configuration key "cgi-max-request-bytes"). */
uint64_t tm_cgi_body_limit();

/* The request variables of the launch information, in the form's order: the option,
 * the CGI variable it is read from (NULL: none) and the key of the data file's
 * section "CGI" it is read from. */
struct TMLaunchRow {
    const char *option;
    const char *variable;
    const char *dataKey;
};
constexpr size_t kTMLaunchRows = 22;
extern const TMLaunchRow tm_launch_rows[kTMLaunchRows];

/* What the launch information of a CGI request holds, wherever it was read from.
 * An empty list of pairs leaves its option out. */
struct TMLaunchValues {
    typedef std::vector<std::pair<std::string, std::string>> Pairs;
    std::string remoteAddress, contentType;
    std::string request[kTMLaunchRows];  // by the rows of tm_launch_rows
    Pairs accept;
    std::string gmtOffset, debugMode;
    Pairs extraHeaders;
};
/* The launch information form made of values, replacing the instance's; 0, or -1
 * after a report under id. */
int16_t tm_make_launch_info(TMInstanceRecord *instance, const TMLaunchValues &values, uint32_t id);

/* The front end: the program's start-up (0 or the exit status), the event loop, the
 * run of the module and the quick-error function (standard error). */
int TMWinModuleMain(int argc, char **argv);
int16_t TMWinModuleEventLoop(TMInitRecord *init);
int16_t TMWinModuleRun(TMInitRecord *init);
void TMWinModuleQuickError(TMInitRecord *init, const char *text);
/* The viewer started on a form file (0, or a non-zero code: none found, none
 * started, or no display to show on), the folder
 * of this program, and the usage and version texts. */
int16_t TMShowFormInViewer(const char *path, int16_t keep);
/* A result form opened in the viewer (true: the viewer owns the file now), else its
 * path told on standard error, the file left where it is. */
bool tm_show_result(const std::string &path);
std::string tm_program_folder();
/* The viewer program in folder, or the empty text when it is not there. */
std::string tm_viewer_in(const std::string &folder);
/* Starts program with arguments (no shell); 0, or an error number. */
int tm_spawn(const std::string &program, const std::vector<std::string> &arguments);
/* The text shown when the handler of errors cannot be switched off, and the rest of
 * an error report that no viewer could show: on the standard error stream. */
void tm_show_error_history(TMInitRecord *init, const char *first);

/* Shared file handling (reports under id). */
int16_t tm_new_temp_path(const char *suffix, std::string *path, uint32_t id);
/* A new instance of the detected environment, for the launch of the program. */
int16_t tm_new_launch_instance(TMInitRecord *init, TMInstanceRecord **instance, uint32_t id);
/* Output file (a new temporary file with suffix when none) and the two pools; pending 0. */
int16_t tm_open_pools(TMInstanceRecord *instance, const char *suffix, uint32_t id);
/* Closes the output pool; when an error waits on the instance, its history becomes the
 * output (a new temporary file when none) and *failed is true. */
int16_t tm_finish_output(TMInstanceRecord *instance, bool *failed, uint32_t id);
/* Writes the error form of an error system (0: the default one) to path; where the form
 * cannot be had, the error history as text.  *type (optional) := the MIME type written. */
int16_t tm_write_error_file(int32_t errorSystem, const std::string &path, uint32_t id,
                            const char **type = nullptr);
int16_t tm_write_all(int fd, const void *data, size_t size, uint32_t id);
int16_t tm_copy_file_to(const std::string &path, int fd, uint32_t id);
int16_t tm_file_length(const std::string &path, int64_t *length, uint32_t id);
/* "Content-type", "Content-length" and "Expires" lines and the empty line. */
std::string tm_header_block(const char *type, int64_t length);
/* The default system's error report: handler off, the history written to a new file
 * and shown in the viewer, else on standard error; handler on, errors cleared. */
void tm_report_default_errors(TMInitRecord *init, const char *noViewerText);

#endif
