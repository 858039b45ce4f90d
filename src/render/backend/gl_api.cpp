// Loading the GL entry points from the driver, and the version test that decides whether the
// driver can run the back end at all.
#include "render/backend/gl_api.h"

#include <GL/glx.h>

#include <cstdlib>
#include <cstring>

#include "core/memory/foreign_memory.h"

GLApi g_GL;

namespace {

// The driver's own entry points. The table the back end calls holds a stand-in for each that
// calls it inside a foreign scope: the driver allocates through the runner's operator new (it
// compiles shaders, uploads, and builds the variants a draw needs), and those requests are the
// driver's, never refused by the memory switches of tests.
GLApi s_driver;

#define RUNNER_GL_STAND_IN(ret, name, params, args) \
    ret Foreign##name params                        \
    {                                               \
        ForeignMemoryScope scope;                   \
        return s_driver.name args;                  \
    }
RUNNER_GL_FUNCTIONS(RUNNER_GL_STAND_IN)
#undef RUNNER_GL_STAND_IN

}  // namespace

bool GL_EntryPointsLoaded() { return g_GL.DrawArrays != nullptr; }

bool GL_LoadEntryPoints()
{
    if (GL_EntryPointsLoaded()) return true;
    GLApi driver{};
    bool complete = true;
    {
        ForeignMemoryScope scope;
#define RUNNER_GL_LOAD(ret, name, params, args)                                                \
    driver.name = reinterpret_cast<decltype(driver.name)>(                                     \
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("gl" #name)));                   \
    if (!driver.name) complete = false;
        RUNNER_GL_FUNCTIONS(RUNNER_GL_LOAD)
#undef RUNNER_GL_LOAD
    }
    if (!complete) return false;
    s_driver = driver;
#define RUNNER_GL_FILL(ret, name, params, args) g_GL.name = Foreign##name;
    RUNNER_GL_FUNCTIONS(RUNNER_GL_FILL)
#undef RUNNER_GL_FILL
    return true;
}

void GL_ClearEntryPoints() { g_GL = GLApi{}; }

namespace {

bool HasWord(const char* list, const char* word)
{
    size_t n = std::strlen(word);
    for (const char* p = list; p && (p = std::strstr(p, word)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

}  // namespace

// The driver answers an address for any name, so the version, not the lookup, tells what exists.
bool GL_CheckVersion(const char* version, const char* extensions, const char** why)
{
    const char* p = version ? version : "";
    bool es = false;
    if (std::strncmp(p, "OpenGL ES-", 10) == 0) {   // the fixed-function ES profiles
        *why = "OpenGL ES 1.x has no GLSL programs";
        return false;
    }
    if (std::strncmp(p, "OpenGL ES ", 10) == 0) {
        es = true;
        p += 10;
    }
    char* end = nullptr;
    long major = std::strtol(p, &end, 10);
    long minor = (end && *end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
    if (end == p || major < 2) {
        *why = "OpenGL 2.0 or later is needed for GLSL programs";
        return false;
    }
    bool framebuffers = es || major >= 3 || HasWord(extensions, "GL_ARB_framebuffer_object");
    (void)minor;
    if (!framebuffers) {
        *why = "OpenGL 3.0 or GL_ARB_framebuffer_object is needed for frame buffers";
        return false;
    }
    return true;
}
