// Platform operations behind the file and program built-ins that this platform answers
// with fixed results: programs and shells are not launched, directories are not destroyed
// through this path, and no temporary directory is set.
#pragma once

#include <string>

bool Platform_ExecuteShell(const char* command, const char* arguments, const char* runDirectory);  // false
bool Platform_ExecuteProgram(const char* program, const char* arguments, const char* directory, bool wait);  // false
std::string Platform_GetRunDirectory();                 // empty
void Platform_DirectoryDestroy(const char* mappedPath); // nothing
const char* Platform_GetTempDirectory();                // null: never set here

// The value of an environment variable; false when it is not set.
bool Platform_GetEnvironmentVariable(const char* name, std::string& value);
