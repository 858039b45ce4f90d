// The evdev back end on stand-in devices: a node file in a temporary directory opens one end
// of a socketpair, the probe's questions are answered from a fake capability record, and the
// test writes real input events into the other end. Pads, mappings and connection changes are
// read back through the pad table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/input/evdev.h"
#include "platform/input/gamepad.h"
#include "platform/input/gamepad_mapping.h"

namespace {

struct FakeDevice {
    std::string name = "Fake X360 Pad";
    input_id id{3, 0x045e, 0x028e, 0x0114};
    std::vector<int> keys{0x130, 0x131, 0x133, 0x134, 0x136, 0x137, 0x13a, 0x13b, 0x13c, 0x13d, 0x13e};
    std::map<int, input_absinfo> abs;   // axes and hats with their ranges and current values
    bool joystick = true;
    bool openFails = false;
};

FakeDevice g_Device;
std::map<int, int> g_PeerOf;     // our descriptor -> the test's end
std::string g_Dir;

void SetBit(uint8_t* bits, int bit) { bits[bit / 8] |= uint8_t(1 << (bit % 8)); }

int FakeOpen(const char* path, int)
{
    if (access(path, F_OK) != 0 || g_Device.openFails) return -1;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
    g_PeerOf[sv[0]] = sv[1];
    return sv[0];
}

int FakeIoctl(int fd, unsigned long request, void* arg)
{
    if (request == FIONBIO) return ::ioctl(fd, request, arg);
    const FakeDevice& d = g_Device;
    const unsigned type = _IOC_TYPE(request), nr = _IOC_NR(request), size = _IOC_SIZE(request);
    if (type != 'E') return -1;
    auto* bytes = static_cast<uint8_t*>(arg);
    if (nr == 0x20) {                       // EVIOCGBIT(0)
        memset(bytes, 0, size);
        if (d.joystick) { SetBit(bytes, EV_KEY); SetBit(bytes, EV_ABS); }
        SetBit(bytes, EV_SYN);
        return size;
    }
    if (nr == 0x20 + EV_KEY) {
        memset(bytes, 0, size);
        for (int k : d.keys) if (k / 8 < int(size)) SetBit(bytes, k);
        return size;
    }
    if (nr == 0x20 + EV_ABS) {
        memset(bytes, 0, size);
        for (auto& [code, info] : d.abs) if (code / 8 < int(size)) SetBit(bytes, code);
        return size;
    }
    if (nr == 0x20 + EV_REL) { memset(bytes, 0, size); return size; }
    if (nr == 0x06) {                       // EVIOCGNAME: filled to the brim, no terminator
        memset(bytes, 'x', size);
        memcpy(bytes, d.name.c_str(), std::min<size_t>(size, d.name.size() + 1));
        return size;
    }
    if (nr == 0x02) { memcpy(arg, &d.id, sizeof d.id); return 0; }   // EVIOCGID
    if (nr >= 0x40 && nr < 0x80) {          // EVIOCGABS(code)
        auto it = d.abs.find(int(nr - 0x40));
        if (it == d.abs.end()) return -1;
        memcpy(arg, &it->second, sizeof(input_absinfo));
        return 0;
    }
    return -1;
}

ssize_t FakeRead(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
bool FakeExists(const char* path) { return access(path, F_OK) == 0; }
int FakeClose(int fd)
{
    auto it = g_PeerOf.find(fd);
    if (it != g_PeerOf.end()) { ::close(it->second); g_PeerOf.erase(it); }
    return ::close(fd);
}

struct Change {
    int index;
    bool connected;
};
std::vector<Change> g_Changes;
void RecordChange(int32_t index, bool connected) { g_Changes.push_back({index, connected}); }

const char kX360[] =
    "030000005e0400008e02000014010000,X360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Linux,";

class Evdev : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/evdevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_Dir = tmpl;
        seam_ = {g_Dir.c_str(), FakeOpen, FakeIoctl, FakeRead, FakeExists, FakeClose};
        Evdev_SetSeam(&seam_);
        g_Device = FakeDevice{};
        auto stick = [](int v) { return input_absinfo{v, -32768, 32767, 16, 128, 0}; };
        g_Device.abs = {{ABS_X, stick(0)},   {ABS_Y, stick(0)},  {ABS_Z, {0, 0, 255, 0, 0, 0}},
                        {ABS_RX, stick(0)},  {ABS_RY, stick(0)}, {ABS_RZ, {0, 0, 255, 0, 0, 0}},
                        {ABS_HAT0X, {0, -1, 1, 0, 0, 0}}, {ABS_HAT0Y, {0, -1, 1, 0, 0, 0}}};
        g_Changes.clear();
        g_GamepadHooks.connectionChanged = RecordChange;
        GamepadMapping_Clear();
        GamepadMapping_Parse(kX360);
    }
    void TearDown() override
    {
        Evdev_Shutdown();
        Evdev_SetSeam(nullptr);
        g_GamepadHooks.connectionChanged = nullptr;
        GamepadMapping_Clear();
        std::string cmd = "rm -rf " + g_Dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    static std::string Node(int slot) { return g_Dir + "/event" + std::to_string(slot); }
    static void Plug(int slot) { close(open(Node(slot).c_str(), O_CREAT | O_WRONLY, 0644)); }
    static void Unplug(int slot) { unlink(Node(slot).c_str()); }
    // The test's end of the slot's stand-in device.
    static int Peer()
    {
        return g_PeerOf.empty() ? -1 : g_PeerOf.begin()->second;
    }
    static void Send(std::vector<input_event> events, size_t cut = 0)
    {
        events.push_back({{}, EV_SYN, SYN_REPORT, 0});
        const size_t bytes = events.size() * sizeof(input_event) - cut;
        ASSERT_EQ(write(Peer(), events.data(), bytes), ssize_t(bytes));
    }
    static CGamepad& Pad(int i) { return *g_Gamepads[i]; }
    EvdevSeam seam_{};
};

TEST_F(Evdev, APadFoundAtStartMapsButtonsSticksAndHat)
{
    Plug(0);
    Evdev_Init();
    ASSERT_EQ(Gamepad_Count(), 32);
    ASSERT_EQ(g_Changes.size(), 1u);
    EXPECT_EQ(g_Changes[0].index, 0);
    EXPECT_TRUE(g_Changes[0].connected);
    EXPECT_EQ(Pad(0).description, "X360 Controller");
    const uint8_t* g = Evdev_SlotGuid(0);
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", g[i]);
    EXPECT_STREQ(hex, "030000005e0400008e02000014010000");

    // Button a pressed: down and pressed in one frame, then only down, then released.
    Send({{{}, EV_KEY, 0x130, 1}});
    Evdev_Update();
    EXPECT_TRUE(Pad(0).ButtonDown(Evdev_MapButton(&Pad(0), 32769)));
    EXPECT_TRUE(Pad(0).ButtonPressed(0));
    Evdev_Update();
    EXPECT_TRUE(Pad(0).ButtonDown(0));
    EXPECT_FALSE(Pad(0).ButtonPressed(0));
    Send({{{}, EV_KEY, 0x130, 0}});
    Evdev_Update();
    EXPECT_TRUE(Pad(0).ButtonReleased(0));
    EXPECT_FALSE(Pad(0).ButtonDown(0));

    // Hat up-right: dpup (slot 12) and dpright (slot 15) both read 1.
    Send({{{}, EV_ABS, ABS_HAT0X, 1}, {{}, EV_ABS, ABS_HAT0Y, -1}});
    Evdev_Update();
    EXPECT_EQ(Pad(0).ButtonValue(12), 1.0f);
    EXPECT_EQ(Pad(0).ButtonValue(15), 1.0f);
    EXPECT_EQ(Pad(0).ButtonValue(13), 0.0f);

    // Sticks: full right, inside the flat zone, half down; a trigger as a button value.
    Send({{{}, EV_ABS, ABS_X, 32767}, {{}, EV_ABS, ABS_Y, 100}, {{}, EV_ABS, ABS_RY, 16384},
          {{}, EV_ABS, ABS_Z, 255}});
    Evdev_Update();
    EXPECT_NEAR(Pad(0).AxisValue(Evdev_MapAxis(&Pad(0), 32785)), 1.0f, 1e-3);
    EXPECT_EQ(Pad(0).AxisValue(1), 0.0f);
    EXPECT_NEAR(Pad(0).AxisValue(3), 0.5f, 1e-2);
    EXPECT_NEAR(Pad(0).ButtonValue(6), 1.0f, 1e-3);   // lefttrigger
    // back (raw select, b6) is slot 16; guide (b8) slot 8.
    Send({{{}, EV_KEY, 0x13a, 1}, {{}, EV_KEY, 0x13c, 1}});
    Evdev_Update();
    EXPECT_TRUE(Pad(0).ButtonDown(16));
    EXPECT_TRUE(Pad(0).ButtonDown(Evdev_MapButton(&Pad(0), 32777)));
}

TEST_F(Evdev, PartialRecordsWaitForTheirRestAndUnknownCodesAreIgnored)
{
    Plug(0);
    Evdev_Init();
    // 0x2c0 is a key the device does not have: it must not land on raw button 0 (a).
    Send({{{}, EV_KEY, 0x2c0, 1}, {{}, EV_KEY, 0x131, 1}}, 10);
    Evdev_Update();
    EXPECT_FALSE(Pad(0).ButtonDown(0));
    EXPECT_TRUE(Pad(0).ButtonDown(1));
    // The rest of the cut SYN record arrives; the reader stays aligned.
    input_event syn{{}, EV_SYN, SYN_REPORT, 0};
    ASSERT_EQ(write(Peer(), reinterpret_cast<char*>(&syn) + sizeof syn - 10, 10), 10);
    Send({{{}, EV_KEY, 0x133, 1}});
    Evdev_Update();
    EXPECT_TRUE(Pad(0).ButtonDown(2));
}

TEST_F(Evdev, AxisCorrectionByTable)
{
    struct Case {
        input_absinfo info;
        int value;
        float expected;
    } cases[] = {
        {{0, 100, 100, 0, 0, 0}, 70000, 32767 / 32768.0f},     // min = max: raw value, clamped
        {{0, 100, 100, 0, 0, 0}, -5, -5 / 32768.0f},
        {{0, -32768, 32767, 0, 4000, 0}, 3000, 0.0f},          // inside the flat zone
        {{0, -32768, 32767, 0, 0, 0}, -32768, -1.0f},
        {{0, -32768, 32767, 0, 0, 0}, 32767, 32767 / 32768.0f},
        {{0, 0, 1023, 0, 0, 0}, 1023, 32767 / 32768.0f},
        {{0, -2147483647, 2147483647, 0, 0, 0}, 2147483647, 32767 / 32768.0f},   // no overflow
    };
    for (const Case& c : cases) {
        g_Device.abs[ABS_X] = c.info;
        Plug(0);
        Evdev_Init();
        Send({{{}, EV_ABS, ABS_X, c.value}});
        Evdev_Update();
        EXPECT_NEAR(Pad(0).AxisValue(0), c.expected, 1e-4) << c.value;
        Evdev_Shutdown();
    }
}

TEST_F(Evdev, SynDroppedReadsTheAxesAgain)
{
    Plug(0);
    Evdev_Init();
    Evdev_Update();
    g_Device.abs[ABS_RX].value = -32768;
    Send({{{}, EV_SYN, SYN_DROPPED, 0}});
    Evdev_Update();
    EXPECT_NEAR(Pad(0).AxisValue(2), -1.0f, 1e-3);
}

TEST_F(Evdev, HotPlugFindsNewPadsAndLosesRemovedOnes)
{
    Evdev_Init();
    EXPECT_TRUE(g_Changes.empty());
    Plug(5);
    Evdev_Update();
    ASSERT_EQ(g_Changes.size(), 1u) << "the directory watch probes a new node at the next frame";
    EXPECT_EQ(g_Changes[0].index, 5);
    Send({{{}, EV_KEY, 0x130, 1}});
    Evdev_Update();
    EXPECT_TRUE(Pad(5).ButtonDown(0));

    Unplug(5);
    Evdev_Update();
    ASSERT_EQ(g_Changes.size(), 2u);
    EXPECT_FALSE(g_Changes[1].connected);
    EXPECT_EQ(Pad(5).ButtonValue(0), 0.0f);
    EXPECT_FALSE(Pad(5).connected);

    // A restart announces the pads that are present.
    Plug(5);
    while (g_Changes.size() < 3) Evdev_Update();
    g_Changes.clear();
    Gamepad_AnnounceConnected();
    ASSERT_EQ(g_Changes.size(), 1u);
    EXPECT_EQ(g_Changes[0].index, 5);
}

TEST_F(Evdev, ANodeTheWatchMissedIsFoundByTheRetryWithin32Frames)
{
    Evdev_Init();
    g_Device.openFails = true;     // the node appears but cannot be opened yet
    Plug(9);
    Evdev_Update();
    EXPECT_TRUE(g_Changes.empty());
    g_Device.openFails = false;
    int frames = 0;
    while (g_Changes.empty() && frames < 40) { Evdev_Update(); ++frames; }
    ASSERT_EQ(g_Changes.size(), 1u);
    EXPECT_LE(frames, 32);
    EXPECT_EQ(g_Changes[0].index, 9);
}

TEST_F(Evdev, WithoutAMappingThePadIsConnectedAndReadsZero)
{
    GamepadMapping_Clear();
    Plug(0);
    Evdev_Init();
    EXPECT_TRUE(Pad(0).connected);
    EXPECT_EQ(Pad(0).description, "Fake X360 Pad");
    Send({{{}, EV_KEY, 0x130, 1}, {{}, EV_ABS, ABS_X, 30000}});
    Evdev_Update();
    EXPECT_EQ(Pad(0).ButtonValue(0), 0.0f);
    EXPECT_EQ(Pad(0).AxisValue(0), 0.0f);
}

// A pad of another common kind, found through the mappings the runner ships: a DualShock 4 on
// Bluetooth whose face buttons come first among its raw buttons.
TEST_F(Evdev, AShippedMappingServesASecondKindOfPad)
{
    GamepadMapping_Clear();
    GamepadMapping_AddShipped();
    g_Device.name = "Wireless Controller";
    g_Device.id = {BUS_BLUETOOTH, 0x054c, 0x09cc, 0x0001};
    g_Device.keys.clear();
    for (int code = BTN_JOYSTICK; code < BTN_JOYSTICK + 14; ++code)
        g_Device.keys.push_back(code);
    Plug(0);
    Evdev_Init();
    EXPECT_EQ(Pad(0).description, "Sony DualShock 4");
    // Cross (raw 1) is face 1 and square (raw 0) face 3; the PS button (raw 12) answers
    // gp_select as the guide; the hat's down is the pad's down.
    Send({{{}, EV_KEY, BTN_JOYSTICK + 1, 1}, {{}, EV_KEY, BTN_JOYSTICK, 1}, {{}, EV_KEY, BTN_JOYSTICK + 12, 1},
          {{}, EV_ABS, ABS_HAT0Y, 1}});
    Evdev_Update();
    const struct {
        int32_t code;
        bool down;
    } buttons[] = {{32769, true}, {32770, false}, {32771, true}, {32772, false}, {32777, true}, {32781, false},
                   {32782, true}};
    for (const auto& b : buttons)
        EXPECT_EQ(Pad(0).ButtonDown(Evdev_MapButton(&Pad(0), b.code)), b.down) << b.code;
}

TEST_F(Evdev, ProbeCases)
{
    // Vendor 0: the GUID is the bus and the first 12 bytes of the name.
    g_Device.id.vendor = 0;
    g_Device.name = "An overly long pad name";
    Plug(0);
    Evdev_Init();
    const uint8_t expected[16] = {3, 0, 0, 0, 'A', 'n', ' ', 'o', 'v', 'e', 'r', 'l', 'y', ' ', 'l', 'o'};
    EXPECT_EQ(memcmp(Evdev_SlotGuid(0), expected, 16), 0);
    Evdev_Shutdown();

    // Excluded devices and devices without sticks are never pads.
    g_Device = FakeDevice{};
    g_Device.abs = {{ABS_X, {0, -1, 1, 0, 0, 0}}, {ABS_Y, {0, -1, 1, 0, 0, 0}}};
    g_Device.id.vendor = 0x056a;
    g_Device.id.product = 0x0016;
    g_Changes.clear();
    Evdev_Init();
    EXPECT_TRUE(g_Changes.empty());
    Evdev_Shutdown();
    g_Device.id.vendor = 0x045e;
    g_Device.joystick = false;
    Evdev_Init();
    EXPECT_TRUE(g_Changes.empty());
    EXPECT_TRUE(Evdev_SlotOpen(0));
}

}  // namespace

