// The vertex batch: appending requests, joining triangle strips, flushing through the stream
// buffer, and drawing a batch through the program its vertex inputs and the render states choose.
#include "render/backend/vertex_batch.h"

#include "core/system/console.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/textures.h"
#include "render/vertex/vertex_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Collects vertices in one fixed memory block and draws them together. Graphics_AllocVerts hands
// out room at the end of the batch, flushing first when a request cannot share a draw with the
// vertices waiting there. Graphics_Flush binds the texture and draws through Graphics_DrawArrays,
// which chooses a program, enables and points its attributes, draws and disables them again.
// Pending render states and shader changes are applied only after that draw, so waiting vertices
// keep the state they were requested under. Custom formats take their attribute pointers from the
// table built by Graphics_RegisterVertexFormat.
int g_BaseTextureStage;
long g_FrameDrawCalls;

namespace {

// A kind of -1 means no batch is open; texture, format and stride may then be left over from the
// last one. stripJoin is the index of the first join slot still to be filled, and 0 can mean
// "none" because a join only ever follows existing vertices.
struct Batch {
    int kind = -1;
    PlatformTexture* texture = nullptr;
    int format = 0;
    int stride = 0;
    int count = 0;
    int stripJoin = 0;
};
Batch s_batch;
alignas(16) uint8_t s_storage[kBatchStorageBytes];

// The buffer object each flush uploads the batch into (0: not made yet) and what GL_ARRAY_BUFFER
// holds as far as this module knows.
GLuint s_stream;
GLuint s_boundArray;

constexpr int kMaxEnabledAttribs = 16;
// Locations enabled for the present draw, kept so that Graphics_DisableVertexAttribs can undo
// exactly these.
int s_enabled[kMaxEnabledAttribs];
int s_enabledCount;

int StrideOf(int format)
{
    // A fixed format's number is itself its size in bytes, so the strides written out in
    // Graphics_DrawArrays have to agree with the format numbers.
    if (!(format & kVertexFormatIdBit)) return format;
    VertexFormat* f = VertexFormat_Find(format);
    if (!f) {
        DebugConsole->Output("Invalid vertex format: 0x%x\n", unsigned(format));
        return 1;
    }
    return f->stride;
}

void CopyVertex(int to, int from)
{
    int s = s_batch.stride;
    std::memcpy(s_storage + size_t(to) * size_t(s), s_storage + size_t(from) * size_t(s), size_t(s));
}

// Fills the join slots between two strips with degenerate copies: ..., last, last, first, first.
void FillStripJoin()
{
    int j = s_batch.stripJoin;
    if (j == 0) return;
    CopyVertex(j, j - 1);
    // The slot count keeps the new strip on an even index, which preserves its triangles' winding.
    // With 4 old vertices, slots 4 and 5 are filled and the new strip starts at 6; with 5, slots
    // 5, 6 and 7 are filled and it starts at 8.
    if (j % 2 == 0) {
        CopyVertex(j + 1, j + 2);
    } else {
        CopyVertex(j + 1, j + 3);
        CopyVertex(j + 2, j + 3);
    }
    s_batch.stripJoin = 0;
}

GLenum ModeOf(int kind)
{
    switch (kind) {
    case kPrimPointList: return GL_POINTS;
    case kPrimLineList: return GL_LINES;
    case kPrimLineStrip: return GL_LINE_STRIP;
    case kPrimTriangleStrip: return GL_TRIANGLE_STRIP;
    case kPrimTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Bits: 1 position, 2 colour, 4 texture coordinate, 8 normal. An unknown custom format gives 0.
int InputMask(int format)
{
    if (format == kFormatColour) return 3;
    if (format == kFormatTextured) return 7;
    if (!(format & kVertexFormatIdBit)) return 15;
    VertexFormat* f = VertexFormat_Find(format);
    int mask = 0;
    for (int i = 0; f && i < f->numElements; i++) {
        switch (f->elements[i].usage) {
        case kUsagePosition: mask |= 1; break;
        case kUsageColour: mask |= 2; break;
        case kUsageNormal: mask |= 8; break;
        case kUsageTexCoord: mask |= 4; break;
        default: break;
        }
    }
    return mask;
}

void EnableAttrib(int location)
{
    // A negative location means the program has no such attribute; it is skipped here and in
    // Pointer alike.
    if (location < 0 || s_enabledCount >= kMaxEnabledAttribs) return;
    g_GL.EnableVertexAttribArray(GLuint(location));
    s_enabled[s_enabledCount++] = location;
}

// The element of a format that feeds an attribute of a game shader's list, or -1.
int ElementFor(const VertexFormat* f, int usage, int usageIndex)
{
    for (int e = 0; e < f->numElements; e++)
        if (f->elements[e].usage == usage && f->attribTable && f->attribTable[e].usageIndex == usageIndex) return e;
    return -1;
}

int StandardLocation(const ShaderProgram* p, int usage)
{
    switch (usage) {
    case kUsagePosition: return p->attribLocation[kA_Position];
    case kUsageColour: return p->attribLocation[kA_Colour];
    case kUsageNormal: return p->attribLocation[kA_Normal];
    case kUsageTexCoord: return p->attribLocation[kA_TexCoord];
    default: return -1;
    }
}

// The data is a client address or, with a buffer object bound, an offset into it (from 0).
void Pointer(int location, int components, GLenum type, bool normalised, int stride, uintptr_t data)
{
    if (location < 0) return;
    g_GL.VertexAttribPointer(GLuint(location), components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                             reinterpret_cast<const void*>(data));
}

void PointFormatAttribs(const ShaderProgram* p, const VertexFormat* f, uintptr_t data)
{
    // Without a registered attribute table nothing is pointed. The element's offset is added to
    // data, which works for a client address and a buffer offset alike.
    auto bind = [&](int location, int e) {
        const VertexAttribEntry* a = f->attribTable ? &f->attribTable[e] : nullptr;
        if (!a) return;
        Pointer(location, a->components, a->glType, a->normalised != 0, f->stride,
                data + uintptr_t(uint32_t(f->elements[e].offset)));
    };
    // A program with its own attribute list is matched by usage and usage index. The entries
    // skipped here are the same ones Graphics_SelectShaderForFormat leaves disabled, so the two
    // tests must stay in step.
    if (p->attribListCount > 0) {
        for (int i = 0; i < p->attribListCount; i++) {
            int location = p->attribListLocation[i];
            if (location < 0) continue;
            int e = ElementFor(f, p->attribListUsage[i], p->attribListUsageIndex[i]);
            if (e >= 0) bind(location, e);
        }
        return;
    }
    for (int e = 0; e < f->numElements; e++) bind(StandardLocation(p, f->elements[e].usage), e);
}

// The batch's vertices uploaded in one call into the stream buffer (orphaning its old storage,
// so the driver never waits for a draw still reading it) and drawn from there; from client
// memory where buffer objects are missing.
void DrawStorage(const Batch& b)
{
    if (g_GraphicsCaps.bufferObjects && g_GL.GenBuffers && g_GL.BufferData) {
        if (s_stream == 0) g_GL.GenBuffers(1, &s_stream);
        Graphics_BindArrayBuffer(s_stream);
        g_GL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.count) * GLsizeiptr(b.stride), s_storage, GL_STREAM_DRAW);
        Graphics_DrawArrays(b.kind, b.count, nullptr, b.format);
        return;
    }
    // With a buffer object still bound, GL would read the client address as an offset into it.
    Graphics_BindArrayBuffer(0);
    Graphics_DrawArrays(b.kind, b.count, s_storage, b.format);
}

}  // namespace

