// Pins the loaded shared objects with RTLD_NODELETE (see gl_driver_pin.h). Pinning every
// loaded object rather than a list of driver names holds across Mesa versions, which name
// and split their driver modules differently (one *_dri.so, or stubs over a gallium library).
#include "platform/window/gl_driver_pin.h"

#include <dlfcn.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_PIN_GL_DRIVER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_PIN_GL_DRIVER 1
#endif
#endif

bool GlDriver_PinningEnabled()
{
#ifdef RUNNER_PIN_GL_DRIVER
    return true;
#else
    return false;
#endif
}

#ifdef RUNNER_PIN_GL_DRIVER
namespace {

int PinObject(dl_phdr_info* info, size_t, void*)
{
    // The executable and the vDSO come without a path; they are never unloaded anyway.
    if (!info->dlpi_name || !info->dlpi_name[0]) return 0;
    // RTLD_NOLOAD only finds the object already there and adds the flag; the reference
    // this takes is never dropped, which is the point.
    dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace
#endif

void GlDriver_KeepLoaded()
{
#ifdef RUNNER_PIN_GL_DRIVER
    dl_iterate_phdr(PinObject, nullptr);
#endif
}
