// What the file built-ins share: the mapping of a game's file name to the path a built-in
// opens (a name that would leave the save area or the bundle maps to nothing), and number
// formatting and scanning in the C locale.
#pragma once

#include <locale.h>

#include <string>

// The save-area path when the name exists there, else the bundle path when it exists there.
// False when it exists in neither place (or the name is refused).
bool FilePath_Existing(const char* name, std::string& out);
// As FilePath_Existing, falling back to the save-area path of a file not yet made.
bool FilePath_ExistingOrSave(const char* name, std::string& out);

// The C locale, for numbers that games read from and write into files.
locale_t File_CLocale();

// Makes the C locale the calling thread's locale for the life of the object.
class CNumberLocale {
public:
    CNumberLocale() : m_previous(uselocale(File_CLocale())) {}
    ~CNumberLocale() { uselocale(m_previous); }
    CNumberLocale(const CNumberLocale&) = delete;
    CNumberLocale& operator=(const CNumberLocale&) = delete;

private:
    locale_t m_previous;
};
