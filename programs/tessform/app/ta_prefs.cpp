/*
 * ta_prefs.cpp - the viewer's settings from the preferences form: reading them,
 * applying the folders to the core, writing the built-in form, and replacing an
 * older user's form with the built-in one, the user's values carried over.
 */
#include "tessform/app/ta_prefs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "pws_resources.h"
#include "pws_stubs.h"
#include "tec.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_string.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/render/tr_codes.h"
#include "ta_ids.h"

// Turns a preferences form, from disk or built into the program, into the fields of TAppConfig,
// and keeps the form on disk current. Read resets the fields and then looks items up by reference
// through small helpers that clear the core's error when an item is missing. UpgradePrefsForm
// compares the built-in version with the prefsVersion that Read left behind, so Read has to run
// first; otherwise an existing form looks older and is replaced. Apply then hands the folders to
// the core through theGlobalSystem, which keeps addresses rather than copies, and tells the
// control panel.
extern "C" const PWSModuleResources pws_program_resources;

namespace tessform {

namespace {

// Matched together with the type "RCDATA" in prefs_blob; the number alone does not select the
// blob.
constexpr uint32_t kPrefsResource = 6;

// Only an absolute path in the variable counts. With XDG_CONFIG_HOME=/x the result is "/x"; with
// "x", or unset, it is $HOME plus the fallback. Without HOME the fallback itself becomes a path
// from the root.
std::string env_or_home(const char *variable, const char *fallback) {
    const char *value = getenv(variable);
    if (value && *value == '/') return value;
    const char *home = getenv("HOME");
    return std::string(home ? home : "") + fallback;
}

// The check boxes and radios count as on only for "on", case ignored.
bool is_on(PWSObject *form, const char *reference) {
    char *value = nullptr;
    if (UFLGetLiteralByRef(form, reference, 0, &value) != 0 || !value) {
        TEClearError(theGlobalSystem);  // a missing item reads as off
        return false;
    }
    return strcasecmp(value, "on") == 0;
}

// Returns a copy, so the text stays valid after the form is destroyed. A missing item and an empty
// one both give an empty string.
std::string text_of(PWSObject *form, const char *reference) {
    char *value = nullptr;
    if (UFLGetLiteralByRef(form, reference, 0, &value) != 0 || !value) {
        TEClearError(theGlobalSystem);
        return std::string();
    }
    return value;
}

void read_gamma(PWSObject *form, const char *reference, double *gamma) {
    const std::string text = text_of(form, reference);
    if (text.empty()) return;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A leading number is enough: "1.8x" gives 1.8. Text with no number at the start leaves the
    // gamma as it was, which after Reset is 1.0.
    if (end != text.c_str()) *gamma = value;
}

// A count of million pixels: a whole number from 1 to 100000; anything else keeps the
// default.
void read_megapixels(PWSObject *form, const char *reference, int32_t *megapixels) {
    const std::string text = text_of(form, reference);
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be the number: "25" is taken, "25 MP" is not, because end stops at the
    // blank. A number too large for long comes back as LONG_MAX or LONG_MIN and falls to the range
    // test, which also makes the narrowing to int32_t lossless.
    if (!text.empty() && end && *end == '\0' && value >= 1 && value <= 100000) *megapixels = int32_t(value);
}

// A folder that must exist: made when missing; a plain file found in its place is left
// alone and reported, never deleted.
void ensure_folder(const std::string &folder) {
    if (folder.empty()) return;
    struct stat st;
    // lstat looks at a link itself, so a link in this place is reported too, even one that leads
    // to a folder.
    if (lstat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            PWS_REPORTF(TE_WARNING, 0, PWS_FN_TAppConfigUpgradePrefsForm, PWS_MSG_TA_NOT_A_FOLDER, "%s",
                        folder.c_str());
        return;
    }
    // Make each missing parent, private to the user.
    for (size_t at = 1; at <= folder.size(); ++at) {
        // Starting at 1 skips the root slash. For "/a/b" the cuts fall at 2 and 4, so "/a" is made
        // before "/a/b".
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            // EEXIST is the normal case for parents already there. Any other failure ends the work
            // without a report; callers notice it only when they use the folder.
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        }
    }
}

// The result points into the program's own resource table and is not to be freed.
const PWSDataResource *prefs_blob() {
    for (size_t i = 0; i < pws_program_resources.blobCount; ++i) {
        const PWSDataResource &r = pws_program_resources.blobs[i];
        if (r.number == kPrefsResource && std::strcmp(r.type, "RCDATA") == 0) return &r;
    }
    return nullptr;
}

// The form text of the blob: a 32-bit little-endian count, then that many bytes.
bool builtin_text(const unsigned char **bytes, size_t *length) {
    const PWSDataResource *blob = prefs_blob();
    if (!blob || blob->size < 4) return false;
    const unsigned char *d = blob->data;
    const size_t count = size_t(d[0]) | size_t(d[1]) << 8 | size_t(d[2]) << 16 | size_t(d[3]) << 24;
    // The size test above keeps this subtraction from wrapping. Count bytes 10 27 00 00 (hex) mean
    // 10000, so the blob must hold at least 10004 bytes. On failure the output arguments are left
    // untouched.
    if (count > blob->size - 4) return false;
    *bytes = d + 4;
    *length = count;
    return true;
}

std::string upper(std::string text) {
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // be.
    for (char &c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True for a test version (alpha or beta in any case), false for every other text, the empty one
// included.
bool release_kind(const std::string &version) {
    const std::string u = upper(version);
    return u.find("ALPHA") != std::string::npos || u.find("BETA") != std::string::npos;
}

// Kept for the process: the core keeps only the address of a global's text.
const char *kept(int which, const std::string &text) {
    // One slot per folder: 0 temporary, 1 include, 2 modules. Storing again can move the text and
    // invalidate the address given out before, so the new address must be registered after each
    // call.
    static std::string store[3];
    store[which] = text;
    return store[which].c_str();
}

}  // namespace

// Gives null and length 0 when the blob is missing or malformed. The bytes belong to the program;
// length itself may be null.
const unsigned char *BuiltinPrefsFormBytes(size_t *length) {
    const unsigned char *bytes = nullptr;
    size_t n = 0;
    if (!builtin_text(&bytes, &n)) n = 0;
    if (length) *length = n;
    return bytes;
}

int ComparePrefsVersions(const std::string &a, const std::string &b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const bool da = i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            // Runs of digits compare by value, so "3.10" comes after "3.9" and "1.02" equals
            // "1.2".
            unsigned long x = 0, y = 0;
            while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) x = x * 10 + unsigned(a[i++] - '0');
            while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]))) y = y * 10 + unsigned(b[j++] - '0');
            if (x != y) return x < y ? -1 : 1;
            continue;
        }
        const int ca = i < a.size() ? std::toupper(static_cast<unsigned char>(a[i])) : -1;
        const int cb = j < b.size() ? std::toupper(static_cast<unsigned char>(b[j])) : -1;
        // A text that has ended counts as -1, below any character, so "4.2" comes before "4.2.1".
        // Past this line both characters exist, because the loop runs only while one side has text
        // left; neither index can run past its end.
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    return 0;
}

