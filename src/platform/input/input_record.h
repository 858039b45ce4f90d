// Recording of the frame input into a file, one 3,034-byte record per frame, and playing such
// a file back instead of the window system's input ("-record FILE", "-playback FILE").
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kInputRecordSize = 3034;

// Opens the file the command line names (playback wins over recording); a file that cannot
// be opened is logged and the run keeps its live input.
void IO_OpenInputFile();
void IO_CloseInputFile();
bool IO_PlaybackActive();
bool IO_RecordingActive();

// Appends the frame input as one record and flushes; a failed write is logged once.
void IO_WriteRecordFrame();
// Reads the next record into the frame input; nothing once the end was reached. A record cut
// short applies the fields it holds whole.
void IO_ReadPlaybackFrame();

// One record from and into the frame input (little-endian). Decoding applies only the fields
// (and the elements of table fields) that lie whole within size bytes; the text is terminated
// and the flags become 0 or 1 afterwards.
void InputRecord_Encode(uint8_t out[kInputRecordSize]);
void InputRecord_Decode(const uint8_t* bytes, size_t size);
