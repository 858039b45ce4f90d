// The OpenGL entry points of the back end: one table of function pointers that carries every
// GL call the renderer makes. Graphics_Init fills it from the driver (glXGetProcAddressARB);
// a recording table (gl_recorder.h) can stand in for it, so the back end runs without a context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// X(return type, name without "gl", parameter list, argument list)
#define RUNNER_GL_FUNCTIONS(X)                                                                       \
    X(void, Enable, (GLenum cap), (cap))                                                             \
    X(void, Disable, (GLenum cap), (cap))                                                            \
    X(void, DepthRange, (GLdouble n, GLdouble f), (n, f))                                            \
    X(void, DepthFunc, (GLenum func), (func))                                                        \
    X(void, DepthMask, (GLboolean flag), (flag))                                                     \
    X(void, BlendFunc, (GLenum s, GLenum d), (s, d))                                                 \
    X(void, FrontFace, (GLenum mode), (mode))                                                        \
    X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))           \
    X(void, StencilOp, (GLenum f, GLenum zf, GLenum zp), (f, zf, zp))                                \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                   \
    X(void, StencilMask, (GLuint mask), (mask))                                                      \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                        \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                         \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                  \
    X(void, ClearDepth, (GLdouble d), (d))                                                           \
    X(void, ClearStencil, (GLint s), (s))                                                            \
    X(void, Clear, (GLbitfield mask), (mask))                                                        \
    X(const GLubyte*, GetString, (GLenum name), (name))                                              \
    X(void, GetIntegerv, (GLenum pname, GLint* data), (pname, data))                                 \
    X(GLenum, GetError, (), ())                                                                      \
    X(void, Finish, (), ())                                                                          \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))       \
    X(void, TexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))     \
    X(void, GenTextures, (GLsizei n, GLuint * names), (n, names))                                    \
    X(void, DeleteTextures, (GLsizei n, const GLuint* names), (n, names))                            \
    X(void, BindTexture, (GLenum target, GLuint name), (target, name))                               \
    X(void, TexImage2D,                                                                              \
      (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, \
       GLenum type, const void* pixels),                                                             \
      (target, level, internal, w, h, border, format, type, pixels))                                 \
    X(void, TexSubImage2D,                                                                           \
      (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, \
       const void* pixels),                                                                          \
      (target, level, x, y, w, h, format, type, pixels))                                             \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels), \
      (x, y, w, h, format, type, pixels))                                                            \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                                \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))             \
    X(void, MultiDrawArrays, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei n),      \
      (mode, first, count, n))                                                                       \
    X(void, DrawBuffer, (GLenum buf), (buf))                                                         \
    X(void, DrawBuffers, (GLsizei n, const GLenum* bufs), (n, bufs))                                 \
    X(void, ActiveTexture, (GLenum unit), (unit))                                                    \
    X(void, BindBuffer, (GLenum target, GLuint name), (target, name))                                \
    X(void, GenBuffers, (GLsizei n, GLuint * names), (n, names))                                     \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* names), (n, names))                             \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),            \
      (target, size, data, usage))                                                                   \
    X(GLuint, CreateShader, (GLenum kind), (kind))                                                   \
    X(void, ShaderSource, (GLuint shader, GLsizei n, const GLchar* const* text, const GLint* len),   \
      (shader, n, text, len))                                                                        \
    X(void, CompileShader, (GLuint shader), (shader))                                                \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* out), (shader, pname, out))            \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei* len, GLchar* log),              \
      (shader, size, len, log))                                                                      \
    X(void, DeleteShader, (GLuint shader), (shader))                                                 \
    X(GLuint, CreateProgram, (), ())                                                                 \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                        \
    X(void, LinkProgram, (GLuint program), (program))                                                \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint* out), (program, pname, out))         \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei size, GLsizei* len, GLchar* log),            \
      (program, size, len, log))                                                                     \
    X(void, DeleteProgram, (GLuint program), (program))                                              \
    X(void, UseProgram, (GLuint program), (program))                                                 \
    X(GLint, GetAttribLocation, (GLuint program, const GLchar* name), (program, name))               \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))              \
    X(void, GetActiveUniform,                                                                        \
      (GLuint program, GLuint index, GLsizei size, GLsizei* len, GLint* count, GLenum* type, GLchar* name), \
      (program, index, size, len, count, type, name))                                                \
    X(void, Uniform1i, (GLint loc, GLint v), (loc, v))                                               \
    X(void, Uniform1f, (GLint loc, GLfloat v), (loc, v))                                             \
    X(void, Uniform1fv, (GLint loc, GLsizei n, const GLfloat* v), (loc, n, v))                       \
    X(void, Uniform2fv, (GLint loc, GLsizei n, const GLfloat* v), (loc, n, v))                       \
    X(void, Uniform3fv, (GLint loc, GLsizei n, const GLfloat* v), (loc, n, v))                       \
    X(void, Uniform4fv, (GLint loc, GLsizei n, const GLfloat* v), (loc, n, v))                       \
    X(void, Uniform1iv, (GLint loc, GLsizei n, const GLint* v), (loc, n, v))                         \
    X(void, Uniform2iv, (GLint loc, GLsizei n, const GLint* v), (loc, n, v))                         \
    X(void, Uniform3iv, (GLint loc, GLsizei n, const GLint* v), (loc, n, v))                         \
    X(void, Uniform4iv, (GLint loc, GLsizei n, const GLint* v), (loc, n, v))                         \
    X(void, UniformMatrix2fv, (GLint loc, GLsizei n, GLboolean t, const GLfloat* v), (loc, n, t, v)) \
    X(void, UniformMatrix3fv, (GLint loc, GLsizei n, GLboolean t, const GLfloat* v), (loc, n, t, v)) \
    X(void, UniformMatrix4fv, (GLint loc, GLsizei n, GLboolean t, const GLfloat* v), (loc, n, t, v)) \
    X(void, VertexAttribPointer,                                                                     \
      (GLuint index, GLint size, GLenum type, GLboolean norm, GLsizei stride, const void* data),     \
      (index, size, type, norm, stride, data))                                                       \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                        \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                       \
    X(void, GenFramebuffers, (GLsizei n, GLuint * names), (n, names))                                \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* names), (n, names))                        \
    X(void, BindFramebuffer, (GLenum target, GLuint name), (target, name))                           \
    X(void, FramebufferTexture2D, (GLenum target, GLenum attach, GLenum textarget, GLuint tex, GLint level), \
      (target, attach, textarget, tex, level))                                                       \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                     \
    X(void, GenRenderbuffers, (GLsizei n, GLuint * names), (n, names))                               \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* names), (n, names))                       \
    X(void, BindRenderbuffer, (GLenum target, GLuint name), (target, name))                          \
    X(void, RenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h), (target, format, w, h)) \
    X(void, FramebufferRenderbuffer, (GLenum target, GLenum attach, GLenum rbtarget, GLuint rb),     \
      (target, attach, rbtarget, rb))

