// The UTF-16 form of a string holder's text: the code units the object runtime's String methods
// count positions in (a code point above U+FFFF is a surrogate pair). What a holder's text needs
// is learned the first time something asks and kept for the holder's life (a holder's text never
// changes, so none of it goes stale): the count of its units and whether it is ASCII in the
// holder's walk word, read without a lock, so that a length, or a method looked up on a text,
// costs the same on every call and keeps nothing beside the holder; and, for a text that is not
// ASCII, the units themselves from its first read by position, in a table beside the holders
// (ReleaseString frees them, and the table shrinks as they go), so that code unit i of a long
// text costs the same on every call. An ASCII text keeps no units: unit i is byte i. Made and
// read on the main thread only, as the object runtime is; a holder that has a form may be
// released on any thread.
#pragma once

#include <cstdint>

#include "script/value.h"

// What a form holds beside the count.
enum StringUnitsKind : int32_t {
    kUnitsFollow = 0,   // the count units follow the record
    kUnitsAscii = 1,    // every byte is below 0x80 (or there is no unit): no units are kept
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
// Forms kept in the table, and the entries it has room for (for tests and benchmarks).
int32_t String_KeptForms();
int32_t String_KeptFormsCapacity();

// The UTF-8 decoding the String methods share: one code point, 0 at the end of the text. Lead
// bytes follow the standard patterns, continuation bits are not checked, and a sequence cut
// short by the terminating zero ends the text there (nothing past the zero is read).
uint32_t Utf8_NextCodePoint(const unsigned char** p);
// Code units of a text up to its first code point 0; *ascii tells whether every byte was
// below 0x80.
int32_t Utf16_Count(const char* text, bool* ascii);
// Writes the first count code units of a text.
void Utf16_Fill(const char* text, uint16_t* units, int32_t count);
