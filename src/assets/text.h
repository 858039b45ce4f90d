// Text layout and drawing: the current font and alignments, splitting a UTF-8 text into lines
// (line breaks, the older '#' newlines, word wrapping at a width), measuring blocks and drawing
// them line by line with the current font. A separation below 0 stands for the font's height,
// a wrap width below 0 for no wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontBW;

// The lines of one split: each line is a NUL-terminated run of `buffer`.
struct TStringList {
    std::vector<uint16_t> buffer;
    std::vector<uint32_t> starts;   // where each line begins in buffer
    int Count() const { return int(starts.size()); }
    const uint16_t* Line(int i) const { return buffer.data() + starts[size_t(i)]; }
};

void GR_Text_SetFont(int index);
int GR_Text_GetFont();
void GR_Text_SetHAlign(int align);
void GR_Text_SetVAlign(int align);
int GR_Text_GetHAlign();
int GR_Text_GetVAlign();
// The font operations measure and draw with: the set font when it exists, else the default.
CFontBW* GR_Text_SelectFont();
// The built-in default font (made on first need).
CFontBW* GR_Text_DefaultFont();

// Splits the text with the current font's shifts (select the font first). Null gives no lines.
void GR_Text_SplitLines(const char* text, int wrapWidth, TStringList* list);

int GR_Text_StringWidth(const char* text, int separation, int wrapWidth);
int GR_Text_StringHeight(const char* text, int separation, int wrapWidth);
void GR_Text_Draw(float x, float y, const char* text, int separation, int wrapWidth);
void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                             float yscale, float angle);
void GR_Text_DrawColour(float x, float y, const char* text, int separation, int wrapWidth, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha);

// Game end and restart: default font, left and top, opaque black.
void GR_Text_ResetState();
// Program end: the default font and its texture go.
void GR_Text_Shutdown();
