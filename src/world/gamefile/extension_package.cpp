// Reading the EXTN chunk into packages.
#include "world/gamefile/extension_package.h"

#include <cstdio>

#include "core/maths/random.h"
#include "assets/game_file.h"

namespace {

// Walks the EXTN chunk from its offset table down through package, file and function records and
// builds heap-allocated packages from them. Each record reader checks that its fixed part and its
// list lie inside the game file before reading them, and a failure at any depth comes back up as
// false, so that Extension_Load drops what it had read. The slots of s_packages own their
// packages; a null slot stands for a zero offset.
std::vector<ExtensionPackage*> s_packages;

constexpr int32_t kMaxArgs = 16;

bool Fail() { return GameFile_Fail("the EXTN chunk could not be read"); }

// A text offset into out ("" for 0).
bool Text(uint32_t offset, std::string& out)
{
    const char* text = nullptr;
    if (!GameFile_Text(offset, &text))
        return false;
    out = text ? text : "";
    return true;
}

// A list {int32 count, count offsets} at a file offset; the count is bounded by the bytes left.
bool List(uint64_t at, int32_t& count)
{
    if (!GameFile_Has(at, 4))
        return false;
    count = ReadS32(g_GameData.base + at);
    // The size is worked out in 64 bits: a count of 0x40000000 would wrap to 0 bytes in 32 bits
    // and pass.
    return count >= 0 && GameFile_Has(at + 4, 4 * uint64_t(count));
}

bool ReadFunction(uint32_t at, ExtensionFunction& fn)
{
    if (at == 0 || !GameFile_Has(at, 24))
        return false;
    const uint8_t* p = g_GameData.base + at;
    fn.id = ReadS32(p + 4);
    fn.convention = ReadS32(p + 8);
    fn.resultType = ReadS32(p + 12);
    fn.argCount = ReadS32(p + 20);
    if (!Text(ReadU32(p), fn.name) || !Text(ReadU32(p + 16), fn.externalName))
        return false;
    // The id later sizes the id tables and argTypes has 16 places, so both are bounded before the
    // loop writes. With 3 arguments the record must reach 24 + 12 = 36 bytes.
    if (fn.id < 0 || fn.id >= kExtensionIdLimit || fn.argCount < 0 || fn.argCount > kMaxArgs ||
        !GameFile_Has(uint64_t(at) + 24, 4 * uint64_t(fn.argCount)))
        return false;
    for (int32_t i = 0; i < fn.argCount; ++i)
        fn.argTypes[i] = ReadS32(p + 24 + 4 * i);
    return true;
}

bool ReadFile(uint32_t at, ExtensionFile& file)
{
    // Offset 0 gives a file with empty names and no functions, whereas ReadFunction refuses 0.
    if (at == 0)
        return true;
    int32_t count = 0;
    if (!GameFile_Has(at, 20) || !List(uint64_t(at) + 16, count))
        return false;
    const uint8_t* p = g_GameData.base + at;
    file.kind = ReadS32(p + 12);
    if (!Text(ReadU32(p), file.fileName) || !Text(ReadU32(p + 4), file.finalName) ||
        !Text(ReadU32(p + 8), file.initName))
        return false;
    // Sized once, because Extension_Prepare keeps pointers to these elements and later growth
    // would leave them dangling.
    file.functions.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        if (!ReadFunction(ReadU32(p + 20 + 4 * i), file.functions[size_t(i)]))
            return false;
    return true;
}

bool ReadPackage(uint32_t at, ExtensionPackage& pkg)
{
    int32_t count = 0;
    if (!GameFile_Has(at, 16) || !List(uint64_t(at) + 12, count))
        return false;
    const uint8_t* p = g_GameData.base + at;
    if (!Text(ReadU32(p), pkg.name) || !Text(ReadU32(p + 4), pkg.text2) || !Text(ReadU32(p + 8), pkg.text3))
        return false;
    pkg.files.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        if (!ReadFile(ReadU32(p + 16 + 4 * i), pkg.files[size_t(i)]))
            return false;
    return true;
}

}  // namespace

std::vector<ExtensionPackage*>& Extension_Packages() { return s_packages; }

void Extension_FreePackages()
{
    for (ExtensionPackage* p : s_packages)
        delete p;
    s_packages.clear();
}

bool Extension_Load(const GameChunk& c)
{
    Extension_Free();
    if (c.length < 4)
        return Fail();
    const uint32_t count = ReadU32(c.payload);
    if (uint64_t(count) * 4 > c.length - 4)
        return Fail();
    s_packages.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(c.payload + 4 + 4 * uint64_t(i));
        if (at == 0)
            continue;
        // A package is first named after a number drawn from the game's generator.
        auto* pkg = new ExtensionPackage;
        // Stored before it is read, so that Extension_Free deletes it when ReadPackage fails.
        s_packages[i] = pkg;
        char temp[16];
        std::snprintf(temp, sizeof temp, "temp%d", Random_Int(999));
        pkg->name = temp;
        if (!ReadPackage(at, *pkg)) {
            Extension_Free();
            return Fail();
        }
    }
    return true;
}
