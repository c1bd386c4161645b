/*
 * ta_prefs.h - the viewer's settings (TAppConfig), read from the preferences form
 * prefs.frm.  The program carries the current preferences form built in: it is
 * written out when the user has none, used when the file cannot be read, and
 * replaces an older user's form, carrying the user's values over (a newer one is
 * never overwritten, and a replaced file keeps a backup).  TAppConfig also owns the
 * program's working folders (temp, modules, include) and the start-up clean-up of
 * stale temporary files.
 */
#ifndef TA_PREFS_H
#define TA_PREFS_H

#include <cstdint>
#include <ctime>
#include <string>

struct PWSObject;

namespace tessform {

/* The built-in preferences form: its bytes and length. */
const unsigned char *BuiltinPrefsFormBytes(size_t *length);

class TAppConfig {
public:
    /* programFolder: where the folders derive from when no XDG folder is given. */
    TAppConfig();
    ~TAppConfig();
    TAppConfig(const TAppConfig &) = default;
    TAppConfig &operator=(const TAppConfig &) = default;
    /* Equal in every field but the certificate filter, off-line, date order and version. */
    bool operator==(const TAppConfig &other) const;

    enum ResetKind { kConstruct = 1, kBeforeRead = 2, kDestruct = 3 };
    void Reset(int kind);
    /* 0, or -1 when no form could be read (the previous values stay). */
    int Read(const std::string &path);
    void Apply();
    /* 1 to go on, 0 to end the program. */
    int UpgradePrefsForm(const std::string &path);
    /* 1 when the file exists already, 0 when the built-in bytes were written (-1 when
     * they could not be). */
    int WriteDefaultPrefsForm(const std::string &path);
    /* Where the user's preferences form lives: $XDG_CONFIG_HOME/pagewise/prefs/prefs.frm
     * (~/.config when unset), shared with the submission program. */
    static std::string PrefsFilePath();
    /* The built-in form as a node tree (the caller destroys it), or none. */
    static PWSObject *LoadBuiltinPrefsForm();
    /* Deletes the regular files of folder matching pattern (case ignored) made before
     * before; links and folders are passed over.  The number deleted. */
    static int DeleteStaleFiles(const std::string &folder, const char *pattern, time_t before);

    // ---- the settings, in the order of the record ----
    int32_t printFitMode = 0;
    bool radiosAsChecks = false;
    bool emptyRadios = false;
    bool noScroll = false;
    bool singleFieldLine = false;
    bool printFormBorder = true;
    bool oneJobForAllPages = true;
    bool blackAndWhite = false;
    bool integralDotRatio = false;
    std::string mailHost;
    std::string returnAddress;
    std::string certFilter;
    bool offLine = false;
    int32_t dateOrder = 1;
    std::string prefsVersion;
    bool directNetworkDisabled = true;
    int32_t timeoutWithoutKey = 180;
    int32_t timeoutWithKey = 300;
    int32_t defaultFontSize = 12;
    bool fixedFont = false;
    bool boundary = false;
    bool debug = false;
    bool predictiveChecking = false;
    double redGamma = 1.0, greenGamma = 1.0, blueGamma = 1.0;
    std::string tempFolder, modulesFolder, includeFolder;
    uint32_t modeFlags = 0;  // bit 0 absolute conversion, bit 1 ignore the save format
    // Images decoded: at most so many million pixels per image and per form.
    int32_t imageMegapixels = kDefaultImageMegapixels;
    int32_t formImageMegapixels = kDefaultFormImageMegapixels;
    static constexpr int32_t kDefaultImageMegapixels = 25, kDefaultFormImageMegapixels = 100;

private:
    void MakeFolders();
};

/* Version texts "a.b.c[ kind]" compared in order (numbers as numbers): <0, 0, >0. */
int ComparePrefsVersions(const std::string &a, const std::string &b);

/* The process's settings (none before start-up). */
TAppConfig *AppConfig();
void SetAppConfig(TAppConfig *config);

}  // namespace tessform

#endif