// Holds one function pointer for each GL call the renderer makes, so calls go through a table that
// can be filled by the driver or replaced. The fields are generated from RUNNER_GL_FUNCTIONS, and
// gl_api.cpp expands the same list to look up the driver's functions, define a forwarding function
// for each and fill g_GL with those forwarders. A new GL call therefore needs one new row in the
// list and nothing else. Loading is all or nothing: one failed lookup leaves g_GL empty, and
// calling through it before it is filled would jump to a null pointer.
struct GLApi {
// Turns one row of the list into a pointer field: the DepthFunc row becomes
// void(*DepthFunc)(GLenum func), and GetError, with empty parentheses, becomes
// GLenum(*GetError)(). The parameter list is wrapped in parentheses so that its commas do not
// split it into several macro arguments. The args column is unused here; the forwarding functions
// need it to pass their parameters on. The row name must be the exact GL name without its prefix,
// because the loader builds the lookup string by putting "gl" in front of it.
#define RUNNER_GL_FIELD(ret, name, params, args) ret(*name) params;
    // Fields follow the order of the list. All of them are plain pointers, so GLApi{} makes every
    // one null and an assignment copies the whole table, which is how the loader commits a
    // complete set and how GL_ClearEntryPoints empties it. DrawArrays also serves as the mark of a
    // filled table: GL_EntryPointsLoaded tests that field alone, so a replacement table must set
    // it, or GL_LoadEntryPoints will go to the driver and overwrite the replacement.
    RUNNER_GL_FUNCTIONS(RUNNER_GL_FIELD)
#undef RUNNER_GL_FIELD
};

// The table every GL call of the back end goes through; all null until filled.
extern GLApi g_GL;

// True once the table holds entry points (from the driver or a recording table).
bool GL_EntryPointsLoaded();

// Fills the table from the current context's driver; false (table left empty) when an entry
// point is missing. Does nothing when the table is already filled.
bool GL_LoadEntryPoints();

// Empties the table (the next start-up loads it again).
void GL_ClearEntryPoints();

// Checks the driver's version for what the back end needs: GLSL programs (2.0) and frame
// buffers (3.0, or the ARB_framebuffer_object extension). On refusal fills `why` and answers false.
bool GL_CheckVersion(const char* version, const char* extensions, const char** why);
