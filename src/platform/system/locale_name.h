// The language the user's environment asks for, as the two-character name games read through
// os_get_language. The process locale is left alone: numbers keep their decimal point.
#pragma once

// The first two characters of the name of the locale the environment selects for all
// categories ("C" for the POSIX locale). The answer lives in a buffer that starts as "en" and
// keeps its last contents while the environment names a locale the system cannot set.
const char* Platform_GetLanguage();
