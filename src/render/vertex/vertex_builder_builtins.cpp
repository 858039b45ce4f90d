// The vertex writers in their two forms: the checked builder places each value at its
// element's offset and reports every misuse; the unchecked one (release mode) writes values
// back to back and only skips what it cannot touch safely. Also the two forms of vertex_submit
// and vertex_freeze, and the switch between the forms.
#include "render/vertex/vertex_buffer.h"

#include "render/vertex/vertex_format.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

#include <cstring>

namespace {

// What a writer looks for in the format and how many arguments it takes.
struct WriterKind {
    // The script name, used both to register the writer and to replace it later, so the two cannot
    // drift apart.
    const char* name;
    // Includes the buffer index: vertex_position takes 3, the buffer, x and y.
    int32_t argc;
    int32_t usage;   // 0: any
    // 1 to 4 are that many floats, 5 is a colour packed in 32 bits, and 6 is four single bytes. It
    // has to equal the type of the format element being filled.
    int32_t type;
};

// These values index kWriters, kChecked and kUnchecked, so a new writer goes in at the same
// position everywhere, before kWriterCount.
enum Writer : int {
    kPosition, kPosition3D, kColour, kColor, kArgb, kTexCoord, kNormal,
    kFloat1, kFloat2, kFloat3, kFloat4, kUByte4, kWriterCount,
};

// The float and ubyte4 writers have usage 0 and so fill any element of their type. vertex_float3
// can supply a normal as well as a 3D position.
constexpr WriterKind kWriters[kWriterCount] = {
    {"vertex_position", 3, kUsagePosition, 2},  {"vertex_position_3d", 4, kUsagePosition, 3},
    {"vertex_colour", 3, kUsageColour, 5},      {"vertex_color", 3, kUsageColour, 5},
    {"vertex_argb", 2, kUsageColour, 5},        {"vertex_texcoord", 3, kUsageTexCoord, 2},
    {"vertex_normal", 4, kUsageNormal, 3},      {"vertex_float1", 2, 0, 1},
    {"vertex_float2", 3, 0, 2},                 {"vertex_float3", 4, 0, 3},
    {"vertex_float4", 5, 0, 4},                 {"vertex_ubyte4", 5, 0, 6},
};

void Fatal(const char* message) { ReportScriptError(message, true); }

// The little-endian bytes a writer stores -> their count.
int Encode(int w, ScriptValue* args, uint8_t out[16])
{
    const WriterKind& kind = kWriters[w];
    if (kind.type == 5) {
        uint32_t value;
        if (w == kArgb) {
            const uint32_t v = GetArgUInt32(args, 1);
            // Swaps the lowest and third bytes and leaves the other two: 0xFF112233 becomes
            // 0xFF332211.
            value = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
        } else {
            int64_t a = TruncToInt64(double(GetArgFloat(args, 2)) * 255.0);
            // The clamp has to come before the shift, or an alpha of 256 would lose its only set
            // bit and become 0. An alpha of 0.5 gives 127.5, truncated to 127, and an alpha of 2
            // is held at 255.
            a = a < 0 ? 0 : a > 255 ? 255 : a;
            // The top byte of the colour argument is dropped to make room for the alpha: 0x0000FF
            // with an alpha of 127 gives 0x7F0000FF.
            value = (GetArgUInt32(args, 1) & 0xFFFFFFu) | (uint32_t(a) << 24);
        }
        std::memcpy(out, &value, 4);
        return 4;
    }
    if (kind.type == 6) {
        // Keeps the low 8 bits of each value without clamping, so 300 is stored as 44.
        for (int i = 0; i < 4; i++) out[i] = uint8_t(GetArgUInt32(args, 1 + i));
        return 4;
    }
    // For these types the type number is also the float count. The largest, 4, fills the 16 bytes
    // of out exactly.
    for (int i = 0; i < kind.type; i++) {
        const float f = GetArgFloat(args, 1 + i);
        std::memcpy(out + 4 * i, &f, 4);
    }
    return 4 * kind.type;
}

void WriteChecked(int w, int argc, ScriptValue* args)
{
    const WriterKind& kind = kWriters[w];
    if (argc != kind.argc) return Fatal("VERTEX BUILDER: Illegal argument count");
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r || r->frozen) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    if (r->buildingFormat == -1) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    const VertexFormat* f = VertexFormat_Find(r->buildingFormat);
    if (!f) return Fatal("VERTEX BUILDER: vertex format invalid\n\n");
    // An empty mask marks the first element of a vertex, and room for the whole vertex is made
    // then. A refused block drops the value and leaves the record unchanged.
    if (r->writtenMask == 0 && !VertexBuffer_Reserve(r, r->writeOffset + f->stride, f->stride)) return;
    const VertexFormatElement* found = nullptr;
    bool matched = false;
    // Takes the first matching element that is not yet written. In a format with two texture
    // coordinates the first vertex_texcoord fills the first and the next call fills the second,
    // while other elements may come in any order between them. The matched flag tells a type the
    // format lacks from one whose elements are all used up.
    for (int e = 0; e < f->numElements && !found; e++) {
        const VertexFormatElement& el = f->elements[e];
        if (el.type != kind.type || (kind.usage != 0 && el.usage != kind.usage)) continue;
        matched = true;
        if (!(r->writtenMask & el.bit)) found = &el;
    }
    if (!matched) return Fatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    if (!found) return Fatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    uint8_t bytes[16];
    const int size = Encode(w, args, bytes);
    // An offset and not a pointer, because the reserve below may move the block.
    const int64_t at = r->writeOffset + found->offset;
    if (!VertexBuffer_Reserve(r, at + size, f->stride)) return;
    std::memcpy(r->data + at, bytes, size_t(size));
    r->writtenMask |= found->bit;
    // The last missing element completes the vertex, whichever it is. Only here do the offset and
    // the count advance, so writeOffset stays at the start of the current vertex while it is being
    // filled.
    if (r->writtenMask == f->elementMask) {
        r->writtenMask = 0;
        r->writeOffset += f->stride;
        r->vertexCount++;
    }
}

