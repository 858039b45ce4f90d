// Reading the environment's locale name without switching the process locale: a locale object
// made from the environment answers what setting the process locale would have reported.
#include "platform/system/locale_name.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace {

char g_Language[3] = "en";

// The name setlocale(LC_ALL, "") would report: the one name when every category has it, else a
// composite name, which begins with "LC_CTYPE=". False when the environment names a locale
// the system cannot set.
bool EnvironmentLocaleName(std::string& out)
{
    locale_t locale = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (locale == locale_t(0))
        return false;
    static const int kCategories[] = {LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES, LC_PAPER,
                                      LC_NAME, LC_ADDRESS, LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION};
    out = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), locale);
    for (int category : kCategories)
        if (out != nl_langinfo_l(_NL_LOCALE_NAME(category), locale)) {
            out = "LC_CTYPE=" + out;
            break;
        }
    freelocale(locale);
    return true;
}

}  // namespace

const char* Platform_GetLanguage()
{
    std::string name;
    if (EnvironmentLocaleName(name)) {
        g_Language[0] = name[0];
        g_Language[1] = name.size() > 1 ? name[1] : '\0';   // a one-character name ends here
        g_Language[2] = '\0';
    }
    return g_Language;
}
