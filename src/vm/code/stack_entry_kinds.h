// What the check of a code unit's stack (stack_check.h) knows of an entry: its kind, the bytes it
// takes, whether it owns something, and which reads of the instruction handlers may take it.
#pragma once

#include <cstdint>

#include "vm/code/bytecode.h"
#include "vm/code/stack_check.h"

namespace stack_kinds {

// Entry kinds: the data types of the bytecode for numbers, values and strings, and a with-block's
// record of pointer-sized words (the saved self and other, the end of its list, and what the list
// holds; 24 bytes at the least).
constexpr uint8_t kRecord = kStackRecord;
constexpr int32_t kRecordBytes = 24;

// What a handler reads an entry as. Numbers of one width read each other's bits harmlessly; a
// string entry is a handle of the string table, a value owns what it holds and a record holds
// pointers, so each of those is read only as itself. A 4-byte entry popped unread may also be a
// string's handle (its reference is then lost, nothing worse).
enum class Reads : uint8_t { Four, Eight, String, Value, Record, FourUnread };

// Whether an entry of the kind holds something a drop must release.
inline bool Owns(uint8_t kind)
{
    return kind == bc::type::Variable || kind == bc::type::String || kind == kRecord;
}

inline int32_t BytesOf(uint8_t kind)
{
    return kind == kRecord ? kRecordBytes : int32_t(bc::kStackSize[kind]);
}

// The kinds that read each other: 4-byte numbers, 8-byte numbers, and each other kind alone.
inline uint8_t ClassOf(uint8_t kind)
{
    switch (kind) {
    case bc::type::Float:
    case bc::type::Int:
    case bc::type::Bool: return bc::type::Int;
    case bc::type::Long: return bc::type::Double;
    default: return kind;
    }
}

inline bool ReadsAs(uint8_t kind, Reads reads)
{
    switch (reads) {
    case Reads::Four: return ClassOf(kind) == bc::type::Int;
    case Reads::Eight: return ClassOf(kind) == bc::type::Double;
    case Reads::String: return kind == bc::type::String;
    case Reads::Value: return kind == bc::type::Variable;
    case Reads::Record: return kind == kRecord;
    default: return ClassOf(kind) == bc::type::Int || kind == bc::type::String;
    }
}

// How a handler reads an entry of data type 'type' (0 to 7).
inline Reads ReadsOf(uint32_t type)
{
    switch (type) {
    case bc::type::Double:
    case bc::type::Long: return Reads::Eight;
    case bc::type::Variable: return Reads::Value;
    case bc::type::String:
    case bc::type::DebugString: return Reads::String;
    default: return Reads::Four;
    }
}

inline const char* KindName(uint8_t kind)
{
    switch (kind) {
    case bc::type::Double: return "a double";
    case bc::type::Float: return "a float";
    case bc::type::Int: return "an int32";
    case bc::type::Long: return "an int64";
    case bc::type::Bool: return "a bool";
    case bc::type::Variable: return "a value";
    case bc::type::String: return "a string";
    default: return "a with-block record";
    }
}

inline const char* ReadsName(Reads reads)
{
    switch (reads) {
    case Reads::Four: return "a 4-byte number";
    case Reads::Eight: return "an 8-byte number";
    case Reads::String: return "a string";
    case Reads::Value: return "a value";
    case Reads::Record: return "a with-block record";
    default: return "a 4-byte entry";
    }
}

}  // namespace stack_kinds