// Returns the place where the caller writes its n vertices, or null when they can never fit. Later
// calls may flush and reuse the storage, so the vertices must be written before the next request.
void* Graphics_AllocVerts(int kind, PlatformTexture* texture, int format, int n)
{
    Batch& b = s_batch;
    // The stored stride is trusted only while a batch is open, which saves a format lookup for
    // each request.
    int stride = (b.kind != -1 && format == b.format) ? b.stride : StrideOf(format);
    if (n < 0 || n > kBatchMaxVertices || int64_t(n) * stride > kBatchMaxBytes) {
        DebugConsole->Output("Graphics_AllocVerts: %d vertices of %d bytes do not fit in the batch\n", n, stride);
        return nullptr;
    }
    // Three is the most a join can take; the exact number, 2 or 3, is settled below.
    int joinSlots = (kind == kPrimTriangleStrip && b.count > 0) ? 3 : 0;
    // Line strips and fans always start a new batch, since no join is made for them. Dirty states
    // or a waiting shader change also force a flush, so that the older vertices are drawn before
    // those take effect.
    if (texture != b.texture || kind != b.kind || format != b.format || kind == kPrimLineStrip ||
        kind == kPrimTriangleFan || (int64_t(b.count) + n + joinSlots) * stride > kBatchStorageBytes ||
        RenderStateManager::AnyDirty() || Shader_ChangePending()) {
        Graphics_Flush();
        b.kind = kind;
        b.texture = texture;
        b.format = format;
        b.stride = stride;
    }
    int c = b.count;
    if (kind == kPrimTriangleStrip) {
        // The previous join can be filled only now: it copies the first vertex of the strip after
        // it, which the caller had not yet written when the slots were reserved.
        FillStripJoin();
        if (c > 0) {
            b.stripJoin = c;
            c += (c % 2 == 0) ? 2 : 3;
        }
    }
    b.count = c + n;
    return s_storage + size_t(c) * size_t(b.stride);
}

