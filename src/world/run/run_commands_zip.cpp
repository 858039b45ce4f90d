// zip_unzip: every entry of an archive written below a destination directory. Entry names
// come from outside the game, so a name that is absolute or climbs out with a ".." segment is
// refused, and an entry is written only when it was read whole.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/streams/file_open.h"
#include "platform/files/save_area.h"
#include "vm/calls/builtin_table.h"
#include "world/run/run_commands.h"

namespace {

constexpr size_t kMaxPath = 1022;

// True for a relative name none of whose segments is "..".
bool SafeEntryName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\')
        return false;
    const char* segment = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.')
                return false;
            if (*p == '\0')
                return true;
            segment = p + 1;
        }
    }
}

void RecordName(char* names, int32_t slot, int32_t slotSize, const char* destination, const char* name)
{
    if (names == nullptr || slotSize < 2)
        return;
    char* out = names + size_t(slot) * size_t(slotSize);
    std::snprintf(out, size_t(slotSize) - 1, "%s/%s", destination, name);
}

// Reads the whole entry; false when it could not be read to its full size.
bool ReadEntry(zip_t* archive, zip_uint64_t index, uint8_t* block, zip_uint64_t size)
{
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr)
        return false;
    zip_uint64_t done = 0;
    while (done < size) {
        const zip_int64_t got = zip_fread(file, block + done, size - done);
        if (got <= 0)
            break;
        if (zip_uint64_t(got) < size - done)
            DebugConsole->Output("read underflow detected\n");
        done += zip_uint64_t(got);
    }
    zip_fclose(file);
    return done == size;
}

void ExtractEntry(zip_t* archive, zip_uint64_t index, const char* destination, const char* name)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0)
        return;
    uint8_t* block = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(stat.size)));
    if (block == nullptr) {
        // The entry is not written (a file of its name stays as it was), and the game is told.
        Function_ReportRefusal();
        return;
    }
    if (!ReadEntry(archive, index, block, stat.size)) {
        DebugConsole->Output("UNZIP: Failed to read compressed file entry %s\n", name);
    } else {
        std::string path = std::string(destination) + "/" + name;
        if (path.size() > kMaxPath)
            path.resize(kMaxPath);
        if (!LoadSave_WriteFile(path.c_str(), block, size_t(stat.size)))
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    MEMORY_FREE(block);
}

}  // namespace

int32_t Command_ZipUnzip(const char* archivePath, const char* destination, int32_t nameSlots, int32_t slotSize,
                         char* names)
{
    int error = 0;
    // Opened without waiting (a pipe nobody writes would hold a plain open): an archive is
    // read by seeking, so only a regular file is taken.
    zip_t* archive = nullptr;
    if (const int fd = archivePath != nullptr ? GameFiles_OpenRegularForReading(archivePath) : -1; fd >= 0) {
        archive = zip_fdopen(fd, 0, &error);
        if (archive == nullptr) close(fd);
    }
    if (archive == nullptr) {
        DebugConsole->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
        return 0;
    }
    if (destination == nullptr)
        destination = "";
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_UNCHANGED);
        if (name == nullptr)
            continue;
        if (i < nameSlots)
            RecordName(names, int32_t(i), slotSize, destination, name);
        if (!SafeEntryName(name)) {
            DebugConsole->Output("UNZIP: Refusing entry outside the destination: %s\n", name);
            continue;
        }
        ExtractEntry(archive, zip_uint64_t(i), destination, name);
    }
    zip_close(archive);
    return int32_t(count);
}
