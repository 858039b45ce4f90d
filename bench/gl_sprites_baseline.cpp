// The driver's own limit for a frame of moving sprites, the figure the runner is held against:
// a 640 x 480 window, the stress game's 32 x 32 ball texture and N quads moving and bouncing as
// in the game, drawn the plainest way OpenGL allows (one vertex buffer filled once a frame, one
// draw call, a shader that samples and multiplies by the vertex colour, alpha blending, no depth,
// stencil or multisample buffer), the colour buffer cleared and swapped each frame.
// Not part of the runner: it shares no code with it, so it measures the driver alone.
//
//   gl_sprites_baseline [PNG]             frames per second for N = 1,000, 2,000, 4,000, 8,000
//   gl_sprites_baseline --largest [PNG]   the largest N held at 60 frames per second (within 2%)
//   --surface (first)                     draws into an off-screen RGBA target of the window's
//                                         size and copies it to the window with one quad, as a
//                                         runner with an application surface must
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <malloc.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSize = 32;

struct Vertex {
    float x, y, u, v;
    uint32_t colour;
};

struct Sprite {
    float x, y, hs, vs;
};

struct GlWindow {
    Display* dpy = nullptr;
    ::Window win = 0;
    GLXContext ctx = nullptr;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "gl_sprites_baseline: %s\n", what);
    std::exit(1);
}

GlWindow OpenWindow()
{
    GlWindow w;
    w.dpy = XOpenDisplay(nullptr);
    if (!w.dpy) Fail("cannot open the display");
    // Colour only: no depth, stencil or multisample buffer.
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* vi = glXChooseVisual(w.dpy, DefaultScreen(w.dpy), attribs);
    if (!vi) Fail("no double-buffered RGB visual");
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(w.dpy, RootWindow(w.dpy, vi->screen), vi->visual, AllocNone);
    swa.event_mask = StructureNotifyMask;
    w.win = XCreateWindow(w.dpy, RootWindow(w.dpy, vi->screen), 0, 0, kWidth, kHeight, 0, vi->depth,
                          InputOutput, vi->visual, CWColormap | CWEventMask, &swa);
    XMapWindow(w.dpy, w.win);
    for (XEvent e;;) {
        XNextEvent(w.dpy, &e);
        if (e.type == MapNotify) break;
    }
    w.ctx = glXCreateContext(w.dpy, vi, nullptr, True);
    XFree(vi);
    if (!w.ctx || !glXMakeCurrent(w.dpy, w.win, w.ctx)) Fail("cannot make an OpenGL context");
    // No waiting for the vertical blank: the frame rate is the driver's.
    using SwapInterval = int (*)(unsigned);
    if (auto f = reinterpret_cast<SwapInterval>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
        f(0);
    return w;
}

void CloseWindow(GlWindow& w)
{
    glXMakeCurrent(w.dpy, None, nullptr);
    glXDestroyContext(w.dpy, w.ctx);
    XDestroyWindow(w.dpy, w.win);
    XCloseDisplay(w.dpy);
}

// RGBA pixels of the texture; a plain filled disc when the file cannot be read.
std::vector<uint32_t> LoadTexture(const char* path)
{
    std::vector<uint32_t> pixels(kSize * kSize);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (path && png_image_begin_read_from_file(&image, path) && image.width == kSize && image.height == kSize) {
        image.format = PNG_FORMAT_RGBA;
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return pixels;
    }
    png_image_free(&image);
    std::fprintf(stderr, "gl_sprites_baseline: using a drawn disc for the texture\n");
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++) {
            float dx = x - 15.5f, dy = y - 15.5f;
            pixels[y * kSize + x] = dx * dx + dy * dy < 256.0f ? 0xff40c0ffu : 0u;
        }
    return pixels;
}

GLuint Compile(GLenum kind, const char* source)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) Fail("shader does not compile");
    return s;
}

struct Scene {
    GLuint program = 0, buffer = 0, texture = 0;
    GLuint surface = 0, framebuffer = 0;  // the off-screen target, with --surface
    std::vector<Sprite> sprites;
    std::vector<Vertex> vertices;
    std::mt19937 rng{1};
};

void SetUp(Scene& s, const std::vector<uint32_t>& pixels)
{
    const char* vs =
        "#version 120\n"
        "attribute vec2 pos; attribute vec2 uv; attribute vec4 col;\n"
        "varying vec2 v_uv; varying vec4 v_col;\n"
        "void main() { v_uv = uv; v_col = col;\n"
        "  gl_Position = vec4(pos.x / 320.0 - 1.0, 1.0 - pos.y / 240.0, 0.0, 1.0); }\n";
    const char* fs =
        "#version 120\n"
        "uniform sampler2D tex; varying vec2 v_uv; varying vec4 v_col;\n"
        "void main() { gl_FragColor = texture2D(tex, v_uv) * v_col; }\n";
    s.program = glCreateProgram();
    glAttachShader(s.program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(s.program, Compile(GL_FRAGMENT_SHADER, fs));
    glBindAttribLocation(s.program, 0, "pos");
    glBindAttribLocation(s.program, 1, "uv");
    glBindAttribLocation(s.program, 2, "col");
    glLinkProgram(s.program);
    glUseProgram(s.program);

    glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
}

void MakeSurface(Scene& s)
{
    glGenTextures(1, &s.surface);
    glBindTexture(GL_TEXTURE_2D, s.surface);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &s.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.surface, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, s.texture);
}

