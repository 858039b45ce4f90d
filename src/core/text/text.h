// Small text helpers: '#' line breaks of displayed text, integer-to-text in any radix, and a
// trimmed string copy.
#pragma once

// Set by the loader when the game file's header major version is above 1 (version-2 mode).
extern bool Version2Game;

// Number of characters of the text. Outside version-2 mode the text is also rewritten in
// place: each '#' becomes a carriage return, and a backslash followed by '#' becomes a
// literal '#'. The result is never longer than the input. NULL gives 0.
int ConvertHashNewlines(char* text);

// The value's digits in the radix (2 to 36; 0-9 then a-z) with a leading '-' for negatives,
// written to buffer (34 bytes) and terminated; another radix gives an empty text.
char* itoa(int value, char* buffer, int radix);

// Frees *target, then sets it to a new copy of text without leading and trailing bytes below
// '!' (space and control characters), or to NULL for a NULL text.
void SetTrimmedString(char** target, const char* text);