// Values in the order written; an invalid, frozen or unbegun buffer is left alone.
void WriteUnchecked(int w, ScriptValue* args)
{
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r || r->frozen || r->buildingFormat == -1) return;
    uint8_t bytes[16];
    const int size = Encode(w, args, bytes);
    // A single value can be larger than the format's whole vertex: at a stride of 12, four floats
    // need 16 bytes. The larger of the two is reserved.
    const int64_t room = r->buildingStride > size ? r->buildingStride : size;
    if (!VertexBuffer_Reserve(r, r->writeOffset + room, r->buildingStride)) return;
    std::memcpy(r->data + r->writeOffset, bytes, size_t(size));
    r->writeOffset += size;
    // Vertices are counted by calls, not by bytes or element kinds, so the script must write in
    // the format's order. For a 3D position, a colour and a texture coordinate, three calls store
    // 12 + 4 + 8 = 24 bytes and complete one vertex.
    if (++r->elementCounter >= r->elementsPerVertex) {
        r->elementCounter = 0;
        r->vertexCount++;
    }
}

// A built-in's signature has no room for a writer number, so each number gets its own function
// through the template parameter.
template <int W>
void F_Checked(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, 0);
    WriteChecked(W, argc, args);
}

template <int W>
void F_Unchecked(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, 0);
    WriteUnchecked(W, args);
}

// Entry n must be the function for writer n, since registration pairs this table with kWriters by
// position.
constexpr BuiltinFn kChecked[kWriterCount] = {
    F_Checked<0>, F_Checked<1>, F_Checked<2>, F_Checked<3>, F_Checked<4>,  F_Checked<5>,
    F_Checked<6>, F_Checked<7>, F_Checked<8>, F_Checked<9>, F_Checked<10>, F_Checked<11>,
};
constexpr BuiltinFn kUnchecked[kWriterCount] = {
    F_Unchecked<0>, F_Unchecked<1>, F_Unchecked<2>, F_Unchecked<3>, F_Unchecked<4>,  F_Unchecked<5>,
    F_Unchecked<6>, F_Unchecked<7>, F_Unchecked<8>, F_Unchecked<9>, F_Unchecked<10>, F_Unchecked<11>,
};

void F_SubmitChecked(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    if (r->finishedFormat == -1) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t kind = GetArgInt32(args, 1);
    // Kind 6 is accepted only while the buffer still has its data; a frozen one stops at 5.
    if (kind < 1 || kind > (r->frozen ? 5 : 6)) return Fatal("vertex_submit: Primitive type error.");
    VertexBuffer_Submit(r, kind, int64_t(GetArgPtrOrNumber(args, 2)));
}

void F_SubmitUnchecked(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    // Neither the argument count, the primitive kind nor a finished format is tested here. For an
    // unfrozen buffer, Submit itself reports a format that is not registered.
    if (r) VertexBuffer_Submit(r, GetArgInt32(args, 1), int64_t(GetArgPtrOrNumber(args, 2)));
}

void F_FreezeChecked(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    SetReal(*result, -1);
    if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    if (!r || r->frozen) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
    // Freezing measures the contents by the finished format and then frees the data the writers
    // would go on filling, so building must be over.
    if (r->buildingFormat != -1) return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(r);
}

void F_FreezeUnchecked(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    VertexBuffer* r = VertexBuffer_Get(GetArgInt32(args, 0));
    // A missing or already frozen buffer is passed over silently, and the result is -1 in every
    // case.
    if (r && !r->frozen) VertexBuffer_Freeze(r);
}

}  // namespace

void VertexBuilder_RegisterWriters()
{
    // Registration starts with the checked forms; the unchecked ones come in only through
    // VertexBuffer_SelectVariants.
    for (int w = 0; w < kWriterCount; w++) Function_Add(kWriters[w].name, kChecked[w], kWriters[w].argc, 0);
    Function_Add("vertex_submit", F_SubmitChecked, 3, 0);
    Function_Add("vertex_freeze", F_FreezeChecked, 1, 0);
}

void VertexBuffer_SelectVariants(bool checked)
{
    // Functions are replaced by name, so they must have been registered before. Buffer records are
    // not touched by the switch.
    for (int w = 0; w < kWriterCount; w++) Function_Replace(kWriters[w].name, checked ? kChecked[w] : kUnchecked[w]);
    Function_Replace("vertex_submit", checked ? F_SubmitChecked : F_SubmitUnchecked);
    Function_Replace("vertex_freeze", checked ? F_FreezeChecked : F_FreezeUnchecked);
}