// Grows or shrinks the crowd to n; new sprites start where the game's would, speeds in [-4, 4).
void Resize(Scene& s, size_t n)
{
    std::uniform_real_distribution<float> px(0, kWidth - kSize), py(0, kHeight - kSize), sp(-4, 4);
    while (s.sprites.size() < n) s.sprites.push_back({px(s.rng), py(s.rng), sp(s.rng), sp(s.rng)});
    s.sprites.resize(n);
    s.vertices.resize(n * 6 + (s.framebuffer ? 6 : 0));  // and the surface's quad
}

void Frame(Scene& s)
{
    Vertex* v = s.vertices.data();
    for (Sprite& p : s.sprites) {
        p.x += p.hs;
        p.y += p.vs;
        if (p.x <= 0 || p.x >= kWidth - kSize) p.hs = -p.hs;
        if (p.y <= 0 || p.y >= kHeight - kSize) p.vs = -p.vs;
        float x0 = p.x, y0 = p.y, x1 = p.x + kSize, y1 = p.y + kSize;
        const uint32_t c = 0xffffffffu;
        *v++ = {x0, y0, 0, 0, c};
        *v++ = {x1, y0, 1, 0, c};
        *v++ = {x1, y1, 1, 1, c};
        *v++ = {x0, y0, 0, 0, c};
        *v++ = {x1, y1, 1, 1, c};
        *v++ = {x0, y1, 0, 1, c};
    }
    if (s.framebuffer) {
        const uint32_t c = 0xffffffffu;
        const float w = kWidth, h = kHeight;
        *v++ = {0, 0, 0, 1, c};
        *v++ = {w, 0, 1, 1, c};
        *v++ = {w, h, 1, 0, c};
        *v++ = {0, 0, 0, 1, c};
        *v++ = {w, h, 1, 0, c};
        *v++ = {0, h, 0, 0, c};
        glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    // A fresh store each frame (orphaning), so the driver never waits for the last frame's draw.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vertices.size() * sizeof(Vertex)), s.vertices.data(), GL_STREAM_DRAW);
    if (!s.framebuffer) {
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(s.vertices.size()));
        return;
    }
    const GLsizei quad = GLsizei(s.vertices.size()) - 6;
    glDrawArrays(GL_TRIANGLES, 0, quad);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, s.surface);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, quad, 6);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, s.texture);
}

// Frames per second with n sprites over about one second, after a short warm-up.
double MeasureFps(GlWindow& w, Scene& s, size_t n)
{
    Resize(s, n);
    for (int i = 0; i < 10; i++) {
        Frame(s);
        glXSwapBuffers(w.dpy, w.win);
    }
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    int frames = 0;
    double seconds = 0;
    while (seconds < 1.0) {
        Frame(s);
        glXSwapBuffers(w.dpy, w.win);
        frames++;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return frames / seconds;
}

// The largest n at 60 frames per second: doubles from 1,000 until a count falls short (or
// 102,400 holds), then halves the step between the held and the failed count until they lie
// within 2% of each other.
size_t Largest(GlWindow& w, Scene& s)
{
    size_t held = 0, failed = 0;
    for (size_t n = 1000; n <= 102400; n *= 2) {
        bool ok = MeasureFps(w, s, n) >= 60.0;
        std::fprintf(stderr, "gl_sprites_baseline: %zu %s\n", n, ok ? "held" : "fell short");
        if (!ok) {
            failed = n;
            break;
        }
        held = n;
    }
    if (!failed) return held;
    while (held == 0 || double(failed - held) > 0.02 * double(held)) {
        size_t n = (held + failed) / 2;
        if (n == held) break;
        bool ok = MeasureFps(w, s, n) >= 60.0;
        std::fprintf(stderr, "gl_sprites_baseline: %zu %s\n", n, ok ? "held" : "fell short");
        (ok ? held : failed) = n;
    }
    return held;
}

}  // namespace

int main(int argc, char** argv)
{
    // The heap thresholds the runner sets at start: the driver frees and allocates again
    // megabytes of scene data every frame, and with the allocator's adaptive defaults those
    // pages can go back to the system and fault in again each frame. Without this the
    // baseline would lose a third of its sprites to page faults, not to the driver's drawing.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    int arg = 1;
    const bool surface = arg < argc && std::strcmp(argv[arg], "--surface") == 0;
    if (surface) arg++;
    const bool largest = arg < argc && std::strcmp(argv[arg], "--largest") == 0;
    if (largest) arg++;
    const char* png = arg < argc ? argv[arg] : nullptr;
    GlWindow w = OpenWindow();
    Scene s;
    SetUp(s, LoadTexture(png));
    if (surface) MakeSurface(s);
    if (largest) {
        std::printf("gl_sprites_baseline: largest N at 60 fps: %zu\n", Largest(w, s));
    } else {
        for (size_t n : {1000u, 2000u, 4000u, 8000u})
            std::printf("gl_sprites_baseline: N = %zu: %.1f fps\n", n, MeasureFps(w, s, n));
    }
    std::fflush(stdout);
    CloseWindow(w);
    return 0;
}
