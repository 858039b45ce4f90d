// The executable's own place and the read-only bundle: the executable path, the bundle
// directory "assets/" beside it (the working directory is the executable's directory), the
// working-directory text that games see, and the mapping of game file names into the bundle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The full path of the running executable, read once from /proc/self/exe ("ExeName= %s");
// an empty text when it cannot be read.
const std::string& GetExecutablePath();

// "assets/": the bundle directory, relative to the working directory.
const char* GetBundlePrefix();

// The working-directory text of the built-in working_directory: null until the game file is
// located, then "assets/".
void InitWorkingDirectory();
const char* GetWorkingDirectory();

// Maps a game file name into the bundle: "assets/" + the lower-cased name without its
// leading working-directory text, backslashes turned into '/'. A null name, an absolute
// name or one with a ".." segment gives an empty path and false.
bool LoadSave_BundlePath(std::string& out, const char* name);

// True when the mapped bundle path exists (a file or a directory).
bool LoadSave_BundleFileExists(const char* name);

// The whole mapped bundle file in a new memory-manager block, or null (with errno ENOMEM when
// the file is there but its bytes' memory was refused: see LoadSave_ReadWholeFile).
uint8_t* LoadSave_ReadBundleFile(const char* name, size_t* outSize);
