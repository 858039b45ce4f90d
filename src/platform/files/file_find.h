// The directory scan behind file_find_first: the list of names a search found and the
// platform's wildcard search of the save area and the bundle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names of the last search, each once, in the order they were found; "." and ".." are
// never listed.
struct CFileFindList {
    int32_t index = 0;
    std::vector<std::string> names;

    void Add(const char* name);
    void Clear();
};

// Expands the save-area pattern, then the bundle pattern (either may be empty: not searched)
// with the system's pattern matcher, and adds the last path component of each match,
// converted to UTF-8 from the character set of LANG. A match must stay below its pattern's
// own root (the save prefix or the bundle directory); others are dropped, and so are the
// temporary files of writes in progress or interrupted.
void Platform_FindFiles(CFileFindList* list, const std::string& savePattern, const std::string& bundlePattern);

// Attributes of an existing file: none are reported on this platform.
int Platform_GetFileAttributes(const char* path);
