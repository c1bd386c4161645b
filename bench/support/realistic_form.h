// Forms like the ones users fill in, for the benchmarks that measure opening, reading
// and holding a form: pages of 50 fields, each field with a label, a value, a size, a
// format and a font; about one field in ten computed (a compute every 2.5 KB or so),
// adding two amounts of the same page; labels and values partly outside ASCII (accented
// Latin, German, Greek and Japanese texts), as a form for a European or Asian office
// holds.  The same form is written in XFDL 4.0.0 and in UFDL 4.0.0, grown page by page
// until it reaches the size asked for.
#ifndef PWS_REALISTIC_FORM_H
#define PWS_REALISTIC_FORM_H

#include <cstddef>
#include <string>

namespace realform {

constexpr int kFieldsPerPage = 50;

enum class Language { Xfdl, Ufdl };

namespace detail {

// Label and value texts, about a third of them with non-ASCII letters.
inline const char *label_text(int i) {
    static const char *const labels[] = {
        "Surname",       "Prénom",         "Date of birth", "Straße und Hausnummer", "Postal code", "Ville",
        "Amount",        "Δήμος",          "Telephone",     "Société",               "Account",     "氏名",
        "Reference",     "Größe der Firma", "Country",       "E-mail",
    };
    return labels[i % (sizeof labels / sizeof labels[0])];
}

inline const char *value_text(int i) {
    static const char *const values[] = {
        "Jürgen Müller",  "Ottawa",  "1974-03-12", "Königstraße 17", "K1A 0B1", "Besançon",
        "1250.00",        "Αθήνα",   "613 555 0199", "Crédit Agricole", "004-1234-567", "山田太郎",
        "REF-2024-00815", "groß",    "Canada",       "someone@example.com",
    };
    return values[i % (sizeof values / sizeof values[0])];
}

inline void xfdl_field(std::string &t, int page, int i, const std::string &compute) {
    const std::string sid = "FIELD" + std::to_string(i);
    t += "\t\t<field sid=\"" + sid + "\">\r\n";
    t += "\t\t\t<label>" + std::string(label_text(i)) + " (" + std::to_string(page) + "." + std::to_string(i) +
         ")</label>\r\n";
    if (!compute.empty())
        t += "\t\t\t<value content=\"compute\">\r\n\t\t\t\t<cval>0</cval>\r\n\t\t\t\t<compute>" + compute +
             "</compute>\r\n\t\t\t</value>\r\n";
    else if (i % 4 == 0)  // the amounts the computes add
        t += "\t\t\t<value>" + std::to_string(i * 10) + ".50</value>\r\n";
    else
        t += "\t\t\t<value>" + std::string(value_text(i)) + "</value>\r\n";
    t += "\t\t\t<size content=\"array\">\r\n\t\t\t\t<ae>30</ae>\r\n\t\t\t\t<ae>1</ae>\r\n\t\t\t</size>\r\n";
    t += "\t\t\t<format content=\"array\">\r\n\t\t\t\t<ae>";
    t += i % 4 == 0 ? "dollar" : "string";
    t += "</ae>\r\n\t\t\t\t<ae>optional</ae>\r\n\t\t\t</format>\r\n";
    t += "\t\t\t<font content=\"array\">\r\n\t\t\t\t<ae>Helvetica</ae>\r\n\t\t\t\t<ae>10</ae>\r\n"
         "\t\t\t\t<ae>plain</ae>\r\n\t\t\t</font>\r\n";
    t += "\t\t</field>\r\n";
}

inline void ufdl_field(std::string &t, int page, int i, const std::string &compute) {
    t += "     FIELD" + std::to_string(i) + " = new field\r\n     {\r\n";
    t += "          label = \"" + std::string(label_text(i)) + " (" + std::to_string(page) + "." +
         std::to_string(i) + ")\";\r\n";
    if (!compute.empty())
        t += "          value<\"0\"> = " + compute + ";\r\n";
    else if (i % 4 == 0)
        t += "          value = \"" + std::to_string(i * 10) + ".50\";\r\n";
    else
        t += "          value = \"" + std::string(value_text(i)) + "\";\r\n";
    t += "          size = [\"30\", \"1\"];\r\n";
    t += std::string("          format = [\"") + (i % 4 == 0 ? "dollar" : "string") + "\", \"optional\"];\r\n";
    t += "          font = [\"Helvetica\", \"10\", \"plain\"];\r\n     }\r\n";
}

}  // namespace detail

// A form of at least `bytes` bytes (whole pages) in the language asked for.
inline std::string make(Language language, size_t bytes) {
    const bool xfdl = language == Language::Xfdl;
    std::string t = xfdl ? "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.0.0\">\r\n"
                         : "version = \"4.0.0\";\r\n";
    size_t sinceCompute = 0;
    for (int page = 1; t.size() < bytes; ++page) {
        if (xfdl)
            t += "\t<page sid=\"PAGE" + std::to_string(page) + "\">\r\n";
        else
            t += "PAGE" + std::to_string(page) + " = new page\r\n{\r\n";
        for (int i = 1; i <= kFieldsPerPage; ++i) {
            const size_t before = t.size();
            std::string compute;
            // A compute once 2.5 KB have gone by, adding the page's two amounts before it.
            if (sinceCompute >= 2500 && i > 8) {
                const int a = (i - 1) / 4 * 4, b = a - 4;
                compute = "FIELD" + std::to_string(a) + ".value + FIELD" + std::to_string(b) + ".value";
                sinceCompute = 0;
            }
            if (xfdl)
                detail::xfdl_field(t, page, i, compute);
            else
                detail::ufdl_field(t, page, i, compute);
            sinceCompute += t.size() - before;
        }
        t += xfdl ? "\t</page>\r\n" : "}\r\n";
    }
    if (xfdl) t += "</XFDL>\r\n";
    return t;
}

}  // namespace realform

#endif
