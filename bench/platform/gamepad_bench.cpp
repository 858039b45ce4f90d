// Evdev_Update with four stand-in pads (socketpairs answered from a fixed capability record),
// each sent 8 events a frame: nanoseconds per frame and allocations per frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../allocation_count.h"
#include "platform/input/evdev.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"

namespace {

// Indexed by descriptor number, which is why FakeOpen refuses a descriptor of 64 or more.
int g_Peers[64];     // our descriptor -> the bench's end
int g_SlotPeer[4];   // slot -> the bench's end

// Bit 0x130 is 304, so it lands in byte 38 as bit 0.
void SetBit(uint8_t* bits, int bit) { bits[bit / 8] |= uint8_t(1 << (bit % 8)); }

int FakeOpen(const char* path, int)
{
    // The last t in ".../event3" is the end of "event", so atoi reads 3. A path without a t
    // becomes 99 and is refused below; only 0 to 3 open a pad.
    const char* slot = strrchr(path, 't');   // ".../eventN"
    const int n = slot ? atoi(slot + 1) : 99;
    if (n >= 4) return -1;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || sv[0] >= 64) return -1;
    g_Peers[sv[0]] = sv[1];
    g_SlotPeer[n] = sv[1];
    return sv[0];
}

int FakeIoctl(int fd, unsigned long request, void* arg)
{
    // Passed on to the real socket, so non-blocking mode truly applies and a read of a drained pad
    // returns instead of waiting.
    if (request == FIONBIO) return ::ioctl(fd, request, arg);
    const unsigned nr = _IOC_NR(request), size = _IOC_SIZE(request);
    auto* bytes = static_cast<uint8_t*>(arg);
    // Capability queries are 0x20 plus the event type, with 0x20 itself asking which types exist.
    // Clearing the buffer first makes every other type report nothing. The key answer needs at
    // least 40 bytes, as 0x13e is 318 and falls in byte 39.
    if (nr >= 0x20 && nr < 0x40) {
        memset(bytes, 0, size);
        if (nr == 0x20) { SetBit(bytes, EV_KEY); SetBit(bytes, EV_ABS); }
        if (nr == 0x20 + EV_KEY) for (int k = 0x130; k <= 0x13e; ++k) SetBit(bytes, k);
        if (nr == 0x20 + EV_ABS) for (int a : {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y}) SetBit(bytes, a);
        return size;
    }
    if (nr == 0x06) { strncpy(static_cast<char*>(arg), "Bench Pad", size); return 9; }
    if (nr == 0x02) { input_id id{3, 0x045e, 0x028e, 0x0114}; memcpy(arg, &id, sizeof id); return 0; }
    // Axis queries are 0x40 plus the axis code; every axis, the hat included, reports the same
    // range with fuzz 16 and flat 128.
    if (nr >= 0x40 && nr < 0x80) { input_absinfo a{0, -32768, 32767, 16, 128, 0}; memcpy(arg, &a, sizeof a); return 0; }
    return -1;
}

ssize_t FakeRead(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
bool FakeExists(const char*) { return true; }
// Takes only descriptors that FakeOpen returned, since the peer is found by number. It is looked
// up before fd is closed and its number can be reused.
int FakeClose(int fd) { ::close(g_Peers[fd]); return ::close(fd); }

void BM_EvdevUpdateFourPads(benchmark::State& state)
{
    const EvdevSeam seam{"/bench", FakeOpen, FakeIoctl, FakeRead, FakeExists, FakeClose};
    Evdev_SetSeam(&seam);
    GamepadMapping_Clear();
    GamepadMapping_ParseText(kGamepadBuiltinMappings, strlen(kGamepadBuiltinMappings));
    Evdev_Init();
    Evdev_Update();
    input_event events[8] = {
        {{}, EV_KEY, 0x130, 1}, {{}, EV_KEY, 0x131, 0}, {{}, EV_ABS, ABS_X, 1000},
        {{}, EV_ABS, ABS_Y, -2000}, {{}, EV_ABS, ABS_RX, 3000}, {{}, EV_ABS, ABS_HAT0X, 1},
        {{}, EV_ABS, ABS_Z, 128}, {{}, EV_SYN, SYN_REPORT, 0}};
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Flips the first button between released and pressed, so it changes every frame while the
        // other seven events repeat.
        events[0].value ^= 1;
        for (int slot = 0; slot < 4; ++slot)
            if (write(g_SlotPeer[slot], events, sizeof events) != ssize_t(sizeof events)) state.SkipWithError("write");
        state.ResumeTiming();
        // Sampled right around Evdev_Update, so allocations elsewhere in the loop are not counted.
        const int64_t before = g_allocations.load();
        Evdev_Update();
        allocations += g_allocations.load() - before;
    }
    state.counters["allocations/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    // Shut down while the seam is still set, so that closing goes through FakeClose; the seam is
    // then cleared before the local struct it points to goes away.
    Evdev_Shutdown();
    Evdev_SetSeam(nullptr);
    GamepadMapping_Clear();
}
BENCHMARK(BM_EvdevUpdateFourPads);

}  // namespace
