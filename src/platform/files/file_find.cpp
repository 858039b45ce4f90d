// Wildcard searches with glob(3), names converted with iconv(3).
#include "platform/files/file_find.h"

#include <glob.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>

#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"

void CFileFindList::Add(const char* name)
{
    if (name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    for (const std::string& known : names)
        if (known == name) return;
    names.emplace_back(name);
}

void CFileFindList::Clear()
{
    names.clear();
    index = 0;
}

namespace {

// The character set named by LANG ("UTF-8" when it names none).
std::string LangCharset()
{
    const char* lang = std::getenv("LANG");
    const char* dot = lang ? std::strchr(lang, '.') : nullptr;
    if (dot == nullptr || dot[1] == '\0') return "UTF-8";
    std::string charset(dot + 1);
    size_t at = charset.find('@');
    if (at != std::string::npos) charset.resize(at);
    return charset;
}

// The name in UTF-8; unconverted when there is no converter or the bytes do not convert.
std::string ToUtf8(iconv_t converter, const std::string& name)
{
    if (converter == reinterpret_cast<iconv_t>(-1)) return name;
    std::string out(name.size() * 3 + 3, '\0');
    char* in = const_cast<char*>(name.data());
    size_t inLeft = name.size();
    char* dest = out.data();
    size_t outLeft = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &dest, &outLeft) == size_t(-1)) return name;
    out.resize(out.size() - outLeft);
    return out;
}

// The root with the pattern matcher's special characters escaped, so a game or directory
// name holding them matches only itself.
std::string EscapeRoot(const std::string& root)
{
    std::string out;
    for (char c : root) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

void Search(CFileFindList* list, iconv_t converter, const std::string& pattern, const std::string& root)
{
    if (pattern.empty() || root.empty() || pattern.compare(0, root.size(), root) != 0) return;
    std::string escaped = EscapeRoot(root) + pattern.substr(root.size());
    glob_t found{};
    if (glob(escaped.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::string path = found.gl_pathv[i];
            // A pattern such as ".?" matches "..": such a match lies outside the root.
            if (path.compare(0, root.size(), root) != 0 || !File_IsContainedName(path.substr(root.size()))) continue;
            size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            list->Add(ToUtf8(converter, name).c_str());
        }
    }
    globfree(&found);
}

}  // namespace

void Platform_FindFiles(CFileFindList* list, const std::string& savePattern, const std::string& bundlePattern)
{
    iconv_t converter = iconv_open("UTF-8", LangCharset().c_str());
    Search(list, converter, savePattern, GetSavePrePend());
    Search(list, converter, bundlePattern, GetBundlePrefix());
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
}

int Platform_GetFileAttributes(const char*) { return 0; }
