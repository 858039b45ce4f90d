// InitQuonFunctions: the layer's start-up steps and its families in their fixed order. A
// null entry is a step or family that is not built yet.
#include "services/platform_services.h"

#include "services/device_builtins.h"

namespace {

using Step = void (*)();

// The families, in registration order.
const Step kFamilies[] = {
    nullptr,                               // virtual keys
    nullptr,                               // achievements
    nullptr,                               // cloud saving and links
    nullptr,                               // advertising, banners and rating
    Services_RegisterTimerAndConfig,       // timer, platform, device, configuration and session names
    Services_RegisterSystemInfo,           // system information and the display's GUI size
    nullptr,                               // the social-network dashboard
    Services_RegisterDevicePointers,       // device pointers, tilt and keypad
    nullptr,                               // the social network
    Services_RegisterWindowFocus,          // the pause event and the window focus
    Services_RegisterDigests,              // digests and base64
    Services_RegisterNetworkAndPower,      // network, power saving and orientation
    nullptr,                               // analytics and phone tiles
    Services_RegisterReleaseAndSurface,    // release mode and application surface
    nullptr,                               // player launch
    nullptr,                               // the extension placeholders
    nullptr,                               // the console and store names
};

void RegisterFamilies()
{
    for (Step family : kFamilies)
        if (family)
            family();
}

const Step kSteps[] = {
    nullptr,                               // the service mutexes and the achievement queue
    nullptr,                               // the achievement cache
    nullptr,                               // in-app purchases
    nullptr,                               // the platform's services
    RegisterFamilies,  // the built-in families
    nullptr,                               // the script runtime's own built-ins
};

}  // namespace

void InitQuonFunctions()
{
    for (Step step : kSteps)
        if (step)
            step();
}
