// The evdev back end: probing, event reading and the translation into pad values.
#include "platform/input/evdev.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/system/console.h"
#include "platform/files/files.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"

namespace {

// Keeps 32 device slots in step with the event nodes of one directory and turns their raw input
// into pad values. Evdev_Init makes a pad for each slot; OpenSlot opens the node and has
// Evdev_OpenDevice identify it, find its mapping and number its controls. From then on
// Evdev_Update, run once a frame, probes closed slots, drops vanished nodes, and uses Poll to fill
// the raw arrays and BuildPadState to hand them to the pad. Device calls go through g_EvdevSeam,
// while the directory watch uses inotify directly. The slot table and the pad table are shared
// without locks, so the calls belong on one thread.
int SysOpen(const char* path, int flags) { return ::open(path, flags); }
int SysIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
ssize_t SysRead(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
bool SysExists(const char* path) { return PathExists(path); }
int SysClose(int fd) { return ::close(fd); }

const EvdevSeam kSystemSeam = {"/dev/input", SysOpen, SysIoctl, SysRead, SysExists, SysClose};

// The bit arrays in Probe and NumberControls depend on these sizes: 96 bytes hold 768 key bits and
// 8 bytes hold 64 axis bits.
constexpr int kKeyCodes = 768;
constexpr int kAbsCodes = 64;
constexpr int kMaxRaw = 255;
// Indexes stop at 254 because of kMaxRaw, so 0xFF cannot collide with a numbered control.
constexpr uint8_t kUnnumbered = 0xFF;
constexpr size_t kEventSize = sizeof(struct input_event);
constexpr size_t kReadEvents = 32;

// Vendor in the upper 16 bits and product in the lower 16, as Probe builds its key: 0x045e009d is
// vendor 0x045e, product 0x009d. The search is linear, so the order is free and a repeated entry
// does no harm.
const uint32_t kExcluded[] = {
    0x045e009d, 0x045e00b0, 0x045e00b4, 0x045e0730, 0x045e0745, 0x045e0748, 0x045e0750,
    0x045e0768, 0x045e0773, 0x045e07a5, 0x045e07b2, 0x045e0800, 0x056a0010, 0x056a0011,
    0x056a0012, 0x056a0013, 0x056a0014, 0x056a0015, 0x056a0016, 0x056a0017, 0x056a0016,
    0x056a0017, 0x056a0018, 0x056a0019, 0x056a00d1, 0x09da054f, 0x09da3043, 0x09da31b5,
    0x09da3997, 0x09da3f8b, 0x09da51f4, 0x09da5589, 0x09da7b22, 0x09da7f2d, 0x09da8090,
    0x09da9066, 0x09da9090, 0x09da90c0, 0x09daf012, 0x09daf32a, 0x09daf613, 0x09daf624,
    0x1d57ad03, 0x1e7d2e4a, 0x20a0422d, 0x2516001f, 0x25160028,
};

// Indexed by hatX + 3 * hatY, where a component is 0 for negative, 1 for centred and 2 for
// positive. The result is a bit set: 1 up, 2 right, 4 down, 8 left. Right and up is index 2 + 3 *
// 0 = 2 and gives 3, which is 1 | 2; centred is index 4 and gives 0.
const uint8_t kHatTable[9] = {9, 1, 3, 8, 0, 2, 12, 4, 6};

// The buttons of the pad layout taken from the mapping, in slot order (slot 16 is back).
const GamepadControl kButtonControls[17] = {
    kPadA, kPadB, kPadX, kPadY, kPadLeftShoulder, kPadRightShoulder, kPadLeftTrigger,
    kPadRightTrigger, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick, kPadDpUp,
    kPadDpDown, kPadDpLeft, kPadDpRight, kPadBack,
};
const GamepadControl kAxisControls[4] = {kPadLeftX, kPadLeftY, kPadRightX, kPadRightY};

// Scaling of one axis, in doubled units so that the centre of an odd range stays a whole number.
// c0 and c1 are the edges of the flat zone around the centre, and c2 is 2^28 divided by span. An
// axis whose minimum equals its maximum keeps used false, and its values are only clamped.
struct AxisCorrection {
    bool used = false;
    int32_t c0 = 0, c1 = 0, c2 = 0;
    int64_t span = 0;   // maximum - minimum - 4 x flat
};

// State of one slot, reused for each device that appears at its node. A negative fd means closed;
// the name, mapping and guid of the last device remain until Evdev_OpenDevice resets them.
struct EvdevJoystick {
    int fd = -1;
    std::string path;
    std::string name;
    const CGamepadMapping* mapping = nullptr;
    uint8_t guid[16] = {};
    bool joystick = false;
    bool axesRead = false;
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0, ballCount = 0;
    // Positions as kHatTable expects them, so centred is 1, not 0.
    int32_t hatX[4] = {1, 1, 1, 1}, hatY[4] = {1, 1, 1, 1};
    uint8_t keyMap[kKeyCodes];
    uint8_t axisMap[kAbsCodes];
    AxisCorrection correction[kAbsCodes];
    uint8_t rawButtons[kMaxRaw] = {};
    int16_t rawAxes[kMaxRaw] = {};
    uint8_t rawHats[4] = {};
    bool buttonUsed[kMaxRaw] = {};
    bool axisUsed[kMaxRaw] = {};
    // A partial event from a stream stand-in, waiting for its rest.
    uint8_t pending[kEventSize] = {};
    // Stays below kEventSize, since Poll keeps only what remains after the whole events.
    size_t pendingBytes = 0;
    std::vector<float> buttonValues, axisValues;
};

EvdevJoystick g_Joysticks[kEvdevSlots];
uint32_t g_FrameCounter = 0;

bool TestBit(const uint8_t* bits, int bit) { return (bits[bit / 8] >> (bit % 8)) & 1; }

int Ioctl(int fd, unsigned long request, void* arg) { return g_EvdevSeam.ioctl(fd, request, arg); }

// Maps a raw value to -32768..32767. For a range of 0 to 255 with flat 0, c0 and c1 are both 255
// and c2 is 1052688: v = 255 doubles to 510, d is 255, and the product shifted by 13 is 32767. The
// shift turns the 2^28 in c2 into a full scale of 2^15.
int16_t Correct(const EvdevJoystick& j, int code, int32_t v)
{
    int64_t r = v;
    const AxisCorrection& c = j.correction[code];
    if (c.used) {
        const int64_t w = 2 * static_cast<int64_t>(v);
        // Inside the flat zone the axis is at rest. With flat 15 on a range of 0 to 255 the edges
        // are 225 and 285, so v = 128, doubled to 256, reads 0.
        if (w > c.c0 && w < c.c1)
            return 0;
        // Measured from the nearer edge, so the result grows from 0 instead of jumping when the
        // flat zone is left.
        const int64_t d = w <= c.c0 ? w - c.c0 : w - c.c1;
        // Ranges wider than 2^28 have no whole scale factor: divide by the span instead, so
        // that such an axis is not stuck at 0.
        r = c.c2 != 0 || c.span == 0 ? (d * c.c2) >> 13 : d * 32768 / c.span;
    }
    // The span loses the flat value four times but d only twice, so full scale is reached before
    // the end of the range: with flat 15 on 0 to 255, v = 255 gives 37809 and needs the clamp.
    return static_cast<int16_t>(std::clamp<int64_t>(r, -32768, 32767));
}

void CloseSlot(EvdevJoystick& j)
{
    if (j.fd >= 0) g_EvdevSeam.close(j.fd);
    j.fd = -1;
}

// Builds the bytes that GamepadMapping_Find looks up. Each 16-bit id is stored low byte first, so
// vendor 0x045e becomes 5e 04. Probe must have set the name before, for the branch without a
// vendor or product.
void MakeGuid(EvdevJoystick& j, const input_id& id)
{
    memset(j.guid, 0, sizeof j.guid);
    j.guid[0] = id.bustype & 0xFF;
    j.guid[1] = id.bustype >> 8;
    if (id.vendor && id.product) {
        j.guid[4] = id.vendor & 0xFF;
        j.guid[5] = id.vendor >> 8;
        j.guid[8] = id.product & 0xFF;
        j.guid[9] = id.product >> 8;
        j.guid[12] = id.version & 0xFF;
        j.guid[13] = id.version >> 8;
    } else {
        // A short name is padded with zeros; one of 12 bytes or more fills the rest without a
        // terminator, so guid must be read as bytes, not as text.
        strncpy(reinterpret_cast<char*>(j.guid + 4), j.name.c_str(), 12);
    }
}

// Checks and identity; false when the device is not a joystick.
bool Probe(EvdevJoystick& j)
{
    uint8_t evBits[4] = {}, keyBits[96] = {}, absBits[8] = {};
    const int nEv = Ioctl(j.fd, EVIOCGBIT(0, sizeof evBits), evBits);
    const int nKey = Ioctl(j.fd, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits);
    const int nAbs = Ioctl(j.fd, EVIOCGBIT(EV_ABS, sizeof absBits), absBits);
    if (nEv < 0 || nKey < 0 || nAbs < 0) {
        DebugConsole->Output("Something not big enough 1 : nEVBIT=%d, nKEYBIT=%d, nABSBIT=%d\n",
                             nEv, nKey, nAbs);
        return false;
    }
    if (!TestBit(evBits, EV_KEY) || !TestBit(evBits, EV_ABS) || !TestBit(absBits, ABS_X) ||
        !TestBit(absBits, ABS_Y)) {
        DebugConsole->Output("Something not big enough 2\n");
        return false;
    }
    // One byte more than the ioctl may fill, so that a name of full length is still terminated.
    char name[129] = {};
    if (Ioctl(j.fd, EVIOCGNAME(128), name) < 0) {
        DebugConsole->Output("Nae name\n");
        return false;
    }
    name[128] = '\0';
    // Stored before the exclusion test, so an excluded device still leaves its name for the pad's
    // description.
    j.name = name;
    input_id id{};
    if (Ioctl(j.fd, EVIOCGID, &id) < 0) {
        DebugConsole->Output("no EBIOCGID\n");
        return false;
    }
    const uint32_t key = static_cast<uint32_t>(id.vendor) << 16 | id.product;
    if (std::find(std::begin(kExcluded), std::end(kExcluded), key) != std::end(kExcluded))
        return false;
    printf("Joystick: %s, bustype = %d, vendor = 0x%.4x, product = 0x%.4x, version = %d\n",
           name, id.bustype, id.vendor, id.product, id.version);
    MakeGuid(j, id);
    const uint8_t* g = j.guid;
    DebugConsole->Output("looks like a joystick with guid : %02x%02x%02x%02x%02x%02x%02x%02x"
                         "%02x%02x%02x%02x%02x%02x%02x%02x\n",
                         g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11],
                         g[12], g[13], g[14], g[15]);
    return true;
}

void PrintValues(const input_absinfo& a)
{
    printf("Values = { %d, %d, %d, %d, %d }\n", a.value, a.minimum, a.maximum, a.fuzz, a.flat);
}

// Numbers the buttons, axes and hats the device has.
void NumberControls(EvdevJoystick& j)
{
    uint8_t keyBits[96] = {}, absBits[8] = {}, relBits[2] = {};
    // On failure the counts stay at the 0 set by Evdev_OpenDevice, and the slot has no controls.
    if (Ioctl(j.fd, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits) < 0 ||
        Ioctl(j.fd, EVIOCGBIT(EV_ABS, sizeof absBits), absBits) < 0 ||
        Ioctl(j.fd, EVIOCGBIT(EV_REL, sizeof relBits), relBits) < 0)
        return;
    auto numberKey = [&](int code) {
        if (TestBit(keyBits, code) && j.buttonCount < kMaxRaw) {
            j.keyMap[code] = static_cast<uint8_t>(j.buttonCount++);
            printf("Joystick has button: 0x%x\n", code);
        }
    };
    // Mapping entries refer to these indexes, so the order of the two loops must not change. A
    // device with codes 0x130 and 0x8b gets button 0 for 0x130 and button 1 for 0x8b.
    for (int code = BTN_JOYSTICK; code < KEY_MAX; ++code) numberKey(code);
    for (int code = 0; code < BTN_JOYSTICK; ++code) numberKey(code);
    for (int code = 0; code < ABS_MAX; ++code) {
        // Hats are handled as pairs below and must not use up axis numbers.
        if (code >= ABS_HAT0X && code <= ABS_HAT3Y) continue;
        input_absinfo a{};
        if (!TestBit(absBits, code) || j.axisCount >= kMaxRaw || Ioctl(j.fd, EVIOCGABS(code), &a) < 0)
            continue;
        printf("Joystick has absolute axis: 0x%.2x\n", code);
        PrintValues(a);
        j.axisMap[code] = static_cast<uint8_t>(j.axisCount++);
        AxisCorrection& c = j.correction[code];
        c = AxisCorrection{};
        if (a.minimum != a.maximum) {
            const int64_t t = int64_t(a.maximum) - a.minimum - 4 * int64_t(a.flat);
            c.used = true;
            c.c0 = static_cast<int32_t>(int64_t(a.minimum) + a.maximum - 2 * int64_t(a.flat));
            c.c1 = static_cast<int32_t>(int64_t(a.minimum) + a.maximum + 2 * int64_t(a.flat));
            // A zero span would divide by zero. Correct then finds c2 and span both 0 and answers
            // 0 for the axis.
            c.c2 = t == 0 ? 0 : static_cast<int32_t>((int64_t(1) << 28) / t);
            c.span = t;
        }
    }
    for (int pair = 0; pair < 4; ++pair) {
        const int code = ABS_HAT0X + 2 * pair;
        input_absinfo a{};
        if ((TestBit(absBits, code) || TestBit(absBits, code + 1)) &&
            Ioctl(j.fd, EVIOCGABS(code), &a) >= 0) {
            printf("Joystick has hat %d\n", pair);
            PrintValues(a);
            ++j.hatCount;
        }
    }
    if (TestBit(relBits, REL_X) || TestBit(relBits, REL_Y)) j.ballCount = 1;
}

// Asks the device for the present position of each corrected axis, because events report only
// changes. It needs the numbers and corrections made by NumberControls; a failed query leaves the
// last value in place.
void RereadAxes(EvdevJoystick& j)
{
    for (int code = 0; code < ABS_MAX; ++code) {
        if ((code >= ABS_HAT0X && code <= ABS_HAT3Y) || !j.correction[code].used) continue;
        input_absinfo a{};
        if (Ioctl(j.fd, EVIOCGABS(code), &a) < 0) continue;
        const int16_t v = Correct(j, code, a.value);
        const uint8_t index = j.axisMap[code];
        printf("Joystick : Re-read Axis %d (%d) val= %d\n", index, code, v);
        if (index != kUnnumbered && index < j.axisCount) j.rawAxes[index] = v;
    }
}

void HandleEvent(EvdevJoystick& j, const input_event& e)
{
    // The kernel sends SYN_DROPPED when its queue overflowed and events were lost, so the stored
    // axis values may be stale.
    if (e.type == EV_SYN && e.code == SYN_DROPPED) {
        printf("Event SYN_DROPPED detected\n");
        RereadAxes(j);
    } else if (e.type == EV_KEY && e.code < kKeyCodes) {
        const uint8_t index = j.keyMap[e.code];
        if (index != kUnnumbered && index < j.buttonCount)
            j.rawButtons[index] = static_cast<uint8_t>(e.value);
    } else if (e.type == EV_ABS && e.code >= ABS_HAT0X && e.code <= ABS_HAT3Y) {
        // Hat codes come in X, Y pairs: ABS_HAT1Y is 3 past ABS_HAT0X, so 3 / 2 is hat 1 and the
        // remainder 1 selects Y.
        const int hat = (e.code - ABS_HAT0X) / 2;
        const int position = e.value < 0 ? 0 : e.value == 0 ? 1 : 2;
        int32_t& component = (e.code - ABS_HAT0X) % 2 == 0 ? j.hatX[hat] : j.hatY[hat];
        if (position != component) {
            component = position;
            if (hat < j.hatCount) j.rawHats[hat] = kHatTable[j.hatX[hat] + 3 * j.hatY[hat]];
        }
    } else if (e.type == EV_ABS && e.code < kAbsCodes) {
        const int16_t v = Correct(j, e.code, e.value);
        const uint8_t index = j.axisMap[e.code];
        if (index != kUnnumbered && index < j.axisCount) j.rawAxes[index] = v;
    }
}

// Reads until the device has nothing more or the read fails. The descriptor must be non-blocking,
// which Evdev_OpenDevice arranges; otherwise the last read would stall the frame.
void Poll(EvdevJoystick& j)
{
    // A control that has not moved since the device was opened sends no event, so its position is
    // fetched once here.
    if (!j.axesRead) {
        RereadAxes(j);
        j.axesRead = true;
    }
    uint8_t buffer[kEventSize * kReadEvents];
    for (;;) {
        // The leftover goes in front of the new bytes to complete its event. With 24-byte events,
        // 60 bytes make 48 whole ones' worth and leave 12 for the next read.
        memcpy(buffer, j.pending, j.pendingBytes);
        const ssize_t n = g_EvdevSeam.read(j.fd, buffer + j.pendingBytes, sizeof buffer - j.pendingBytes);
        if (n <= 0) return;
        const size_t total = j.pendingBytes + static_cast<size_t>(n);
        const size_t whole = total / kEventSize * kEventSize;
        for (size_t at = 0; at < whole; at += kEventSize) {
            input_event e;
            memcpy(&e, buffer + at, kEventSize);
            HandleEvent(j, e);
        }
        j.pendingBytes = total - whole;
        memcpy(j.pending, buffer + whole, j.pendingBytes);
    }
}

// Reads one mapping entry from the raw arrays. An index outside the device's numbered controls
// reads 0, so a mapping may name more controls than the device has.
float EntryValue(const EvdevJoystick& j, const GamepadMappingEntry& e, bool asAxis)
{
    if (e.index < 0) return 0.0f;
    switch (e.kind) {
    case kEntryHat:
        return e.index < j.hatCount && (j.rawHats[e.index] & e.hatMask) ? 1.0f : 0.0f;
    case kEntryButton:
        if (e.index >= j.buttonCount) return 0.0f;
        if (asAxis) return j.rawButtons[e.index];
        return j.rawButtons[e.index] ? 1.0f : 0.0f;
    case kEntryAxis:
        if (e.index >= j.axisCount) return 0.0f;
        if (asAxis) return j.rawAxes[e.index] / 32768.0f;
        // Moves -1..1 into the 0..1 of a button: raw -32768 becomes 0, raw 0 becomes 0.5 and 32767
        // ends just below 1.
        return (j.rawAxes[e.index] / 32768.0f + 1.0f) / 2.0f;
    default:
        return 0.0f;
    }
}

// Writes the 17 buttons and 4 axes of the mapping first, then the raw controls that no entry of
// their own kind has claimed. If button entries name 11 of a device's 12 buttons, the spare one
// lands in slot 17. An axis mapped to a button slot is not marked as used, so it also appears
// among the extra axes. The mapping must not be null.
void BuildPadState(CGamepad* pad, EvdevJoystick& j)
{
    const CGamepadMapping& m = *j.mapping;
    std::fill(j.buttonUsed, j.buttonUsed + j.buttonCount, false);
    std::fill(j.axisUsed, j.axisUsed + j.axisCount, false);
    std::vector<float>& buttons = j.buttonValues;
    std::vector<float>& axes = j.axisValues;
    size_t nb = 0, na = 0;
    for (GamepadControl c : kButtonControls) {
        const GamepadMappingEntry& e = m.entries[c];
        buttons[nb++] = EntryValue(j, e, false);
        if (e.kind == kEntryButton && e.index >= 0 && e.index < j.buttonCount) j.buttonUsed[e.index] = true;
    }
    for (GamepadControl c : kAxisControls) {
        const GamepadMappingEntry& e = m.entries[c];
        axes[na++] = EntryValue(j, e, true);
        if (e.kind == kEntryAxis && e.index >= 0 && e.index < j.axisCount) j.axisUsed[e.index] = true;
    }
    for (int32_t b = 0; b < j.buttonCount; ++b)
        if (!j.buttonUsed[b]) buttons[nb++] = j.rawButtons[b];
    for (int32_t a = 0; a < j.axisCount; ++a)
        if (!j.axisUsed[a]) axes[na++] = j.rawAxes[a] / 32768.0f;
    // Must come before Update, which copies as many values as the pad's counts say.
    pad->Resize(static_cast<int32_t>(nb), static_cast<int32_t>(na));
    pad->Update(buttons.data(), axes.data());
    pad->SetConnected(true);
}

// The watch on the device directory: a node that appears (or whose permissions change, as
// they do just after it appears) marks its closed slot to be probed at the next frame.
int g_WatchFd = -1;
// Set by ReadWatch and cleared by Evdev_Update while the slot is closed. A flag raised on an open
// slot waits, so the slot is probed in the frame after it closes.
bool g_Noticed[kEvdevSlots];

void StopWatch()
{
    if (g_WatchFd >= 0) close(g_WatchFd);
    g_WatchFd = -1;
    std::fill(std::begin(g_Noticed), std::end(g_Noticed), false);
}

// If inotify is refused, g_WatchFd stays -1 and new devices are still found by the rotation in
// Evdev_Update, only later.
void StartWatch()
{
    StopWatch();
    g_WatchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_WatchFd < 0) return;
    if (inotify_add_watch(g_WatchFd, g_EvdevSeam.directory, IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0) StopWatch();
}

// The slot of a node name "event<n>" with n below the slot count, else -1.
int32_t SlotOfName(const char* name, size_t length)
{
    // Allows one or two digits: "event7" gives 7, while "event32" parses to 32 and is then refused
    // as beyond the last slot.
    if (length < 6 || length > 7 || strncmp(name, "event", 5) != 0) return -1;
    int32_t slot = 0;
    for (size_t i = 5; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        slot = slot * 10 + (name[i] - '0');
    }
    return slot < kEvdevSlots ? slot : -1;
}

void ReadWatch()
{
    if (g_WatchFd < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(g_WatchFd, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0) {
                // len includes the zero padding after the name, so the real length is measured
                // here, while the step to the next record needs the padded one.
                const int32_t slot = SlotOfName(e->name, strnlen(e->name, e->len));
                if (slot >= 0) g_Noticed[slot] = true;
            }
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
}

// The slot must be closed, since its descriptor is overwritten. A failed open leaves it negative,
// and Evdev_Update tries again.
void OpenSlot(int32_t slot)
{
    EvdevJoystick& j = g_Joysticks[slot];
    j.fd = g_EvdevSeam.open(j.path.c_str(), O_RDONLY);
    if (j.fd >= 0) Evdev_OpenDevice(slot, Gamepad_Get(slot));
}

}  // namespace

EvdevSeam g_EvdevSeam = kSystemSeam;

// Copies the struct but not the directory text, which must outlive its use here. Switch while the
// slots are closed, or their descriptors are closed through the new functions. Node paths follow
// the new directory at the next Evdev_Init.
void Evdev_SetSeam(const EvdevSeam* seam) { g_EvdevSeam = seam ? *seam : kSystemSeam; }

// Resets the slot and identifies the device behind its descriptor, which must already be open. A
// device that is no joystick keeps the descriptor, so Evdev_Update does not probe it again until
// its node disappears.
void Evdev_OpenDevice(int32_t slot, CGamepad* pad)
{
    EvdevJoystick& j = g_Joysticks[slot];
    DebugConsole->Output("GAMEPAD: Enumerating %d\n", j.fd);
    j.name.clear();
    j.mapping = nullptr;
    j.axesRead = false;
    j.buttonCount = j.axisCount = j.hatCount = j.ballCount = 0;
    std::fill(std::begin(j.hatX), std::end(j.hatX), 1);
    std::fill(std::begin(j.hatY), std::end(j.hatY), 1);
    memset(j.keyMap, kUnnumbered, sizeof j.keyMap);
    memset(j.axisMap, kUnnumbered, sizeof j.axisMap);
    std::fill(std::begin(j.correction), std::end(j.correction), AxisCorrection{});
    memset(j.rawButtons, 0, sizeof j.rawButtons);
    memset(j.rawAxes, 0, sizeof j.rawAxes);
    memset(j.rawHats, 0, sizeof j.rawHats);
    memset(j.guid, 0, sizeof j.guid);
    j.pendingBytes = 0;
    j.joystick = Probe(j);
    if (!j.joystick) {
        DebugConsole->Output("!!!!!Hmmmm we don't think this is a joystick!!!!!\n");
        memset(j.guid, 0, sizeof j.guid);
    }
    j.mapping = j.joystick ? GamepadMapping_Find(j.guid) : nullptr;
    if (j.joystick && j.mapping == nullptr)
        DebugConsole->Output("Unable to find mapping for device \"%s\"\n", j.name.c_str());
    int nonBlocking = 1;
    g_EvdevSeam.ioctl(j.fd, FIONBIO, &nonBlocking);
    NumberControls(j);
    // Room for the 17 mapped buttons plus each raw one, the most that BuildPadState can write; the
    // axes follow the same rule with 4.
    j.buttonValues.assign(17 + j.buttonCount, 0.0f);
    j.axisValues.assign(4 + j.axisCount, 0.0f);
    if (pad == nullptr) return;
    pad->Resize(j.buttonCount, j.axisCount);
    pad->SetDescription(j.mapping ? j.mapping->name.c_str() : j.name.c_str());
    if (j.joystick) pad->SetConnected(true);
}

void Evdev_Init()
{
    DebugConsole->Output("GAMEPAD: Initialising Ubuntu support\n");
    if (Gamepad_Count() > 0) Evdev_Shutdown();
    Gamepad_SetCount(kEvdevSlots);
    g_FrameCounter = 0;
    for (int32_t slot = 0; slot < kEvdevSlots; ++slot) {
        auto* pad = new CGamepad;
        pad->Init(16, 4);
        // In the table before OpenSlot runs, because OpenSlot fetches the pad from there and
        // SetConnected looks up its index there.
        g_Gamepads[slot] = pad;
        EvdevJoystick& j = g_Joysticks[slot];
        CloseSlot(j);
        j.path = std::string(g_EvdevSeam.directory) + "/event" + std::to_string(slot);
        OpenSlot(slot);
    }
    StartWatch();
}

void Evdev_Update()
{
    if (Gamepad_Count() < kEvdevSlots) return;
    ++g_FrameCounter;
    ReadWatch();
    for (int32_t slot = 0; slot < kEvdevSlots; ++slot) {
        EvdevJoystick& j = g_Joysticks[slot];
        CGamepad* pad = Gamepad_Get(slot);
        if (j.fd < 0) {
            const bool noticed = g_Noticed[slot];
            g_Noticed[slot] = false;
            // Besides the noticed slots one slot has its turn each frame, so a closed slot is
            // tried at least every 32 frames: counter 37 tries slot 5.
            if (noticed || static_cast<uint32_t>(slot) == g_FrameCounter % kEvdevSlots) OpenSlot(slot);
        } else if (!g_EvdevSeam.exists(j.path.c_str())) {
            CloseSlot(j);
            if (pad) pad->SetConnected(false);
        } else {
            Poll(j);
            if (j.mapping && pad) BuildPadState(pad, j);
        }
    }
}

// Deletes the pads before Gamepad_SetCount(0), which drops pointers without freeing them. The
// connection hook is not called for pads removed this way.
void Evdev_Shutdown()
{
    StopWatch();
    for (int32_t slot = 0; slot < kEvdevSlots; ++slot) CloseSlot(g_Joysticks[slot]);
    for (CGamepad*& pad : g_Gamepads) {
        if (pad) pad->FreeBuffers();
        delete pad;
        pad = nullptr;
    }
    Gamepad_SetCount(0);
}

bool Evdev_IsSupported() { return true; }
void Evdev_Poll() {}

// Turns the codes 32769 to 32784 into slots 0 to 15 of kButtonControls, so 32778 becomes 9, the
// start button. Other values pass unchanged, including slot 16 and the extra buttons after it.
int32_t Evdev_MapButton(CGamepad*, int32_t value)
{
    return value >= 32769 && value <= 32784 ? value - 32769 : value;
}

// Turns 32785 to 32788 into 0 to 3, the order of kAxisControls; other values pass unchanged.
int32_t Evdev_MapAxis(CGamepad*, int32_t value)
{
    return value >= 32785 && value <= 32788 ? value - 32785 : value;
}

// The slot is not checked and must be 0 to 31. The bytes behind the pointer change when the slot
// is probed again.
const uint8_t* Evdev_SlotGuid(int32_t slot) { return g_Joysticks[slot].guid; }
const CGamepadMapping* Evdev_SlotMapping(int32_t slot) { return g_Joysticks[slot].mapping; }
bool Evdev_SlotOpen(int32_t slot) { return g_Joysticks[slot].fd >= 0; }