void Graphics_UnallocVerts(int n)
{
    if (n <= 0) return;
    // Gives back the tail of the last request: after reserving 100 vertices and writing 60, the
    // caller passes 40. Asking for more than the batch holds empties it.
    s_batch.count = n >= s_batch.count ? 0 : s_batch.count - n;
}

void Graphics_Flush()
{
    // Without a device (headless, or before start-up) the batch is emptied and nothing reaches GL.
    if (!g_Device.present) {
        Graphics_ResetBatch();
        return;
    }
    Batch& b = s_batch;
    if (b.kind != -1) {
        // The last join is still open here, as no further strip request came to fill it.
        if (b.kind == kPrimTriangleStrip) FillStripJoin();
        SetTexture(g_BaseTextureStage, b.texture);
        if (b.count != 0) DrawStorage(b);
        b.kind = -1;
        b.count = 0;
        b.stripJoin = 0;
        // Counts batches, not GL calls: a batch split into pieces adds one, and so does one whose
        // vertices were all given back.
        g_FrameDrawCalls++;
    }
    // Done even when no batch was open, so a flush also serves to bring the states up to date.
    RenderStateManager::ApplyDirty();
    Shader_ApplyPending();
}

void Graphics_ResetBatch()
{
    // With kind at -1 the next request cannot match the batch, so it passes through Graphics_Flush
    // and sets every field anew.
    s_batch.kind = -1;
    s_batch.count = 0;
    s_batch.stripJoin = 0;
}

int Graphics_GetMaxVertices() { return kBatchMaxVertices; }
int Graphics_GetMaxBatchBytes() { return kBatchMaxBytes; }

void Graphics_ForgetTexture(PlatformTexture* texture)
{
    // Keeps a later flush from binding a freed record. Vertices already waiting stay in the batch
    // and are drawn with a null texture.
    if (s_batch.texture == texture) s_batch.texture = nullptr;
}

BatchView Graphics_BatchView()
{
    const Batch& b = s_batch;
    return BatchView{b.kind, b.texture, b.format, b.stride, b.count, b.stripJoin, s_storage};
}

