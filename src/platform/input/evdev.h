// The Linux gamepad back end: 32 slots watch the event nodes of a device directory, decide which
// devices are joysticks, derive their identity, find their mapping and turn their raw buttons,
// axes and hats into pad values every frame. All device access goes through one seam so that
// the back end can run on sockets standing in for devices.
#pragma once

#include <sys/types.h>

#include <cstdint>

class CGamepad;
struct CGamepadMapping;

constexpr int32_t kEvdevSlots = 32;

struct EvdevSeam {
    const char* directory;   // "/dev/input"
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    bool (*exists)(const char* path);
    int (*close)(int fd);
};

// The system calls and "/dev/input"; Evdev_SetSeam(nullptr) puts them back.
extern EvdevSeam g_EvdevSeam;
void Evdev_SetSeam(const EvdevSeam* seam);

void Evdev_Init();
void Evdev_OpenDevice(int32_t slot, CGamepad* pad);
void Evdev_Update();
void Evdev_Shutdown();
bool Evdev_IsSupported();
void Evdev_Poll();
int32_t Evdev_MapButton(CGamepad* pad, int32_t value);
int32_t Evdev_MapAxis(CGamepad* pad, int32_t value);

// Read-only views for tests and the game tools: the slot's GUID bytes, its mapping, whether it
// is open.
const uint8_t* Evdev_SlotGuid(int32_t slot);
const CGamepadMapping* Evdev_SlotMapping(int32_t slot);
bool Evdev_SlotOpen(int32_t slot);
