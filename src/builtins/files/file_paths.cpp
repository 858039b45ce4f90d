// File-name mapping and the C locale of the file built-ins.
#include "builtins/files/file_paths.h"

#include "platform/files/bundle.h"
#include "platform/files/save_area.h"

// Resolves names against the save area before the bundle, so a saved file hides a bundled one, and
// supplies the number locale.
bool FilePath_Existing(const char* name, std::string& out)
{
    out.clear();
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(out, name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(out, name);
    return false;
}

bool FilePath_ExistingOrSave(const char* name, std::string& out)
{
    return FilePath_Existing(name, out) || LoadSave_SavePath(out, name);
}

locale_t File_CLocale()
{
    // Created on the first call and never freed; later calls share it.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
