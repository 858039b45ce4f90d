// File handles behind the file_bin and file_text built-ins, saved games and secure maps:
// the whole file is read into memory when the handle opens, every read and write acts on
// that copy, and a writable handle writes the copy back as a whole file when it closes.
// Names are game file names: reads look in the bundle, then the save area; write-back
// always goes to the save area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LoadSaveFile {
    std::vector<uint8_t> contents;  // the file's bytes; its size is the readable length
    size_t position = 0;            // may stand one past the end after reading there
    bool textMode = false;          // the mode letters contained 't'
    bool writable = false;          // written back on close
    std::string writeBackName;
};

// Opens a handle. Mode letters: 't' text, 'r' read, 'w' write, 'a' append, '+' update.
// "r" reads the file (bundle first, then save area) and is read-only; "w" always starts
// empty; "a" reads the file when it exists and puts the position at its end; "r+" reads
// and writes back. In text mode a leading UTF-8 byte-order mark is skipped. Null when
// reading was asked for, the file is in neither place and no writing letter was given; null
// too, with errno ENOMEM, when the file is there but its memory was refused (the caller says
// so: its answer decides whether the run can go on).
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);

// Writes a writable handle back into the save area and frees the handle. False when the
// write failed (the previous file, if any, is then left as it was); true otherwise.
bool LoadSave_fclose(LoadSaveFile* file);

size_t LoadSave_ftell(const LoadSaveFile* file);
// Whence 0 start, 1 current, 2 end; the result is clamped to 0..size. Any other whence
// changes nothing. Answers the position afterwards.
size_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int whence);
// True when the position is at or past the end.
bool LoadSave_feof(const LoadSaveFile* file);
// The next byte as 0..255, or -1 at the end (the position then still moves one further).
int LoadSave_fgetc(LoadSaveFile* file);
// True at the end, or when the next byte is a carriage return or a line feed.
bool LoadSave_IsLineEnd(const LoadSaveFile* file);
// Skips white space, then reads a decimal number in the C locale ("1.5" whatever the
// user's locale says). Answers the characters consumed (0 and a value of 0 when no number
// starts there).
size_t LoadSave_ReadReal(LoadSaveFile* file, double* value);
// Raw byte reads and writes at the position; writes past the end grow the contents.
size_t LoadSave_fread(void* dest, size_t elementSize, size_t count, LoadSaveFile* file);
size_t LoadSave_fwrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* file);
// Writes a text without its terminator, each line feed not preceded by a carriage return
// written as carriage return + line feed. Answers the bytes written.
size_t LoadSave_fputs(LoadSaveFile* file, const char* text);