// Pad values without a device: thresholds, dead zones and half axes.
TEST(Gamepad, ValuesThresholdsAndDeadZones)
{
    CGamepad pad;
    pad.Init(17, 4);
    pad.connected = true;
    float buttons[17] = {};
    float axes[4] = {0.1f, 0.6f, -0.5f, 0.0f};
    pad.Update(buttons, axes);
    pad.buttonThreshold = 0.0f;
    EXPECT_TRUE(pad.ButtonDown(3));                          // a resting button is down
    pad.buttonThreshold = 0.5f;
    EXPECT_FALSE(pad.ButtonDown(3));
    pad.axisDeadZone = 0.2f;
    EXPECT_EQ(pad.AxisValue(0), 0.0f);
    EXPECT_NEAR(pad.AxisValue(1), 0.5f, 1e-6);
    EXPECT_NEAR(pad.AxisValue(1 | kGamepadInvertAxis), -0.5f, 1e-6);
    // Half axes: positive half of axis 0 within the dead zone, negative half of axis 2.
    EXPECT_EQ(pad.ButtonValue(kGamepadAxisAsButton | 0), 0.0f);
    EXPECT_EQ(pad.ButtonValue(kGamepadAxisAsButton | 2), 0.0f);
    EXPECT_NEAR(pad.ButtonValue(kGamepadAxisAsButton | kGamepadNegativeHalf | 2), 0.5f, 1e-6);
    EXPECT_TRUE(pad.ButtonPressed(kGamepadAxisAsButton | kGamepadNegativeHalf | 2));
    // Out of range codes read 0.
    EXPECT_EQ(pad.ButtonValue(-1), 0.0f);
    EXPECT_EQ(pad.ButtonValue(40), 0.0f);
    EXPECT_EQ(pad.AxisValue(9), 0.0f);
    pad.axisDeadZone = 1.0f;
    EXPECT_EQ(pad.AxisValue(1), 0.0f);
    pad.SetVibration(2.0f, -1.0f);
    EXPECT_EQ(pad.vibrationLeft, 1.0f);
    EXPECT_EQ(pad.vibrationRight, 0.0f);
}
