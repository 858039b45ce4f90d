// The language the user's environment asks for, as the two-character name games read through
// os_get_language. The process locale is left alone: numbers keep their decimal point.
#pragma once

// The first two characters of the locale name the environment selects for all categories
// (LC_ALL, else LC_CTYPE, else LANG; an empty variable counts as unset). The answer lives in
// a buffer that starts as "en" and keeps its last contents while no name is set.
const char* Platform_GetLanguage();
