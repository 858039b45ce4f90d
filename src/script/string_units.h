// The UTF-16 form of a string holder's text: the code units the object runtime's String methods
// count positions in (a code point above U+FFFF is a surrogate pair). It is made the first time
// something needs it and kept for the holder in a table beside the holders (ReleaseString frees
// it), so that the length and code unit i of a long text cost the same on every call, and a
// holder no String method reads pays nothing for it; a holder's text never changes, so its form
// never goes stale. A text of bytes below 0x80 alone keeps no units: unit i is byte i; nor does
// another until something reads it by position (its length, or a method looked up on it, needs
// the count alone). Made and read on the main thread only, as the object runtime is; a holder
// that has one may be released on any thread.
#pragma once

#include <cstdint>

#include "script/value.h"

// What a form holds beside the count.
enum StringUnitsKind : int32_t {
    kUnitsFollow = 0,   // the count units follow the record
    kUnitsAscii = 1,    // every byte is below 0x80: no units are kept
    kUnitsCounted = 2,  // bytes from 0x80 on: the units are made at the first read by position
};

struct StringUnits {
    int32_t count;   // code units of the text
    int32_t kind;    // StringUnitsKind
};

// Code units of a text, read through its kept form.
struct UnitView {
    const char* text;
    const uint16_t* units;   // null when the text is ASCII (unit i is byte i)
    int32_t count;
    uint32_t At(int32_t i) const { return units ? units[i] : uint8_t(text[i]); }
};

// The view of a string value's text, its form made now when the holder has none (a value without
// a holder or text reads as the empty text). A form refused for want of memory ends the run with
// the report (MemoryManager::OnRefused): a text read without its units would answer wrongly.
UnitView String_Units(const ScriptValue* value);
// The count of the view's code units, the units themselves not made where none are yet.
int32_t String_UnitCount(const ScriptValue* value);

// Frees the form kept for a holder whose walk word has STRING_UNITS_KEPT (ReleaseString, as the
// holder goes).
void String_DropUnits(const RefCountedString* holder);

// The UTF-8 decoding the String methods share: one code point, 0 at the end of the text. Lead
// bytes follow the standard patterns, continuation bits are not checked, and a sequence cut
// short by the terminating zero ends the text there (nothing past the zero is read).
uint32_t Utf8_NextCodePoint(const unsigned char** p);
// Code units of a text up to its first code point 0; *ascii tells whether every byte was
// below 0x80.
int32_t Utf16_Count(const char* text, bool* ascii);
// Writes the first count code units of a text.
void Utf16_Fill(const char* text, uint16_t* units, int32_t count);
