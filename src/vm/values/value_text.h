// The text of a script value as the string argument getter and string conversions give it:
// numbers with two decimals unless integral, arrays as nested braces, objects through their
// toString method. Conversion stops on arrays and objects already being printed, so a value
// that contains itself still gives a finite text.
#pragma once

#include <cstddef>

struct ScriptValue;

// A growable text in a memory-manager block; data is NUL-terminated whenever it is not null.
struct ValueTextBuffer {
    char* data;
    size_t length;
    size_t capacity;
};

// Appends the value's text (an unset value appends nothing and reports "STRING argument is
// unset"). The buffer grows to max(2 x capacity, needed + 1) whenever the text and its
// terminator would not fit.
void AppendValueText(ValueTextBuffer* buffer, const ScriptValue* value);

// Appends plain text to the buffer with the same growth rule.
void ValueText_AppendRaw(ValueTextBuffer* buffer, const char* text, size_t length);