std::string TAppConfig::PrefsFilePath() {
    return env_or_home("XDG_CONFIG_HOME", "/.config") + "/pagewise/prefs/prefs.frm";
}

// Construction is more than setting defaults: through MakeFolders it asks the core for its
// temporary folder and creates the include folder on disk.
TAppConfig::TAppConfig() { Reset(kConstruct); }

TAppConfig::~TAppConfig() = default;

// Fields are listed by hand, so a new setting takes part in the comparison only when it is added
// here. The gammas are compared exactly.
bool TAppConfig::operator==(const TAppConfig &o) const {
    return printFitMode == o.printFitMode && radiosAsChecks == o.radiosAsChecks && emptyRadios == o.emptyRadios &&
           noScroll == o.noScroll && singleFieldLine == o.singleFieldLine && printFormBorder == o.printFormBorder &&
           oneJobForAllPages == o.oneJobForAllPages && blackAndWhite == o.blackAndWhite &&
           integralDotRatio == o.integralDotRatio && mailHost == o.mailHost && returnAddress == o.returnAddress &&
           directNetworkDisabled == o.directNetworkDisabled && timeoutWithoutKey == o.timeoutWithoutKey &&
           timeoutWithKey == o.timeoutWithKey && defaultFontSize == o.defaultFontSize && fixedFont == o.fixedFont &&
           boundary == o.boundary && debug == o.debug && predictiveChecking == o.predictiveChecking &&
           redGamma == o.redGamma && greenGamma == o.greenGamma && blueGamma == o.blueGamma &&
           tempFolder == o.tempFolder && modulesFolder == o.modulesFolder && includeFolder == o.includeFolder &&
           modeFlags == o.modeFlags && imageMegapixels == o.imageMegapixels &&
           formImageMegapixels == o.formImageMegapixels;
}

