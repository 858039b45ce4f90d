// The recording GL table: every entry logs its call; a few answer from the script.
#include "render/backend/gl_recorder.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

// Replaces the driver with a function table that logs calls into the global recorder and answers
// from its script. GLRecorder_Install points each g_GL entry at a generated Record function, then
// puts Answer functions over those whose results or counters matter. Except for the multi-draw, an
// installed Answer function logs through its Record twin before answering. Log, counters, next
// name and pending error share g_GLRecorder, which Install and Uninstall replace whole, so a
// script has to be set after Install.
GLRecorder g_GLRecorder;

namespace {

void Append(std::string& out, const char* text)
{
    if (!out.empty()) out += ' ';
    out += text;
}

// The branch is chosen from the argument's static type, so glDrawArrays(4, 0, 6) logs "4 0 6" and
// 0.5f logs "0.5". Pointers other than GLchar texts become a plain "p", which keeps logs equal
// between runs whatever the addresses are. A null text logs like an empty one.
template <typename T>
void FormatArg(std::string& out, T value)
{
    char buf[48];
    if constexpr (std::is_same_v<T, const GLchar*> || std::is_same_v<T, GLchar*>) {
        Append(out, "\"");
        out += value ? value : "";
        out += '"';
        return;
    } else if constexpr (std::is_pointer_v<T>) {
        Append(out, "p");
        return;
    } else if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(buf, sizeof buf, "%g", double(value));
    } else if constexpr (std::is_signed_v<T>) {
        std::snprintf(buf, sizeof buf, "%lld", (long long)value);
    } else {
        std::snprintf(buf, sizeof buf, "%llu", (unsigned long long)value);
    }
    Append(out, buf);
}

// One callable for every signature: the argument types are deduced at the call, and a non-void
// result is a zero or null of type R.
template <typename R>
struct Recorder {
    const char* name;
    template <typename... A>
    R operator()(A... args) const
    {
        GLRecorder& r = g_GLRecorder;
        if (r.keepLog) {
            // The comma fold formats the arguments left to right, so the log keeps their order.
            // Only the name pointer is stored, which works because the names are string literals.
            GLRecordedCall call{name, {}};
            (FormatArg(call.args, args), ...);
            r.calls.push_back(std::move(call));
        }
        // Runs with the log switched off too. The code stays pending until glGetError collects it.
        if (!r.script.errorAfter.empty() && r.script.errorAfter == name) r.pendingError = r.script.errorCode;
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// The args parameter arrives with its own parentheses and so forms the call to the Recorder
// object.
#define RUNNER_GL_RECORD(ret, name, params, args) \
    ret Record##name params { return Recorder<ret>{"gl" #name} args; }
RUNNER_GL_FUNCTIONS(RUNNER_GL_RECORD)
#undef RUNNER_GL_RECORD

const GLubyte* AnswerGetString(GLenum what)
{
    RecordGetString(what);
    const GLRecorderScript& s = g_GLRecorder.script;
    const std::string* text = nullptr;
    switch (what) {
    case GL_VERSION: text = &s.version; break;
    case GL_VENDOR: text = &s.vendor; break;
    case GL_SHADING_LANGUAGE_VERSION: text = s.noGlsl ? nullptr : &s.glsl; break;
    case GL_EXTENSIONS: text = &s.extensions; break;
    default: break;
    }
    return text ? reinterpret_cast<const GLubyte*>(text->c_str()) : nullptr;
}

// Writes exactly one value through out, which must not be null; queries not listed answer 0.
void AnswerGetIntegerv(GLenum what, GLint* out)
{
    RecordGetIntegerv(what, out);
    const GLRecorderScript& s = g_GLRecorder.script;
    switch (what) {
    case GL_MAX_TEXTURE_SIZE: *out = s.maxTextureSize; break;
    case GL_MAX_COLOR_ATTACHMENTS: *out = s.maxColourAttachments; break;
    case GL_DEPTH_BITS: *out = s.depthBits; break;
    case GL_STENCIL_BITS: *out = s.stencilBits; break;
    case GL_DRAW_BUFFER: *out = GL_BACK; break;
    case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: *out = 16; break;
    default: *out = 0; break;
    }
}

GLenum AnswerGetError()
{
    RecordGetError();
    GLenum e = g_GLRecorder.pendingError;
    // Reading clears the error, so each one raised is reported once and the next call answers 0.
    g_GLRecorder.pendingError = 0;
    return e;
}

// All object kinds draw on one counter that starts at 1, so a texture and a buffer get different
// names and 0 stays free for "no object".
void GenNames(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; i++) names[i] = g_GLRecorder.nextName++;
}
void AnswerGenTextures(GLsizei n, GLuint* names) { RecordGenTextures(n, names); GenNames(n, names); }
void AnswerGenFramebuffers(GLsizei n, GLuint* names) { RecordGenFramebuffers(n, names); GenNames(n, names); }
void AnswerGenRenderbuffers(GLsizei n, GLuint* names) { RecordGenRenderbuffers(n, names); GenNames(n, names); }
void AnswerGenBuffers(GLsizei n, GLuint* names) { RecordGenBuffers(n, names); GenNames(n, names); }
void AnswerBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    RecordBufferData(target, size, data, usage);
    g_GLRecorder.bytesUploaded += size;
}

