// Reading the environment's locale name without switching the process locale.
#include "platform/locale_name.h"

#include <cstdlib>
#include <initializer_list>

namespace {

char g_Language[3] = "en";

// The name the environment selects, or null when no variable names one.
const char* EnvironmentLocale()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0')
            return name;
    }
    return nullptr;
}

}  // namespace

const char* Platform_GetLanguage()
{
    if (const char* name = EnvironmentLocale()) {
        g_Language[0] = name[0];
        g_Language[1] = name[1];   // a one-character name ends here
        g_Language[2] = '\0';
    }
    return g_Language;
}
