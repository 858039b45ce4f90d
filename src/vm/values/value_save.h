// The save format of script values, written to and read from a binary buffer: the kind word,
// then by kind the payload (real and bool f64, string, array row count and rows, pointer and
// int64 u64, int32 s32, an instance's id). Instances, globals and game saves use it.
#pragma once

#include <cstdint>

#include "core/containers/work_stack.h"

struct ScriptValue;

// Buffer type codes used by the save format.
constexpr int kBufferU32 = 5;
constexpr int kBufferS32 = 6;
constexpr int kBufferF32 = 8;
constexpr int kBufferF64 = 9;
constexpr int kBufferString = 11;
constexpr int kBufferU64 = 12;

// The typed reads and writes of a binary buffer the save format needs; the binary buffers of
// the data subsystem provide them.
class IValueBuffer {
public:
    virtual ~IValueBuffer() = default;
    // Writes value as the buffer type (a string value with no text writes the null-string form).
    virtual void Write(int type, const ScriptValue* value) = 0;
    // Reads one item of the buffer type into out (released first): numbers as reals, u64 as
    // int64, a string as a string value.
    virtual void Read(int type, ScriptValue* out) = 0;
    // Bytes between the read position and the end: a reader bounds saved counts by it.
    virtual int64_t BytesLeft() const = 0;
    // Writes a text as the string type. This form writes a string value holding a copy; a
    // buffer that lays out a text's bytes itself writes them from the text, with no copy.
    virtual void WriteTextItem(const char* text);
    // Writes count bytes as they are at the position, not aligned: a block with a layout of its
    // own (the input state's).
    virtual void WriteRaw(const void* bytes, int32_t count) = 0;
};

// An s32 item written from a real, and read back as an int32 or as a flag.
void WriteS32(IValueBuffer* buffer, int32_t n);
int32_t ReadS32(IValueBuffer* buffer);
bool ReadS32AsBool(IValueBuffer* buffer);
// A u32 item written from an unsigned number and read back as one.
void WriteU32(IValueBuffer* buffer, uint32_t n);
uint32_t ReadU32(IValueBuffer* buffer);
// An f32 item written from a float and read back as one.
void WriteF32(IValueBuffer* buffer, float f);
float ReadF32(IValueBuffer* buffer);

// A text item (null writes the empty text), and one read back as a new memory-manager copy
// (an empty text, never null, for anything that is not a text).
void WriteText(IValueBuffer* buffer, const char* text);
char* ReadText(IValueBuffer* buffer);

// Most rows an array, and most items a row, a saved value may count: the reader takes a larger
// count as 0, so a check of a save must refuse one to stay in step with it.
constexpr int32_t kSavedCountLimit = 1 << 24;

// Arrays nest at most this deep in a saved value. The writer refuses a deeper one, and an array
// that holds itself; the check of a save refuses one that holds a deeper array.
constexpr int32_t kSavedDepthLimit = 100000;

// Why the writer refused an array.
inline constexpr char kSaveRefusedCycle[] = "an array holds itself";
inline constexpr char kSaveRefusedDepth[] = "arrays are nested deeper than 100000";
inline constexpr char kSaveRefusedMemory[] = "out of memory";

// Writes the value; false when it holds an array that cannot be written (one that holds itself,
// one nested past the bound, one beyond the memory of the walk), which is written as undefined
// so that the record stays whole, and the first such reason since ValueSave_ClearRefusal is
// kept for ValueSave_Refusal (null while there is none).
bool WriteValueToBuffer(const ScriptValue* value, IValueBuffer* buffer);
const char* ValueSave_Refusal();
void ValueSave_ClearRefusal();
// Reads a value the writer wrote, identical to what it was (arrays nested at any depth the
// writer takes), except an instance value (below).
void ReadValueFromBuffer(ScriptValue* value, IValueBuffer* buffer);
// As ReadValueFromBuffer, except where the save has only an object kind word (an object value
// that names no instance: the save cannot give the object back) and a runtime value is given:
// value gets a copy of it (the object the object runtime put into a global at start-up).
void ReadValueOrRuntimeObject(ScriptValue* value, IValueBuffer* buffer, const ScriptValue* runtime);
// Reads a value and drops it: an instance value in it is not collected.
void SkipValueInBuffer(IValueBuffer* buffer);

// An object value that names an instance is written as the object kind word with this bit
// set, followed by the instance's id (s32). Other object values keep only their kind word, so
// a save holding no instance value is what it always was.
constexpr uint32_t kSavedInstanceMark = 0x20000000u;

// An instance value read back: the cell it was read into, which holds an object value without
// an object until the reader's owner makes it name the instance of that id.
struct SavedInstanceValue {
    ScriptValue* cell;
    int32_t id;
};
using SavedInstanceValues = WorkStack<SavedInstanceValue>;
// While a list is given, every instance value read is recorded in it (each cell must stay in
// place until the list is used); null stops the recording. Without a list, or when the list
// cannot grow, an instance value reads as an object value without an object.
void ValueSave_CollectInstances(SavedInstanceValues* list);