GLuint AnswerCreateShader(GLenum kind)
{
    RecordCreateShader(kind);
    // With nextName at 5, a vertex shader gets 5, while a fragment shader skips it and gets 6.
    // Neighbouring numbers differ in parity, so one retry is enough.
    GLuint name = g_GLRecorder.nextName++;
    // Remember the kind in the name's parity: fragment shaders get even names.
    if ((kind == GL_FRAGMENT_SHADER) != (name % 2 == 0)) name = g_GLRecorder.nextName++;
    return name;
}
GLuint AnswerCreateProgram()
{
    RecordCreateProgram();
    return g_GLRecorder.nextName++;
}

// Recovers the kind from the parity AnswerCreateShader gave the name. A failCompileKind of 0
// matches neither kind, so every shader then gets compileStatus.
void AnswerGetShaderiv(GLuint shader, GLenum what, GLint* out)
{
    RecordGetShaderiv(shader, what, out);
    const GLRecorderScript& s = g_GLRecorder.script;
    GLint kind = shader % 2 == 0 ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
    if (what == GL_COMPILE_STATUS) *out = (s.failCompileKind == kind) ? 0 : s.compileStatus;
    else if (what == GL_INFO_LOG_LENGTH) *out = 0;
    else *out = 0;
}
void AnswerGetProgramiv(GLuint program, GLenum what, GLint* out)
{
    RecordGetProgramiv(program, what, out);
    *out = what == GL_LINK_STATUS ? g_GLRecorder.script.linkStatus : 0;
}
// Shared by both info log queries: an empty, terminated text, written only if there is room for
// the terminator.
void AnswerGetInfoLog(GLsizei size, GLsizei* len, GLchar* log)
{
    if (len) *len = 0;
    if (log && size > 0) log[0] = '\0';
}
void AnswerGetShaderInfoLog(GLuint s, GLsizei size, GLsizei* len, GLchar* log)
{
    RecordGetShaderInfoLog(s, size, len, log);
    AnswerGetInfoLog(size, len, log);
}
void AnswerGetProgramInfoLog(GLuint p, GLsizei size, GLsizei* len, GLchar* log)
{
    RecordGetProgramInfoLog(p, size, len, log);
    AnswerGetInfoLog(size, len, log);
}

// The location is the index in kKnown, so in_TextureCoord answers 2; an unknown name answers -1,
// as GL does for an attribute the program lacks.
GLint AnswerGetAttribLocation(GLuint program, const GLchar* name)
{
    RecordGetAttribLocation(program, name);
    static const char* const kKnown[] = {"in_Position", "in_Colour", "in_TextureCoord", "in_Normal"};
    for (int i = 0; i < 4; i++)
        if (std::strcmp(name, kKnown[i]) == 0) return i;
    return -1;
}
// Every uniform exists, at a location of its own (a hash keeps it stable across programs).
GLint AnswerGetUniformLocation(GLuint program, const GLchar* name)
{
    RecordGetUniformLocation(program, name);
    // Unsigned arithmetic wraps on long names. For "a": 5381 * 33 + 97 = 177670, modulo 100000 is
    // 77670, plus 1 gives 77671. The result lies in 1 to 100000 and so is never taken for the -1
    // of a missing uniform.
    GLuint h = 5381;
    for (const char* p = name; *p; p++) h = h * 33 + GLuint(*p);
    return GLint(h % 100000) + 1;
}

void AnswerDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    RecordDrawArrays(mode, first, count);
    g_GLRecorder.drawCalls++;
    g_GLRecorder.verticesDrawn += count;
}

// Logged as one call "mode first count in pieces": the pieces follow each other from first.
void AnswerMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei n)
{
    GLRecorder& r = g_GLRecorder;
    // Counts {6, 6} from first 0 in mode 4 log "4 0 12 in 2". Only first[0] is logged, so the text
    // describes the drawing only if the pieces are contiguous. The whole call counts as one draw
    // call.
    long total = 0;
    for (GLsizei i = 0; i < n; i++) total += count[i];
    if (r.keepLog)
        r.calls.push_back({"glMultiDrawArrays", std::to_string(mode) + " " + std::to_string(n > 0 ? first[0] : 0) +
                                                    " " + std::to_string(total) + " in " + std::to_string(n)});
    r.drawCalls++;
    r.verticesDrawn += total;
}

GLenum AnswerCheckFramebufferStatus(GLenum target)
{
    RecordCheckFramebufferStatus(target);
    return g_GLRecorder.script.framebufferStatus;
}

}  // namespace

void GLRecorder_Install()
{
    g_GLRecorder = GLRecorder{};
// First pass: no entry of the list stays null. The assignments after it must come later, or this
// pass would overwrite them.
#define RUNNER_GL_INSTALL(ret, name, params, args) g_GL.name = Record##name;
    RUNNER_GL_FUNCTIONS(RUNNER_GL_INSTALL)
#undef RUNNER_GL_INSTALL
    g_GL.GetString = AnswerGetString;
    g_GL.GetIntegerv = AnswerGetIntegerv;
    g_GL.GetError = AnswerGetError;
    g_GL.GenTextures = AnswerGenTextures;
    g_GL.GenFramebuffers = AnswerGenFramebuffers;
    g_GL.GenRenderbuffers = AnswerGenRenderbuffers;
    g_GL.GenBuffers = AnswerGenBuffers;
    g_GL.BufferData = AnswerBufferData;
    g_GL.CreateShader = AnswerCreateShader;
    g_GL.CreateProgram = AnswerCreateProgram;
    g_GL.GetShaderiv = AnswerGetShaderiv;
    g_GL.GetProgramiv = AnswerGetProgramiv;
    g_GL.GetShaderInfoLog = AnswerGetShaderInfoLog;
    g_GL.GetProgramInfoLog = AnswerGetProgramInfoLog;
    g_GL.GetAttribLocation = AnswerGetAttribLocation;
    g_GL.GetUniformLocation = AnswerGetUniformLocation;
    g_GL.DrawArrays = AnswerDrawArrays;
    g_GL.MultiDrawArrays = AnswerMultiDrawArrays;
    g_GL.CheckFramebufferStatus = AnswerCheckFramebufferStatus;
}

void GLRecorder_Uninstall()
{
    GL_ClearEntryPoints();
    g_GLRecorder = GLRecorder{};
}

// Keeps the script, keepLog, the pending error and nextName, so objects made before the clear
// don't share names with later ones.
void GLRecorder_Clear()
{
    g_GLRecorder.calls.clear();
    g_GLRecorder.drawCalls = 0;
    g_GLRecorder.verticesDrawn = 0;
    g_GLRecorder.bytesUploaded = 0;
}

// Needs the full name with its "gl" prefix, and finds nothing while keepLog is off.
int GLRecorder_Count(const char* name)
{
    int n = 0;
    for (const GLRecordedCall& c : g_GLRecorder.calls)
        if (std::strcmp(c.name, name) == 0) n++;
    return n;
}

std::vector<std::string> GLRecorder_Args(const char* name)
{
    std::vector<std::string> out;
    for (const GLRecordedCall& c : g_GLRecorder.calls)
        if (std::strcmp(c.name, name) == 0) out.push_back(c.args);
    return out;
}

// Cutting at " in " turns "4 0 12 in 2" into "4 0 12", the same text a single glDrawArrays of that
// range logs.
std::vector<std::string> GLRecorder_Draws()
{
    std::vector<std::string> out;
    for (const GLRecordedCall& c : g_GLRecorder.calls) {
        if (std::strcmp(c.name, "glDrawArrays") == 0) out.push_back(c.args);
        else if (std::strcmp(c.name, "glMultiDrawArrays") == 0) out.push_back(c.args.substr(0, c.args.find(" in ")));
    }
    return out;
}