ShaderProgram* Graphics_SelectShaderForFormat(int format)
{
    // Only the list is restarted; nothing is disabled in GL. Each successful call therefore needs
    // Graphics_DisableVertexAttribs after its draw, or the enabled locations are forgotten.
    s_enabledCount = 0;
    int mask = InputMask(format);
    const BackendStates& st = g_BackendStates;
    ShaderProgram* p = Shader_CurrentId() != -1 ? Shader_GetProgram(Shader_CurrentId()) : nullptr;
    int lights = 0;
    if (p) {
        Shader_UseGL(p->program);
    } else {
        // Fog adds 1 and the alpha test 2, giving four variants of each default shader.
        int v = (st.fog ? 1 : 0) + (st.alphaTest ? 2 : 0);
        int id = -1;
        if (mask == 15 && st.lighting) {
            int l = Graphics_LightCount();
            // The light count is rounded up to 1, 2, 4 or 8. Three lights with only the alpha test
            // on give v = 2, c = 2, lights = 4 and shader index 2 + 4 * 2 = 10.
            int c = l <= 1 ? 0 : l == 2 ? 1 : l <= 4 ? 2 : 3;
            lights = 1 << c;
            id = Graphics_DefaultShaderId(kSetLit, v + 4 * c);
        } else if (mask == 15) {
            id = Graphics_DefaultShaderId(kSetTexturedNormals, v);
        } else if (mask == 7) {
            id = Graphics_DefaultShaderId(kSetTextured, v);
        } else if (mask == 3) {
            id = Graphics_DefaultShaderId(kSetUntextured, v);
        }
        p = Shader_GetProgram(id);
        if (!p) return nullptr;
        Shader_UseGL(p->program);
        // The matrices go up only when their version differs from the one this program last
        // received. The program must already be in use, because glUniformMatrix4fv writes to the
        // current one.
        if (p->uniformLocation[kU_Matrices] != -1 && p->matricesUploaded != Graphics_MatrixVersion()) {
            g_GL.UniformMatrix4fv(p->uniformLocation[kU_Matrices], kMatrixCount, GL_FALSE, Graphics_MatrixArray());
            p->matricesUploaded = Graphics_MatrixVersion();
        }
    }
    if (st.fog) Graphics_UploadFogUniforms(p);
    if (st.alphaTest) Graphics_UploadAlphaTestUniforms(p);
    if (lights) Graphics_UploadLightUniforms(p, lights);

    VertexFormat* f = (format & kVertexFormatIdBit) ? VertexFormat_Find(format) : nullptr;
    if (f && p->attribListCount > 0) {
        for (int i = 0; i < p->attribListCount; i++)
            if (p->attribListLocation[i] >= 0 && ElementFor(f, p->attribListUsage[i], p->attribListUsageIndex[i]) >= 0)
                EnableAttrib(p->attribListLocation[i]);
    } else {
        if (mask & 1) EnableAttrib(p->attribLocation[kA_Position]);
        if (mask & 8) EnableAttrib(p->attribLocation[kA_Normal]);
        if (mask & 2) EnableAttrib(p->attribLocation[kA_Colour]);
        if (mask & 4) EnableAttrib(p->attribLocation[kA_TexCoord]);
    }
    return p;
}

void Graphics_DisableVertexAttribs()
{
    for (int i = 0; i < s_enabledCount; i++) g_GL.DisableVertexAttribArray(GLuint(s_enabled[i]));
    s_enabledCount = 0;
}

// data is an offset when an array buffer is bound and a client address otherwise, so the caller
// sets the binding first. Without a usable program nothing is drawn.
void Graphics_DrawArrays(int kind, int count, const void* data, int format)
{
    GLenum mode = ModeOf(kind);
    ShaderProgram* p = Graphics_SelectShaderForFormat(format);
    if (!p) return;
    // A render target may have put off making its depth and stencil buffers; they must exist
    // before a draw that tests them.
    if (g_BackendStates.depthTest || g_BackendStates.stencilTest) RenderTarget_NeedDepth();
    const uintptr_t d = reinterpret_cast<uintptr_t>(data);
    if (format == kFormatColour) {
        Pointer(p->attribLocation[kA_Position], 3, GL_FLOAT, false, 16, d);
        Pointer(p->attribLocation[kA_Colour], 4, GL_UNSIGNED_BYTE, true, 16, d + 12);
    } else if (format == kFormatTextured) {
        // This layout puts the texture coordinate first: coordinate at 0, colour at 8, position at
        // 12.
        Pointer(p->attribLocation[kA_Position], 3, GL_FLOAT, false, 24, d + 12);
        Pointer(p->attribLocation[kA_Colour], 4, GL_UNSIGNED_BYTE, true, 24, d + 8);
        Pointer(p->attribLocation[kA_TexCoord], 2, GL_FLOAT, false, 24, d);
    } else if (!(format & kVertexFormatIdBit)) {
        Pointer(p->attribLocation[kA_Position], 3, GL_FLOAT, false, 36, d);
        Pointer(p->attribLocation[kA_Normal], 3, GL_FLOAT, false, 36, d + 12);
        Pointer(p->attribLocation[kA_Colour], 4, GL_UNSIGNED_BYTE, true, 36, d + 24);
        Pointer(p->attribLocation[kA_TexCoord], 2, GL_FLOAT, false, 36, d + 28);
    } else if (VertexFormat* f = VertexFormat_Find(format)) {
        PointFormatAttribs(p, f, d);
    }
    Graphics_DrawVertexRange(mode, count);
    Graphics_DisableVertexAttribs();
}

