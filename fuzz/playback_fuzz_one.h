// One fuzzing input as outside input data: the bytes played back as an input recording
// through the real file reader (a memory file), frames run and every getter read, then the
// same bytes as a keyboard string and as a saved input-state block. Shared by the libFuzzer
// target and the test that replays the corpus in the normal build.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input/input_keys.h"
#include "platform/input/input_record.h"
#include "platform/input/input_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/system/command_line.h"

namespace playback_fuzz {

// Every getter over every key, button and device, so the sanitizers see each value used.
inline uint32_t ReadEverything()
{
    uint32_t sum = 0;
    for (int32_t k = -1; k <= kInputKeys; ++k)
        sum += IO_KeyDown(k) + IO_KeyPressed(k) * 2u + IO_KeyReleased(k) * 4u + uint32_t(IO_GetKeyMap(k));
    for (int32_t d = -1; d <= kInputDevices; ++d) {
        for (int32_t b = -1; b <= kInputButtons + 1; ++b)
            sum += IO_ButtonDown(b, d) + IO_ButtonPressed(b, d) + IO_ButtonReleased(b, d);
        sum += uint32_t(IO_GetLastButton(d)) + uint32_t(IO_CurrentButton(d)) + uint32_t(IO_DeviceX(d)) + uint32_t(IO_DeviceY(d));
        sum += IO_WheelUp(d) + IO_WheelDown(d);
    }
    sum += uint32_t(IO_GetLastKey()) + uint32_t(IO_GetCurrentKey()) + uint32_t(IO_GetLastChar());
    sum += uint32_t(std::strlen(IO_GetKeyboardString()));
    IO_SetCurrentKey(IO_GetCurrentKey());
    IO_SetLastKey(IO_GetLastKey());
    IO_SetLastChar(IO_GetLastChar());
    IO_SetKeyboardString(IO_GetKeyboardString());
    return sum;
}

inline uint32_t PlayOne(const uint8_t* data, size_t size)
{
    IO_ResetState();
    uint32_t sum = 0;

    const int fd = memfd_create("playback", 0);
    if (fd >= 0 && (size == 0 || write(fd, data, size) == ssize_t(size))) {
        g_CommandLine.playback = true;
        g_CommandLine.recording = false;
        g_CommandLine.inputFile = "/proc/self/fd/" + std::to_string(fd);
        IO_OpenInputFile();
        const size_t frames = size / kInputRecordSize + 2;
        for (size_t f = 0; f < frames; ++f) {
            IO_StartFrame();
            sum += ReadEverything();
        }
        IO_CloseInputFile();
        g_CommandLine = CommandLineOptions{};
    }
    if (fd >= 0)
        close(fd);

    const std::string text(reinterpret_cast<const char*>(data), size);
    IO_SetKeyboardString(text.c_str());
    sum += ReadEverything();
    for (int32_t k = 0; k < 40 && size_t(k) < size; ++k)
        IO_TypeChar(data[k]);
    IO_TransferPendingInput();
    sum += ReadEverything();

    VirtualKey_CreateTable();
    if (IO_LoadState(data, size)) {
        std::vector<uint8_t> saved;
        IO_SaveState(saved);
        sum += uint32_t(saved.size());
        VirtualKey_AddTouch(int32_t(size), int32_t(size / 2));
        IO_UpdateVirtualKeys();
    }
    VirtualKey_FreeTable();
    return sum;
}

}  // namespace playback_fuzz
