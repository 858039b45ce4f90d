// A recording GL table: stands in for the driver so that the back end runs without a context.
// Each call is logged as (name, arguments) and answers scripted values (strings, names, status),
// which lets tests count draw calls and check call order, and benchmarks time the back end alone.
#pragma once

#include "render/backend/gl_api.h"

#include <string>
#include <vector>

struct GLRecordedCall {
    const char* name;   // "glDrawArrays"
    std::string args;   // the arguments, space separated; pointers as "p", texts quoted
};

struct GLRecorderScript {
    std::string version = "2.1 Mesa";
    std::string vendor = "Recorder";
    std::string glsl = "1.20";
    bool noGlsl = false;                      // GL_SHADING_LANGUAGE_VERSION answers null
    std::string extensions = "GL_ARB_framebuffer_object";
    GLint maxTextureSize = 4096;
    GLint maxColourAttachments = 4;
    GLint depthBits = 24;                     // of the window's visual
    GLint stencilBits = 8;
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    GLint compileStatus = 1;                  // every compile answers this ...
    GLint failCompileKind = 0;                // ... except shaders of this kind, which fail
    GLint linkStatus = 1;
    std::string errorAfter;                   // a call of this name raises errorCode
    GLenum errorCode = GL_INVALID_ENUM;
};

struct GLRecorder {
    GLRecorderScript script;
    bool keepLog = true;                      // false: only the counters run (benchmarks)
    std::vector<GLRecordedCall> calls;
    long drawCalls = 0;
    long verticesDrawn = 0;
    long long bytesUploaded = 0;              // glBufferData sizes
    GLenum pendingError = 0;
    GLuint nextName = 1;
};
extern GLRecorder g_GLRecorder;

// Fills g_GL with the recording functions and resets the recorder (script included).
void GLRecorder_Install();
// Empties g_GL again.
void GLRecorder_Uninstall();
void GLRecorder_Clear();                      // forgets the log and the counters
int GLRecorder_Count(const char* name);       // calls of that name in the log
// The arguments of every call of that name, in order.
std::vector<std::string> GLRecorder_Args(const char* name);
// Every draw of arrays, single or in pieces, as "mode first count" in order: what was drawn,
// however the back end cut it.
std::vector<std::string> GLRecorder_Draws();
