// Recording and playback of the frame input.
#include "platform/input/input_record.h"

#include "core/system/console.h"
#include "platform/input/input_state.h"
#include "platform/system/command_line.h"

#include <cstdio>

namespace {

// The state of the one open file: playback and recording are not both set, s_ended stops reading
// after the last record, and s_writeFailed limits the failure message to one per file.
FILE* s_file = nullptr;
bool s_playback = false;
bool s_recording = false;
bool s_ended = false;
bool s_writeFailed = false;

// Field layout of a record: a walker writes or reads each field in order.
struct Writer {
    // The target is not bounds-checked; it must hold every field that Fields writes.
    uint8_t* out;
    size_t at = 0;
    void U8(uint8_t v) { out[at++] = v; }
    void U16(uint16_t v)
    {
        // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void I32(int32_t v)
    {
        // Shifting is done on the unsigned value, so negative numbers keep their bit pattern: -1
        // becomes four bytes of FF.
        const auto u = uint32_t(v);
        for (int s = 0; s < 32; s += 8)
            U8(uint8_t(u >> s));
    }
};

// Mirrors Writer's calls but fills the variables. A field that does not fit in the remaining bytes
// keeps its old value, and the position still moves on; otherwise a smaller field later on could
// pick up leftover bytes of a larger one.
struct Reader {
    const uint8_t* in;
    size_t size;
    size_t at = 0;
    bool Has(size_t n) const { return at + n <= size; }
    void U8(uint8_t& v)
    {
        if (Has(1))
            v = in[at];
        ++at;
    }
    void U16(uint16_t& v)
    {
        if (Has(2))
            v = uint16_t(in[at] | (in[at + 1] << 8));
        at += 2;
    }
    void I32(int32_t& v)
    {
        if (Has(4))
            v = int32_t(uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
                        uint32_t(in[at + 3]) << 24);
        at += 4;
    }
};

// Walks the record's fields in file order; io is a Writer or a Reader.
template <typename IO, typename Frame>
void Fields(IO& io, Frame& f)
{
    // This order is the file format, shared by writing and reading. Adding, removing or moving a
    // field makes existing recordings unreadable and must go together with kInputRecordSize.
    io.U16(f.lastChar);
    for (auto& unit : f.text)
        io.U16(unit);
    io.I32(f.lastKey);
    io.I32(f.currentKey);
    for (auto& b : f.keyDown)
        io.U8(b);
    for (auto& b : f.keyReleased)
        io.U8(b);
    for (auto& b : f.keyPressed)
        io.U8(b);
    for (auto& v : f.lastButton)
        io.I32(v);
    for (auto& v : f.currentButton)
        io.I32(v);
    for (auto& device : f.buttonDown)
        for (auto& b : device)
            io.U8(b);
    for (auto& device : f.buttonReleased)
        for (auto& b : device)
            io.U8(b);
    for (auto& device : f.buttonPressed)
        for (auto& b : device)
            io.U8(b);
    for (auto& b : f.wheelUp)
        io.U8(b);
    for (auto& b : f.wheelDown)
        io.U8(b);
    // Eight filler bytes: written as zero, and read into a variable nobody uses.
    uint8_t reserved = 0;
    for (int i = 0; i < 8; ++i) {
        reserved = 0;
        io.U8(reserved);
    }
    io.I32(f.pointerX);
    io.I32(f.pointerY);
}

template <size_t N>
void Normalise(uint8_t (&flags)[N])
{
    for (uint8_t& b : flags)
        b = b != 0 ? 1 : 0;
}

}  // namespace

void InputRecord_Encode(uint8_t out[kInputRecordSize])
{
    Writer w{out};
    InputFrame& f = g_InputFrame;
    Fields(w, f);
}

// Overwrites the frame in place. When the record is short, the fields past its end keep what the
// frame already held.
void InputRecord_Decode(const uint8_t* bytes, size_t size)
{
    Reader r{bytes, size};
    InputFrame& f = g_InputFrame;
    Fields(r, f);
    // File content is arbitrary, so the text gets its end mark here, and the flags are brought to
    // 0 or 1 below.
    f.text[kInputTextUnits - 1] = 0;
    Normalise(f.keyDown);
    Normalise(f.keyReleased);
    Normalise(f.keyPressed);
    for (int d = 0; d < kInputDevices; ++d) {
        Normalise(f.buttonDown[d]);
        Normalise(f.buttonReleased[d]);
        Normalise(f.buttonPressed[d]);
    }
    Normalise(f.wheelUp);
    Normalise(f.wheelDown);
}

void IO_OpenInputFile()
{
    // Closing first also resets all the flags, so opening again starts from a clean state.
    IO_CloseInputFile();
    CommandLineOptions& o = g_CommandLine;
    // Playback wins when both are requested. The option itself is changed, so s_recording is
    // copied as false below.
    if (o.playback)
        o.recording = false;
    if ((!o.playback && !o.recording) || o.inputFile.empty())
        return;
    // Recording truncates a file that already exists.
    s_file = std::fopen(o.inputFile.c_str(), o.playback ? "rb" : "w+b");
    if (s_file == nullptr) {
        DebugConsole->Output("Unable to open the input %s file %s\n", o.playback ? "playback" : "recording",
                             o.inputFile.c_str());
        return;
    }
    // Without buffering, each record goes out as it is written instead of waiting in the process.
    std::setvbuf(s_file, nullptr, _IONBF, 0);
    // Set only after a successful open, so a failed one reports neither playback nor recording as
    // active.
    s_playback = o.playback;
    s_recording = o.recording;
}

void IO_CloseInputFile()
{
    if (s_file != nullptr)
        std::fclose(s_file);
    s_file = nullptr;
    s_playback = s_recording = s_ended = s_writeFailed = false;
}

bool IO_PlaybackActive() { return s_playback; }
bool IO_RecordingActive() { return s_recording; }

void IO_WriteRecordFrame()
{
    if (s_file == nullptr || !s_recording)
        return;
    uint8_t record[kInputRecordSize];
    InputRecord_Encode(record);
    const bool written = std::fwrite(record, 1, sizeof record, s_file) == sizeof record && std::fflush(s_file) == 0;
    // Later frames still try to write after a failure; only the message is held back.
    if (!written && !s_writeFailed) {
        s_writeFailed = true;
        DebugConsole->Output("Writing the input recording failed\n");
    }
}

void IO_ReadPlaybackFrame()
{
    if (s_file == nullptr || !s_playback || s_ended)
        return;
    uint8_t record[kInputRecordSize];
    const size_t got = std::fread(record, 1, sizeof record, s_file);
    // A short read marks the end, but the bytes that did arrive are still applied. With none, the
    // frame is left untouched. Later calls return at once, while IO_PlaybackActive stays true
    // until the file is closed.
    if (got < sizeof record)
        s_ended = true;
    if (got > 0)
        InputRecord_Decode(record, got);
}
