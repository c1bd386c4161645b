/*
 * ta_version.cpp - the program's title and version, and the texts of its About box.
 */
#include <cstdio>

#include "tessform/app/ta_app.h"
#include "ta_ids.h"

namespace tessform {

std::string GetProductTitle() { return LoadProgramText(PWS_MSG_TA_PRODUCT_TITLE); }

std::string GetVersionText() {
    // Room enough for three int values of up to 11 characters each, two dots and the closing zero,
    // 36 in all, so the text is not cut short.
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionRelease);
    return text;
}

std::string GetVersionString() {
    std::string text = GetVersionText();
    // Keeps what stands before the first blank; a text without one is returned whole.
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) text.erase(blank);
    return text;
}

// Major goes into the top byte and minor into the next, while the low 16 bits stay zero: 2.5 gives
// 0x02050000, whatever the release. Minor has to stay below 256, or it would carry into major.
uint32_t GetVersionNumber() { return uint32_t(kVersionMajor * 256 + kVersionMinor) << 16; }

std::string AboutCaption() { return FormatProgramText(PWS_MSG_TA_ABOUT_CAPTION, GetProductTitle().c_str()); }

std::string AboutTitleText() {
    return GetProductTitle() + "\r\n" +
           FormatProgramText(PWS_MSG_TA_ABOUT_VERSION, kVersionMajor, kVersionMinor, kVersionRelease);
}

std::string AboutNotices() {
    return "Pagewise reads, shows, fills in, computes, checks, signs, prints and submits electronic forms.\n\n"
           "Written by the Pagewise developers.\n\n"
           "Questions and reports go to the project's issue tracker.\n\n"
           "This program uses the PNG reference library (libpng), the Independent JPEG Group's JPEG "
           "library, the zlib compression library by Jean-loup Gailly and Mark Adler, and the Hunspell "
           "spelling engine.\n\n";
}

}  // namespace tessform