// A long list of separate points, lines or triangles goes as pieces of one multi-draw call: a
// software driver that has to clip one primitive of a draw walks every vertex of that draw each
// time its own small vertex buffer fills, so the cost grows with the square of one draw's length
// (a screen of sprites with some crossing the edge took longer to clip than to fill). Pieces keep
// that walk short; the driver draws them in order, so the picture is that of one draw.
void Graphics_DrawVertexRange(unsigned mode, int count)
{
    constexpr int kPiece = 384;   // whole points, lines and triangles
    const bool separate = mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS;
    // Strips and fans stay whole, because their neighbouring primitives share vertices across any
    // cut.
    if (!separate || count <= kPiece || !g_GL.MultiDrawArrays) {
        g_GL.DrawArrays(mode, 0, count);
        return;
    }
    static std::vector<GLint> firsts;
    static std::vector<GLsizei> counts;
    firsts.clear();
    counts.clear();
    // 900 triangle vertices become pieces starting at 0, 384 and 768 with 384, 384 and 132
    // vertices. 384 divides by 2 and 3, so no line or triangle is split.
    for (int first = 0; first < count; first += kPiece) {
        firsts.push_back(first);
        counts.push_back(std::min(kPiece, count - first));
    }
    g_GL.MultiDrawArrays(mode, firsts.data(), counts.data(), GLsizei(firsts.size()));
}

void Graphics_RegisterVertexFormat(VertexFormat* f)
{
    // Frees an earlier table, so a format can be registered again. attribTable must be null or
    // come from here.
    Graphics_UnregisterVertexFormat(f);
    if (f->numElements <= 0) return;
    f->attribTable = new VertexAttribEntry[size_t(f->numElements)];
    for (int e = 0; e < f->numElements; e++) {
        VertexAttribEntry& a = f->attribTable[e];
        int type = f->elements[e].type;
        // Types 1 to 4 are that many floats, 5 is four bytes scaled to 0..1, 6 is four bytes kept
        // as 0..255, and other values are read as four floats.
        if (type >= 1 && type <= 4) a = {GL_FLOAT, type, 0, 0};
        else if (type == 5) a = {GL_UNSIGNED_BYTE, 4, 1, 0};
        else if (type == 6) a = {GL_UNSIGNED_BYTE, 4, 0, 0};
        else a = {GL_FLOAT, 4, 0, 0};
        // The usage index counts earlier elements of the same usage: a position followed by two
        // texture coordinates gets 0, 0 and 1.
        for (int k = 0; k < e; k++)
            if (f->elements[k].usage == f->elements[e].usage) a.usageIndex++;
    }
}

void Graphics_UnregisterVertexFormat(VertexFormat* f)
{
    delete[] f->attribTable;
    f->attribTable = nullptr;
}

void Graphics_BindArrayBuffer(unsigned name)
{
    // The cached name holds only if array-buffer binds go through here. Where buffer objects are
    // missing it stays 0, so binding 0 returns before reaching the GL function.
    if (name == s_boundArray) return;
    g_GL.BindBuffer(GL_ARRAY_BUFFER, name);
    s_boundArray = name;
}

void Graphics_ForgetStreamBuffer()
{
    // Makes no GL call; the next flush that uses a buffer object generates a new name.
    s_stream = 0;
    s_boundArray = 0;
}

void Graphics_ArrayBufferDeleted(unsigned name)
{
    // GL resets the binding to 0 when the bound buffer is deleted. Without this, a new buffer
    // given the same name would be taken as already bound.
    if (name == s_boundArray) s_boundArray = 0;
}

void Graphics_DeleteStreamBuffer()
{
    if (s_stream != 0 && g_GL.DeleteBuffers) g_GL.DeleteBuffers(1, &s_stream);
    Graphics_ForgetStreamBuffer();
}
