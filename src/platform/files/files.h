// File-system helpers: the parts of a path (directory, name, extension), directories, and
// whole-file reads and writes. Paths are used as given; mapping game file names onto the
// save area and the bundle is save_area.h's and bundle.h's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text before the last '/' or '\'; empty when there is none or it is the first character.
std::string File_GetDirectory(std::string_view path);
// The text after the last '/' or '\', or the whole path.
std::string File_GetName(std::string_view path);
// The text from the last '.' of the whole path on, dot included; empty when there is none.
std::string File_GetExtension(std::string_view path);
// A copy of the whole path: this platform has no drives.
std::string File_GetDrive(std::string_view path);

// Game file names. A game names its files relative to the save area or the bundle: a
// name that is absolute or has a ".." segment (with either separator) would leave them.
bool File_IsContainedName(std::string_view name);
// Appends the name with its ASCII capitals lower-cased (other bytes, UTF-8 included, are
// kept as they are).
void File_AppendLowerCase(std::string& out, std::string_view name);
// Turns every backslash into '/'.
void File_ForwardSlashes(std::string& path);

// True when the path exists (a file, a directory or anything else).
bool PathExists(const char* path);
// True when the path exists and is a directory.
bool DirectoryExists(const char* path);

// Creates the directory and its missing parents with permissions rwxrwxr-x. One trailing
// separator is ignored; a path shorter than 3 characters or an existing directory counts as
// present; a relative path whose top component is missing fails (its parent is empty). Each
// directory made is synced into its parent before the next is made.
bool CreateDirectoryRecursive(std::string_view path);
// Creates the directory of a file about to be written: the path up to its last '\' or, when
// there is none, its last '/'. A path without a separator creates nothing (true).
bool CreateDirectoryForFile(std::string_view path);

// Reads a whole regular file into a new zero-filled memory-manager block that holds one
// zero byte after the data (so text parsers stop at the end). The caller frees it with
// MemoryManager::Free. Null when the file cannot be opened or is not a regular file (a pipe
// nobody writes is refused without waiting). Null with errno ENOMEM when the file is there but
// the memory for its bytes was refused, and only then: a caller tells that from a missing file,
// since it is no answer a game may take for "no such file" (its own file written over, another
// file read in its place).
uint8_t* LoadSave_ReadWholeFile(const char* path, size_t* outSize);

// Writes a whole file so that a failure never replaces a good file: the data goes to a
// temporary file beside it, is flushed to the disc and then renamed over the target. Short
// writes, a full disc and close failures are reported on the debug output and answer false.
bool File_WriteWhole(const char* path, const void* data, size_t length);
