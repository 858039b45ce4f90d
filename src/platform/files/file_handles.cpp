// File handles of the file built-ins: whole-file copies in memory.
#include "platform/files/file_handles.h"

#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Keeps an open file as a byte vector plus a position, so reads, writes and seeks involve no disk
// access. LoadSave_fopen fills the vector through ReadInto and records a write-back name for
// writable modes; LoadSave_fclose stores the whole vector under that name and deletes the handle,
// which must not be used afterwards. The functions between them share the position and expect a
// non-null handle.
bool HasLetter(const char* mode, char letter) { return std::strchr(mode, letter) != nullptr; }

enum class Read { kDone, kMissing, kRefused };

// Reads the whole file from the bundle, else from the save area, into the handle. The readers
// say ENOMEM when a file is there but its bytes' memory was refused.
Read ReadInto(LoadSaveFile& file, const char* name)
{
    size_t size = 0;
    errno = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    // The save area is tried only if the bundle gave nothing for a reason other than memory.
    // Falling through on ENOMEM could open a different file of the same name.
    if (data == nullptr && errno != ENOMEM) data = LoadSave_ReadSaveFile(name, &size);
    if (data == nullptr) return errno == ENOMEM ? Read::kRefused : Read::kMissing;
    // The bytes are copied into the vector, so the reader's block is freed at once. An empty file
    // gives a non-null block with size 0 and still counts as read.
    file.contents.assign(data, data + size);
    MemoryManager::Free(data);
    return Read::kDone;
}

// Numbers in game files are written with a '.' whatever the user's locale says.
locale_t CLocale()
{
    // Created on the first call and shared by later ones for the rest of the run.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Bytes strtod may consume: digits, signs, the point, exponent and hex letters, "inf",
// "nan" and nan's "(chars)".
bool NumberByte(uint8_t c) { return std::isalnum(c) || c == '.' || c == '+' || c == '-' || c == '(' || c == ')' || c == '_'; }

}  // namespace

LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    LoadSaveFile* file = nullptr;
    bool text = HasLetter(mode, 't');
    bool append = HasLetter(mode, 'a');
    if (HasLetter(mode, 'r') || append) {
        auto* candidate = new LoadSaveFile;
        const Read read = ReadInto(*candidate, name);
        if (read == Read::kDone) {
            file = candidate;
            const auto& c = file->contents;
            // The mark is stepped over, not removed: ftell starts at 3, and a write-back keeps the
            // three bytes.
            if (text && c.size() >= 3 && c[0] == 0xEF && c[1] == 0xBB && c[2] == 0xBF) file->position = 3;
        } else {
            delete candidate;
        }
        // A file that is there but could not be read opens no handle: a writable one would
        // write back without its contents. errno tells the caller, which says so.
        if (read == Read::kRefused) {
            // Set again after the delete, so the caller sees ENOMEM whatever freeing did to errno.
            errno = ENOMEM;
            return nullptr;
        }
    }
    if (HasLetter(mode, '+') || append || HasLetter(mode, 'w')) {
        // No handle exists yet for a plain "w", or for "a" and "r+" when the file is missing;
        // these start with empty contents.
        if (file == nullptr)
            file = new LoadSaveFile;
        else if (append)
            file->position = file->contents.size();
        // The game's name is kept, not the path the bytes came from, because LoadSave_WriteFile
        // maps it afresh on close.
        file->writeBackName = name;
        file->writable = true;
    }
    if (file != nullptr) file->textMode = text;
    return file;
}

bool LoadSave_fclose(LoadSaveFile* file)
{
    if (file == nullptr) return false;
    bool ok = true;
    // A writable handle is stored even if nothing was written to it. The handle is freed whether
    // or not this succeeds, so a failed close cannot be repeated.
    if (file->writable && !file->writeBackName.empty())
        ok = LoadSave_WriteFile(file->writeBackName.c_str(), file->contents.data(), file->contents.size());
    delete file;
    return ok;
}

size_t LoadSave_ftell(const LoadSaveFile* file) { return file->position; }

size_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int whence)
{
    int64_t size = static_cast<int64_t>(file->contents.size());
    int64_t base;
    switch (whence) {
        case 0: base = 0; break;
        case 1: base = static_cast<int64_t>(file->position); break;
        case 2: base = size; break;
        default: return file->position;
    }
    // With 10 bytes, whence 2 and offset -3 give 7; offset -20 gives -10, which becomes 0.
    int64_t target = base + offset;
    if (target < 0) target = 0;
    if (target > size) target = size;
    file->position = static_cast<size_t>(target);
    return file->position;
}

bool LoadSave_feof(const LoadSaveFile* file) { return file->position >= file->contents.size(); }

int LoadSave_fgetc(LoadSaveFile* file)
{
    if (file->position >= file->contents.size()) {
        ++file->position;
        return -1;
    }
    return file->contents[file->position++];
}

bool LoadSave_IsLineEnd(const LoadSaveFile* file)
{
    if (file->position >= file->contents.size()) return true;
    uint8_t c = file->contents[file->position];
    return c == '\r' || c == '\n';
}

size_t LoadSave_ReadReal(LoadSaveFile* file, double* value)
{
    *value = 0.0;
    const auto& c = file->contents;
    while (file->position < c.size() && std::isspace(c[file->position])) ++file->position;
    std::string digits;
    // The bytes are copied because strtod needs a terminator and the contents have none. The
    // filter may take too much: "12.5kg" is copied whole, then strtod stops after 4 characters and
    // the position moves by 4.
    for (size_t i = file->position; i < c.size() && NumberByte(c[i]); ++i) digits += static_cast<char>(c[i]);
    if (digits.empty()) return 0;
    char* end = nullptr;
    double v = strtod_l(digits.c_str(), &end, CLocale());
    size_t used = static_cast<size_t>(end - digits.c_str());
    // No number was found, as with "abc"; the position stays after the skipped white space.
    if (used == 0) return 0;
    *value = v;
    file->position += used;
    return used;
}

size_t LoadSave_fread(void* dest, size_t elementSize, size_t count, LoadSaveFile* file)
{
    size_t want = elementSize * count;
    if (file->position >= file->contents.size() || want == 0) return 0;
    // A short read is counted in bytes, not elements: 3 elements of 4 bytes with 10 bytes left
    // copy 10 and return 10.
    size_t n = std::min(want, file->contents.size() - file->position);
    std::memcpy(dest, file->contents.data() + file->position, n);
    file->position += n;
    return n;
}

size_t LoadSave_fwrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* file)
{
    size_t n = elementSize * count;
    if (n == 0) return 0;
    // Growing fills gaps with zeros: with size 5 and position 6, reached by fgetc at the end,
    // writing 2 bytes gives size 8 and a zero at index 5.
    if (file->position + n > file->contents.size()) file->contents.resize(file->position + n);
    std::memcpy(file->contents.data() + file->position, src, n);
    file->position += n;
    return n;
}

size_t LoadSave_fputs(LoadSaveFile* file, const char* text)
{
    if (text == nullptr || text[0] == '\0') return 0;
    std::string out;
    for (const char* p = text; *p; ++p) {
        // "a\nb" becomes 4 bytes, while "a\r\nb" stays as it is. Testing p == text first keeps
        // p[-1] from reading before the text.
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return LoadSave_fwrite(out.data(), 1, out.size(), file);
}