void TAppConfig::Reset(int kind) {
    const std::string keep = prefsVersion;
    printFitMode = 0;
    imageMegapixels = kDefaultImageMegapixels;
    formImageMegapixels = kDefaultFormImageMegapixels;
    radiosAsChecks = emptyRadios = noScroll = singleFieldLine = false;
    printFormBorder = oneJobForAllPages = true;
    blackAndWhite = integralDotRatio = false;
    mailHost.clear();
    returnAddress.clear();
    certFilter.clear();
    offLine = false;
    dateOrder = 1;
    directNetworkDisabled = true;
    timeoutWithoutKey = 180;
    timeoutWithKey = 300;
    defaultFontSize = 12;
    fixedFont = boundary = debug = predictiveChecking = false;
    redGamma = greenGamma = blueGamma = 1.0;
    modeFlags = 0;
    // The version survives a reset before reading because Read replaces it only when the form came
    // from a file.
    prefsVersion = kind == kBeforeRead ? keep : std::string();
    // With kDestruct the folder fields keep their old texts and nothing is created on disk.
    if (kind != kDestruct) MakeFolders();
}

void TAppConfig::MakeFolders() {
    // Temporary files go to the user's private temporary folder the core uses too; the
    // client programs are started from the program's own folder; include files live
    // in the user's data folder.
    uintptr_t registered = 0;
    // The core's registered folder wins, so both sides use the same one. The global holds the
    // address of a C string, copied here into tempFolder.
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &registered) == 0 && registered)
        tempFolder = reinterpret_cast<const char *>(registered);
    else
        tempFolder = pw::temp_dir();
    TViewerProgram *program = ViewerProgram();
    modulesFolder = program ? program->programFolder : std::string();
    includeFolder = env_or_home("XDG_DATA_HOME", "/.local/share") + "/pagewise/include";
    // Of the three folders only this one is created here.
    ensure_folder(includeFolder);
}

