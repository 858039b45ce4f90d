// The executable path, the bundle and the working-directory text.
#include "platform/files/bundle.h"

#include "core/system/console.h"
#include "platform/files/files.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Maps game file names to paths under the bundle prefix and keeps the executable path and the
// working-directory text in file-level variables. The existence test and the reader both go
// through LoadSave_BundlePath, so a name it refuses gets no disk access from them. Until
// InitWorkingDirectory has run, the working-directory text is null and nothing is stripped from a
// name.
constexpr const char* kBundlePrefix = "assets/";

bool g_exePathRead = false;
std::string g_exePath;
std::string g_workingDirectory;
bool g_workingDirectorySet = false;

// readlink does not say whether it cut the target: grow the buffer until the target fits.
std::string ReadLinkWhole(const char* link)
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t got = readlink(link, buffer.data(), buffer.size());
        if (got < 1) return {};
        // Only a strictly shorter result is known to be whole: 4096 bytes in a 4096-byte buffer
        // lead to another try with 8192.
        if (static_cast<size_t>(got) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(got));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

const std::string& GetExecutablePath()
{
    if (!g_exePathRead) {
        g_exePath = ReadLinkWhole("/proc/self/exe");
        g_exePathRead = true;
        DebugConsole->Output("ExeName= %s\n", g_exePath.c_str());
    }
    return g_exePath;
}

const char* GetBundlePrefix() { return kBundlePrefix; }

void InitWorkingDirectory()
{
    if (!g_workingDirectorySet) {
        g_workingDirectory = kBundlePrefix;
        g_workingDirectorySet = true;
    }
}

const char* GetWorkingDirectory() { return g_workingDirectorySet ? g_workingDirectory.c_str() : nullptr; }

bool LoadSave_BundlePath(std::string& out, const char* name)
{
    out.clear();
    if (name == nullptr) return false;
    std::string_view rest(name);
    const char* wd = GetWorkingDirectory();
    // Stripping comes before the containment test, so "assets/Maps/A.txt" becomes
    // "assets/maps/a.txt", while "assets//x" leaves "/x" and is refused.
    if (wd != nullptr && rest.starts_with(wd)) rest.remove_prefix(std::strlen(wd));
    if (!File_IsContainedName(rest)) return false;
    out = kBundlePrefix;
    File_AppendLowerCase(out, rest);
    File_ForwardSlashes(out);
    return true;
}

bool LoadSave_BundleFileExists(const char* name)
{
    std::string path;
    return LoadSave_BundlePath(path, name) && PathExists(path.c_str());
}

uint8_t* LoadSave_ReadBundleFile(const char* name, size_t* outSize)
{
    if (outSize) *outSize = 0;
    // A refused name returns without setting errno; an old ENOMEM left here would look like
    // refused memory to ReadInto.
    errno = 0;
    std::string path;
    if (!LoadSave_BundlePath(path, name)) return nullptr;
    return LoadSave_ReadWholeFile(path.c_str(), outSize);
}
