// The model text form: "100", the command count, then one command a line (the kind and ten
// numbers), read from and written to files and buffers. A text is outside data: it is read
// only within its length, and its count allocates nothing by itself.
#include "render/threed/model.h"

#include "core/memory/memory.h"
#include "core/streams/stream.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "platform/files/files.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool LineEnd(uint8_t c) { return c == '\n' || c == '\r' || c == 0; }

// Walks the lines of a text that need not be terminated.
struct LineReader {
    const uint8_t* text;
    size_t length;
    size_t at = 0;

    // The next line (empty lines and zero bytes before it skipped); false at the end.
    bool Next(std::string& line)
    {
        while (at < length && LineEnd(text[at])) at++;
        if (at >= length) return false;
        const size_t start = at;
        while (at < length && !LineEnd(text[at])) at++;
        line.assign(reinterpret_cast<const char*>(text + start), at - start);
        return true;
    }
};

// A decimal integer: leading blanks and a sign, digits until the first other character; no
// digits give 0, and a value beyond an int is held at its limit.
int32_t ReadCount(const std::string& line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    int64_t v = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++)
        if (v <= INT32_MAX) v = v * 10 + (line[i] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
    return int32_t(negative ? -v : v);
}

double ValueOf(const C3DModelCommand& c, int i)
{
    if (ModelCommand_IsInteger(c.kind, i)) return double(int32_t(c.value[i]));
    float f;
    std::memcpy(&f, &c.value[i], sizeof f);
    return double(f);
}

// One command's line: the kind, then each value in the format given.
std::string CommandLine(const C3DModelCommand& c, const char* valueFormat)
{
    char text[2048];
    int at = std::snprintf(text, sizeof text, "%d", c.kind);
    for (int v = 0; v < 10 && at > 0 && size_t(at) < sizeof text; v++)
        at += std::snprintf(text + at, sizeof text - size_t(at), valueFormat, ValueOf(c, v));
    return std::string(text) + "\n";
}

}  // namespace

bool C3DModel::LoadText(const uint8_t* text, size_t length)
{
    Clear();
    LineReader lines{text, length};
    std::string line;
    if (!lines.Next(line) || line != "100") return false;
    const int32_t expected = lines.Next(line) ? ReadCount(line) : 0;
    for (int32_t i = 0; i < expected && lines.Next(line); i++) {
        // Fields a short line lacks read 0.
        int kind = 0;
        float v[10] = {};
        std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9]);
        Add(kind, v, 10);
    }
    return true;
}

bool C3DModel::Load(const char* path)
{
    Clear();
    size_t size = 0;
    uint8_t* data = LoadSave_ReadWholeFile(path, &size);
    if (!data) {
        // A file that is there but could not be held: the model stays empty, said as a refusal.
        if (errno == ENOMEM) Function_ReportRefusal();
        return false;
    }
    CStream stream;
    stream.SetBuffer(data, int64_t(size));   // the stream frees the block
    if (size == 0) return false;
    return LoadText(stream.GetBuffer(), size_t(stream.GetSize()));
}

bool C3DModel::LoadFromBuffer(int32_t buffer)
{
    Clear();
    IBuffer* b = Buffer_Get(buffer);
    if (!b) return false;
    // From the data's start for the used size, whatever the buffer's alignment.
    const int32_t used = b->used < b->size ? b->used : b->size;
    return LoadText(b->data, used > 0 && b->data ? size_t(used) : 0);
}

bool C3DModel::Save(const char* path) const
{
    // The whole text first, then one write that replaces the old file only once it is complete.
    std::string text = "100\n" + std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; i++) text += CommandLine(*commands[i], " %10.4f");
    return File_WriteWhole(path, text.data(), text.size());
}

bool C3DModel::SaveToBuffer(int32_t buffer) const
{
    IBuffer* b = Buffer_Get(buffer);
    if (!b) return false;
    b->WriteString("100\n");
    b->WriteString((std::to_string(count) + "\n").c_str());
    for (int32_t i = 0; i < count; i++) b->WriteString(CommandLine(*commands[i], " %.4f").c_str());
    b->Seek(eBuffer_SeekStart, 0);
    return true;
}