int TAppConfig::Read(const std::string &path) {
    const bool fromFile = TUPathExists(path.c_str()) == 0;
    // The built-in form is used only when no file exists. A file that exists but does not load
    // ends in -1.
    PWSObject *form = fromFile ? UFLReadForm(path.c_str(), 2) : LoadBuiltinPrefsForm();
    if (!form) return -1;
    // Done only once a form is in hand, so a failed read changes nothing. It supplies the values
    // that the form does not set, such as the timeouts, and the fallbacks for bad gamma and
    // megapixel texts. Check boxes have no such fallback: a missing PRINT_FORM_BORDER_CHECK gives
    // false although Reset set true.
    Reset(kBeforeRead);
    // The first radio that is on decides: fit gives 0, tile-one gives 1, and neither gives 2.
    printFitMode = is_on(form, "*.FIT_PAGE_RADIO.value") ? 0 : is_on(form, "*.TILE_ONE_RADIO.value") ? 1 : 2;
    radiosAsChecks = is_on(form, "*.R2C_CHECK.value");
    emptyRadios = is_on(form, "*.RADIOEMPTY_CHECK.value");
    noScroll = is_on(form, "*.NO_SCROLL_CHECK.value");
    singleFieldLine = is_on(form, "*.SINGLE_FIELD_LINE_CHECK.value");
    printFormBorder = is_on(form, "*.PRINT_FORM_BORDER_CHECK.value");
    oneJobForAllPages = is_on(form, "*.ONEJOBFORALLPAGES_CHECK.value");
    blackAndWhite = is_on(form, "*.BLACKANDWHITE_CHECK.value");
    integralDotRatio = is_on(form, "*.INTEGRALDOTRATIO_CHECK.value");
    mailHost = text_of(form, "*.MAIL_HOST_FIELD.value");
    returnAddress = text_of(form, "*.RETURN_ADDRESS_FIELD.value");
    certFilter = text_of(form, "*.CERT_FILTER_FIELD.value");
    offLine = is_on(form, "*.OFF_LINE_CHECK.value");
    // The codes are 1, 2 and 4. When neither radio is on the result is 4, not the 1 that Reset
    // set.
    dateOrder = is_on(form, "*.MMDDYY_RADIO.value") ? 1 : is_on(form, "*.DDMMYY_RADIO.value") ? 2 : 4;
    boundary = is_on(form, "*.BOUNDARY_CHECK.value");
    debug = is_on(form, "*.DEBUG_CHECK.value");
    predictiveChecking = is_on(form, "*.PREDICTIVE_CHECKING_CHECK.value");
    read_megapixels(form, "*.IMAGE_PIXELS_FIELD.value", &imageMegapixels);
    read_megapixels(form, "*.FORM_IMAGE_PIXELS_FIELD.value", &formImageMegapixels);
    read_gamma(form, "*.RED_GAMMA_FIELD.value", &redGamma);
    read_gamma(form, "*.GREEN_GAMMA_FIELD.value", &greenGamma);
    read_gamma(form, "*.BLUE_GAMMA_FIELD.value", &blueGamma);
    // The date order also goes to the form library, so a read has an effect beyond this object.
    UFLSetCheckRecUserData(int16_t(dateOrder));
    // Bit 0 is set with or without an application object; only the warning box needs one. The box
    // appears on every read of a form with this setting on.
    if (is_on(form, "global.global.absoluteconvert")) {
        modeFlags |= 1u;
        if (TTesselFormApp *app = TheApp())
            app->Box(LoadProgramText(PWS_MSG_TA_ABSOLUTE_MODE), LoadProgramText(PWS_MSG_TA_WARNING),
                     pwgui::Buttons::Ok, pwgui::Icon::Warning);
    } else {
        modeFlags &= ~1u;
    }
    if (is_on(form, "global.global.ignoresaveformat"))
        modeFlags |= 2u;
    else
        modeFlags &= ~2u;
    // Taking the version from the built-in form would make UpgradePrefsForm see equal versions and
    // return before writing the missing file.
    if (fromFile) prefsVersion = text_of(form, "*.global.prefs_version");
    UFLDestroy(form);
    return 0;
}

