/*
 * ta_open.cpp - opening forms (in this process or in a new viewer process), the
 * report of a failed open, messages as boxes or error forms, checks of file names,
 * temporary file names and the Open dialog.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tess_errform.h"
#include "tessmime.h"
#include "tu_misc.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/app/ta_tempfiles.h"
#include "ta_ids.h"

namespace tessform {

namespace {

// Deletes a form file the command line or a caller asked to be removed after loading:
// a regular file of the user, never through a link.
void delete_loaded_file(const std::string &file) {
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) unlink(file.c_str());
}

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
}

// The form file types, each language's own first: the one list the choosers offer.
struct FormFileType {
    const char *extension;
    bool xfdl;
};
constexpr FormFileType kFormFileTypes[] = {{"frm", false}, {"xfdl", true}, {"xfd", true}};

// "*.frm;*.[fF][rR][mM]": the plain pattern first (the chooser takes a saved name's
// extension from it), then one that matches the extension in any case.
std::string type_patterns(const FormFileType &type) {
    std::string any = "*.";
    for (const char *c = type.extension; *c; ++c) {
        const char lower = char(std::tolower(static_cast<unsigned char>(*c)));
        any += std::string("[") + lower + char(std::toupper(static_cast<unsigned char>(*c))) + "]";
    }
    return std::string("*.") + type.extension + ";" + any;
}

std::string type_filter(const FormFileType &type) {
    return LoadProgramText(type.xfdl ? PWS_MSG_TA_XFDL_FORMS : PWS_MSG_TA_UFDL_FORMS) + " (*." + type.extension +
           ")|" + type_patterns(type);
}

}  // namespace

std::string FormFileFilter(FormFilterUse use) {
    std::string filter;
    if (use == FormFilterUse::Open) {
        std::string names, patterns;
        for (const FormFileType &type : kFormFileTypes) {
            names += std::string(names.empty() ? "" : ", ") + "*." + type.extension;
            patterns += (patterns.empty() ? "" : ";") + type_patterns(type);
        }
        filter = LoadProgramText(PWS_MSG_TA_FORM_FILES) + " (" + names + ")|" + patterns;
        for (const FormFileType &type : kFormFileTypes) filter += "|" + type_filter(type);
    } else {
        const bool xfdlFirst = use == FormFilterUse::SaveXfdl;
        for (bool own : {true, false})
            for (const FormFileType &type : kFormFileTypes)
                if ((type.xfdl == xfdlFirst) == own) filter += (filter.empty() ? "" : "|") + type_filter(type);
    }
    return filter + "|" + LoadProgramText(PWS_MSG_TA_ALL_FILES) + "|*";
}

const char *FormFileExtension(bool xfdl) {
    for (const FormFileType &type : kFormFileTypes)
        if (type.xfdl == xfdl) return type.extension;
    return kFormFileTypes[0].extension;
}

int TTesselFormApp::OpenForm(const char *file_, const char *displayName, int32_t flags) {
    std::string file = file_ ? file_ : "";
    bool deleteAfter = (flags & kOpenDeleteFile) != 0;
    if (flags & kOpenPrefsForm) {
        file = prefsFilePath;
        deleteAfter = false;
    }
    std::string display = displayName && *displayName ? displayName : file;
    if ((flags & kOpenErrorForm) && file.empty()) {
        PWSObject *form = nullptr;
        if (FEGetErrorForm(theGlobalSystem, &form) != 0 || !form) return -1;
        char *temp = TUCreateTempFileWithSuffix(theGlobalSystem, "frm");
        const int16_t written = temp ? UFLWriteForm(form, temp, nullptr, 0) : -1;
        UFLDestroy(form);
        if (!temp) return -1;
        file = temp;
        cp_free(temp);
        if (written != 0) {
            DeleteOwnTempFile(file);
            return -1;
        }
        deleteAfter = true;
        display = file;
    }
    const bool newProcess = !(flags & kOpenInProcess) && !(embedded && !(flags & kOpenErrorForm));
    if (newProcess) {
        std::vector<std::string> argv{programPath};
        if (deleteAfter) argv.push_back("-t");
        argv.push_back("--");
        argv.push_back(file);
        std::string line;
        for (const std::string &a : argv) line += (line.empty() ? "" : " ") + a;
        startedCommandLines.push_back(line);
        const bool started = host_->StartProcess(argv);
        if (!started && deleteAfter) delete_loaded_file(file);
        return ReportOpenFailure(nullptr, true, started ? 32 : 0, flags);
    }
    return OpenInThisProcess(file, display, flags, deleteAfter);
}

int TTesselFormApp::OpenInThisProcess(const std::string &file, const std::string &display, int32_t flags,
                                      bool deleteAfter) {
    // A form file that is not there is said so in one plain box, not as the reader's
    // failure records, with the form's name as the user gave it (the box may come at
    // the start, with nothing else to tell which file it means).  (The preferences form
    // is written when it is missing.)
    struct stat st;
    if (!(flags & kOpenPrefsForm) && !file.empty() &&
        (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(file.c_str(), R_OK) != 0)) {
        const bool saved = errorFormsActive;
        errorFormsActive = false;
        const std::string text = display + ": " + LoadProgramText(PWS_MSG_TA_FILE_NOT_ACCESSIBLE);
        ShowMessage(LoadProgramText(PWS_MSG_TA_ERROR).c_str(), text.c_str(), 0, 0, 0, nullptr);
        errorFormsActive = saved;
        return -1;
    }
    ViewerOpenArgs args;
    args.file = file;
    args.displayName = display;
    args.flags = flags & (kOpenErrorForm | kOpenPrefsForm);
    args.printMode = printMode;
    TTesselViewer *viewer = host_->CreateViewer(args);
    // The viewer has read the file.
    if (deleteAfter) delete_loaded_file(file);
    // A reader's complaint names the form as the user named it.
    openingFile_ = display;
    const int status = ReportOpenFailure(viewer, false, 32, flags);
    openingFile_.clear();
    return status;
}

int TTesselFormApp::ReportOpenFailure(TTesselViewer *viewer, bool newProcess, int execResult, int32_t flags) {
    std::string message;
    if (newProcess) {
        if (execResult >= 32) return 0;
        PWS_REPORTF(TE_ERROR, execResult, PWS_FN_OpenForm, PWS_MSG_TA_EXEC_FAILED, "%d", execResult);
        message = LoadProgramText(PWS_MSG_TA_ERROR_OPENING_FORM);
    } else if (!viewer) {
        message = LoadProgramText(PWS_MSG_TA_OUT_OF_MEMORY);
    } else if (viewer->openError >= 1 && viewer->openError <= 32) {
        message = LoadProgramText(PWS_MSG_TA_ERR_CANCELLED + uint32_t(viewer->openError - 1));
    } else {
        return 0;
    }
    if (!viewer || viewer->openError != 1) {
        // What the reader found (a form that does not parse, say) matters first; the
        // records' source places stay in the error history.
        if (!newProcess && TEIsError() == 0) {
            const std::string found = CoreErrorText(openingFile_);
            if (!found.empty() && found != message) message = found + "\n" + message;
        }
        const bool saved = errorFormsActive;
        if (flags & kOpenErrorForm) errorFormsActive = false;
        ShowMessage(LoadProgramText(PWS_MSG_TA_ERROR).c_str(), message.c_str(), 0, 0, 0, nullptr);
        if (flags & kOpenErrorForm) errorFormsActive = saved;
    }
    if (viewer) viewer->CloseViewer(1);
    return -1;
}

int TTesselFormApp::ShowMessage(const char *caption_, const char *text_, uint32_t captionId, uint32_t textId,
                                uint32_t flags, wxWindow *) {
    std::string caption = caption_ ? caption_ : "";
    if (caption.empty() && captionId) caption = LoadProgramText(captionId);
    if (caption_ && *caption_) captionId = PWS_MSG_TA_ERROR;
    if (caption.empty()) caption = LoadProgramText(PWS_MSG_TA_ERROR);
    std::string text = text_ ? text_ : "";
    if (text.empty() && textId) {
        text = LoadProgramText(textId);
        if (text.empty()) text = LoadProgramText(PWS_MSG_TA_UNDEFINED_ERROR);
        if (text.empty()) text = LoadProgramText(PWS_MSG_TA_ERROR);
    }
    if (text_ && *text_) textId = TE_MSG_NO_MESSAGE;
    if (flags != 0 || !errorFormsActive) {
        TEClearError(theGlobalSystem);
        pwgui::Buttons buttons = pwgui::Buttons::Ok;
        if (flags == kMessageYesNo) buttons = pwgui::Buttons::YesNo;
        if (flags == kMessageOkCancel) buttons = pwgui::Buttons::OkCancel;
        if (flags == kMessageYesNoCancel) buttons = pwgui::Buttons::YesNoCancel;
        const pwgui::Answer answer = Box(text, caption, buttons);
        switch (answer) {
        case pwgui::Answer::Yes:
            return kAnswerYes;
        case pwgui::Answer::No:
            return kAnswerNo;
        case pwgui::Answer::Cancel:
            return kAnswerCancel;
        default:
            return kAnswerOk;
        }
    }
    // A form is on screen: the message becomes an error form in a new viewer.
    if (!caption.empty())
        PWS_REPORTF(TE_ERROR, 0, PWS_MSG_TA_ERROR, TE_MSG_NO_MESSAGE,
                    LoadProgramText(PWS_MSG_TA_TITLE_FORMAT).c_str(), caption.c_str());
    if (captionId || textId || !text.empty()) {
        if (textId == TE_MSG_NO_MESSAGE)
            PWS_REPORTF(TE_ERROR, 0, captionId, textId, "%s", text.c_str());
        else
            PWS_REPORT(TE_ERROR, 0, captionId, textId);
    }
    if (OpenForm(nullptr, nullptr, kOpenErrorForm) != 0) {
        Box(LoadProgramText(PWS_MSG_TA_ERROR_FORM_FAILED), LoadProgramText(PWS_MSG_TA_ERROR), pwgui::Buttons::Ok);
        Box(text, caption, pwgui::Buttons::Ok);
        // What failed, told without our source places; the history keeps them.
        char *stack = TEDropSourcePlaces(TEGetErrorStack(theGlobalSystem));
        if (stack && *stack) Box(stack, LoadProgramText(PWS_MSG_TA_ERROR_STACK), pwgui::Buttons::Ok);
        cp_free(stack);
    }
    TEClearError(theGlobalSystem);
    return 1;
}

int TTesselFormApp::FileNameStatus(const char *path_, int mode, wxWindow *, const char *title) {
    const std::string path = path_ ? path_ : "";
    const std::string caption = title && *title ? FormatProgramText(PWS_MSG_TA_FNS_CAPTION_TITLE, title)
                                                : LoadProgramText(PWS_MSG_TA_FNS_CAPTION);
    auto refuse = [&](const std::string &text) {
        Box(text, caption, pwgui::Buttons::Ok, pwgui::Icon::Error);
        return -1;
    };
    const std::string folder = folder_of(path);
    struct stat st;
    if (folder.size() >= 3 && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return refuse(FormatProgramText(PWS_MSG_TA_UNKNOWN_DIRECTORY, folder.c_str()));
    const bool exists = stat(path.c_str(), &st) == 0;
    if (mode == 1) {
        if (!exists) return 0;
        if (!S_ISREG(st.st_mode) || access(path.c_str(), W_OK) != 0)
            return refuse(FormatProgramText(PWS_MSG_TA_CANNOT_OVERWRITE, path.c_str()));
        return Box(LoadProgramText(PWS_MSG_TA_FILE_EXISTS), title ? title : "", pwgui::Buttons::YesNo,
                   pwgui::Icon::Question) == pwgui::Answer::Yes
                   ? 0
                   : -1;
    }
    if (exists && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0) return 0;
    if (mode == 0) return refuse(LoadProgramText(PWS_MSG_TA_FILE_NOT_ACCESSIBLE));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return refuse(LoadProgramText(PWS_MSG_TA_FILE_NOT_CREATABLE));
    close(fd);
    return 0;
}

std::string TTesselFormApp::CreateTempFileForMimeType(const char *suffix, const char *mime) {
    std::string chosen = suffix && *suffix ? suffix : "";
    if (chosen.empty()) {
        const char *fromTable = TUMIMEFindMIMETypeSuffix(mime, nullptr, 0);
        chosen = fromTable ? fromTable : "tmp";
    }
    char *name = TUCreateTempFileWithSuffix(theGlobalSystem, chosen.c_str());
    std::string copy = name ? name : "";
    cp_free(name);
    return copy;
}

std::string TTesselFormApp::ChooseFormFile() {
    if (!services_.fileDialogs) return std::string();
    for (;;) {
        std::string name;
        if (!services_.fileDialogs->OpenFile(LoadProgramText(PWS_MSG_TA_OPEN_FORM_TITLE), "",
                                             FormFileFilter(FormFilterUse::Open), &name) ||
            name.empty())
            return std::string();
        // Forms of the preferences folder are opened by the Preferences command only.
        if (!prefsFolder.empty() && name.compare(0, prefsFolder.size() + 1, prefsFolder + "/") == 0) {
            const bool saved = errorFormsActive;
            errorFormsActive = false;
            Box(LoadProgramText(PWS_MSG_TA_PREFS_FOLDER_FORM), LoadProgramText(PWS_MSG_TA_WARNING_CAPTION),
                pwgui::Buttons::Ok, pwgui::Icon::Warning);
            errorFormsActive = saved;
            continue;
        }
        if (FileNameStatus(name.c_str(), 0, nullptr, LoadProgramText(PWS_MSG_TA_OPEN_FORM_TITLE).c_str()) == 0)
            return name;
    }
}

std::string TTesselFormApp::PrintOutputPath(const std::string &formFile, const char *extension) {
    const char *data = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    std::string folder = data && *data == '/' ? std::string(data) : std::string(home ? home : "") + "/.local/share";
    folder += "/pagewise/printed";
    for (size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0700);
    std::string base = formFile;
    const size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    if (base.empty()) base = "form";
    const std::string suffix = std::string(".") + (extension ? extension : "out");
    // A print never replaces an earlier one: the first free name of base, base-2,
    // base-3 ... is claimed by making it (never through a link), so that two prints at
    // once cannot take the same name either.  The writer replaces the claimed empty file.
    // A name longer than a file name may be loses the end of its base, whole characters.
    for (int number = 1; number < 100000; ++number) {
        const std::string tail = (number > 1 ? "-" + std::to_string(number) : "") + suffix;
        // Cut before the character the first byte left out belongs to.
        size_t keep = tail.size() < NAME_MAX ? std::min(base.size(), NAME_MAX - tail.size()) : 0;
        while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
        const std::string path = folder + "/" + base.substr(0, keep) + tail;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        const int error = errno;
        if (error != EEXIST) {
            PWS_REPORTF(TE_OSERROR, error, PWS_FN_PrintOutputPath, PWS_MSG_TA_PRINT_OUTPUT_NOT_MADE, "%s",
                        path.c_str());
            break;
        }
    }
    return std::string();
}

void TTesselFormApp::DropPrintOutput(const std::string &path) {
    // Only the empty file PrintOutputPath made, still the user's own.
    struct stat st;
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size == 0)
        unlink(path.c_str());
}

}  // namespace tessform