void TAppConfig::Apply() {
    // Shared by all TAppConfig objects, so the clean-up runs once per process, however often
    // settings are applied.
    static bool cleaned = false;
    if (!cleaned) {
        cleaned = true;
        // Files left from before the machine started belong to no running program.
        struct timespec up;
        time_t booted = time(nullptr);
        // Current time less the seconds since start: at 1000000 with 3600 seconds up, the limit is
        // 996400, and a file stamped 996399 goes while one stamped 996400 stays.
        if (clock_gettime(CLOCK_BOOTTIME, &up) == 0) booted -= up.tv_sec;
        for (const char *pattern : {"ZYRTMP*.*", "TMP*.*", "TEMP*.TMP"}) DeleteStaleFiles(tempFolder, pattern, booted);
    }
    // The core registers the same private folder at its start; it is set here only
    // where the core had none.
    uintptr_t registered = 0;
    if (!tempFolder.empty() && TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &registered) != 0)
        TGRegisterGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, uintptr_t(kept(0, tempFolder)));
    // Registered on every call, because kept may have moved the text.
    TGRegisterGlobal(theGlobalSystem, TG_KEY_INCLUDE_FOLDER, uintptr_t(kept(1, includeFolder)));
    TGRegisterGlobal(theGlobalSystem, 302, uintptr_t(kept(2, modulesFolder)));
    if (!modulesFolder.empty()) TECSetApplicationDirPath(theGlobalSystem, modulesFolder.c_str());
    // Last, so that the panel reacts with the folders already registered.
    if (TTesselFormApp *app = TheApp())
        if (app->Panel()) app->Panel()->NotifyPreferencesChanged();
}

PWSObject *TAppConfig::LoadBuiltinPrefsForm() {
    const unsigned char *bytes = nullptr;
    size_t length = 0;
    if (!builtin_text(&bytes, &length)) return nullptr;
    // DPOpenMem takes a non-const pointer; the pool is opened with "rb", for reading.
    void *buffer = const_cast<unsigned char *>(bytes);
    PWSObject *pool = DPOpenMem(&buffer, int32_t(length), "rb");
    if (!pool) return nullptr;
    PWSObject *form = UFLReadFormPool(pool, 2);
    // The pool is needed only while the form is being read, so it is closed whether or not that
    // succeeded.
    DPClose(&pool);
    return form;
}

int TAppConfig::WriteDefaultPrefsForm(const std::string &path) {
    if (TUPathExists(path.c_str()) == 0) return 1;
    const size_t slash = path.rfind('/');
    // A failure to make the folder is not checked here; it shows up as a failed save and so as -1.
    if (slash != std::string::npos) ensure_folder(path.substr(0, slash));
    const unsigned char *bytes = nullptr;
    size_t length = 0;
    if (!builtin_text(&bytes, &length)) return -1;
    // The bytes are saved as they are, without passing through a node tree.
    return TUSaveFile(path.c_str(), bytes, int32_t(length), nullptr) == 0 ? 0 : -1;
}

// Returns 0 only when the built-in form does not load or has no version, or when the existing form
// cannot be read. The fields of this object do not change, so the upgraded form takes effect here
// only through another Read.
int TAppConfig::UpgradePrefsForm(const std::string &path) {
    TTesselFormApp *app = TheApp();
    auto say = [&](uint32_t text, uint32_t caption) {
        if (app)
            app->Box(LoadProgramText(text), LoadProgramText(caption), pwgui::Buttons::Ok, pwgui::Icon::Error);
    };
    PWSObject *builtin = LoadBuiltinPrefsForm();
    if (!builtin) {
        say(PWS_MSG_TA_OUT_OF_MEMORY, PWS_MSG_TA_ERROR);
        return 0;
    }
    const std::string version = text_of(builtin, "*.global.prefs_version");
    if (version.empty()) {
        UFLDestroy(builtin);
        say(PWS_MSG_TA_NO_PREFS_VERSION, PWS_MSG_TA_ERROR);
        return 0;
    }
    const bool programTest = release_kind(GetVersionText());
    // A mismatch between a test program and a release form, or the reverse, is only announced; the
    // upgrade goes on.
    if (release_kind(version) && !programTest) say(PWS_MSG_TA_GOLD_NO_GOLD_PREFS, PWS_MSG_TA_ERROR);
    if (!release_kind(version) && programTest) say(PWS_MSG_TA_NONGOLD_GOLD_PREFS, PWS_MSG_TA_ERROR);
    if (version == prefsVersion) {
        UFLDestroy(builtin);
        return 1;
    }
    const bool exists = TUPathExists(path.c_str()) == 0;
    // With "5.10" on disk and "5.9" built in the comparison gives 1 and the file stays. An
    // existing form without a version counts as older and is replaced.
    if (exists && !prefsVersion.empty() && ComparePrefsVersions(prefsVersion, version) > 0) {
        // A newer program wrote this form: an older one leaves it alone.
        UFLDestroy(builtin);
        return 1;
    }
    if (!exists) {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) ensure_folder(path.substr(0, slash));
    } else {
        PWSObject *old = UFLReadForm(path.c_str(), 2);
        if (!old) {
            UFLDestroy(builtin);
            say(PWS_MSG_TA_OUT_OF_MEMORY, PWS_MSG_TA_ERROR);
            return 0;
        }
        // The user's values of the settings pages (every page after the first).
        PWSObject *first = UFLGetChildren(old);
        // Starting from the second page means that anything on the first comes from the built-in
        // form.
        for (PWSObject *page = first ? UFLGetNext(first) : nullptr; page; page = UFLGetNext(page)) {
            for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
                const int16_t code = UFLGetRefCode(item);
                // Only these item kinds are carried over; all others keep what the built-in form
                // has.
                if (code != int16_t(FL_ITEM_CHECK) && code != int16_t(FL_ITEM_COMBOBOX) &&
                    code != int16_t(FL_ITEM_FIELD) && code != int16_t(FL_ITEM_LIST) &&
                    code != int16_t(FL_ITEM_POPUP) && code != int16_t(FL_ITEM_RADIO))
                    continue;
                char *type = nullptr, *value = nullptr, *compute = nullptr, *identifier = nullptr;
                if (UFLGetInfo(item, &type, &value, &compute, &identifier) != 0 || !identifier) continue;
                // The same form of reference that Read uses, for example "*.R2C_CHECK.value". It
                // finds the setting by name, so an item may have moved to another page.
                const std::string reference = std::string("*.") + identifier + ".value";
                char *old_value = nullptr;
                if (UFLGetLiteralByRef(old, reference.c_str(), 0, &old_value) == 0 && old_value)
                    UFLSetLiteralByRef(builtin, reference.c_str(), 0, old_value);
                // Clears what a failed lookup or store may have left, so that one item does not
                // disturb the next.
                TEClearError(theGlobalSystem);
            }
        }
        UFLDestroy(old);
        // The replaced form is kept beside the new one.
        TUMakeBackupFile(path.c_str());
    }
    const int16_t written = UFLWriteForm(builtin, path.c_str(), nullptr, 0);
    UFLDestroy(builtin);
    // A failed write does not stop the program: the error is cleared and the settings already read
    // remain in use.
    if (written != 0) TEClearError(theGlobalSystem);
    return 1;
}

int TAppConfig::DeleteStaleFiles(const std::string &folder, const char *pattern, time_t before) {
    // Only the program's own temporary folder is cleaned.
    uintptr_t registered = 0;
    const std::string core = TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &registered) == 0 && registered
                                 ? reinterpret_cast<const char *>(registered)
                                 : "";
    // The comparison is by text, so the same folder written with a trailing slash does not match
    // and nothing is deleted.
    if (folder.empty() || (folder != core && folder != pw::temp_dir())) return 0;
    int deleted = 0;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return 0;
    // Checking and deleting go through this descriptor, so both act on the folder that was opened
    // even if its path changes meanwhile. It belongs to dir, and closedir closes it.
    const int dfd = dirfd(dir);
    // Names are collected first so that no entry is removed while readdir is still walking the
    // folder.
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) names.push_back(entry->d_name);
    for (const std::string &name : names) {
        if (!TUCIMatchWildcards(pattern, name.c_str())) continue;
        struct stat st;
        // Never through a link, only regular files of the user.
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        // Strictly older than the limit; a file that cannot be removed is passed over and not
        // counted.
        if (st.st_mtime < before && unlinkat(dfd, name.c_str(), 0) == 0) ++deleted;
    }
    closedir(dir);
    return deleted;
}

}  // namespace tessform
