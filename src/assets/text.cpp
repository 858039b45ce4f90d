// The text state (font, alignments, the default font) and the block measures and drawers:
// each operation selects its font, splits its text once and places every line by the
// alignments, one separation below the last.
#include "assets/text.h"

#include "assets/font.h"
#include "assets/font_table.h"
#include "render/images/builtin_images.h"
#include "render/state/frame_profiler.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_page_entry.h"
#include "render/draw/texture_slots.h"

#include <cmath>

namespace {

// -1 stands for the default font.
int s_font = -1;
// 0 is left or top, 1 is centre or middle, 2 is right or bottom.
int s_halign = 0, s_valign = 0;
CFontBW* s_defaultFont;
// The font of the operation under way. Split sets it through GR_Text_SelectFont, so it must be
// read after Split.
CFontBW* s_current;
// The overlay texture's slot, or -1 when none was made; shutdown frees it only if it is not
// negative.
int s_defaultSlot = -1;
TexturePageEntry s_defaultEntry;
// One list serves every operation (main thread only): its buffers are reused, not remade.
TStringList s_lines;

constexpr double kPi = 3.14159265358979323846;

// Only a negative separation asks for the font's own line height; 0 is kept and puts the lines on
// top of each other.
int Separation(CFontBW* f, int separation) { return separation < 0 ? f->TextHeight(nullptr) : separation; }

// The lines stay in s_lines until the next call replaces them, so one operation must finish before
// another splits.
int Split(const char* text, int wrapWidth)
{
    GR_Text_SelectFont();
    GR_Text_SplitLines(text, wrapWidth, &s_lines);
    return s_lines.Count();
}

float HOffset(CFontBW* f, const uint16_t* line)
{
    const int w = f->TextWidth(line);
    // Halves in whole pixels, so an unscaled line is not shifted by half a pixel: width 15 centred
    // gives -7.
    return s_halign == 1 ? float(-(w / 2)) : s_halign == 2 ? float(-w) : 0.0f;
}

template <typename DrawLine>
void DrawBlock(float x, float y, const char* text, int separation, int wrapWidth, DrawLine draw)
{
    const int count = Split(text, wrapWidth);
    CFontBW* f = s_current;
    const int s = Separation(f, separation);
    // Moves the block up by its full or half height: three lines at separation 20 move by 60 at
    // the bottom and 30 in the middle.
    if (s_valign == 2) y -= float(s * count);
    else if (s_valign == 1) y -= float((s * count) / 2);
    for (int i = 0; i < count; ++i) {
        const uint16_t* line = s_lines.Line(i);
        // An empty line is not drawn but still takes its place, as y advances either way.
        if (*line) draw(f, x + HOffset(f, line), y, line);
        y += float(s);
    }
}

template <typename DrawLine>
void DrawBlockTransformed(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                          float yscale, float angle, DrawLine draw)
{
    const int count = Split(text, wrapWidth);
    CFontBW* f = s_current;
    const int s = Separation(f, separation);
    const double t = kPi * angle / 180.0;
    const float st = float(std::sin(t)), ct = float(std::cos(t));
    // The step from one line to the next, turned with the text. With separation 20 and yscale 1 it
    // is (0, 20) at angle 0 and about (20, 0) at 90, where the lines follow each other to the
    // right.
    const float dx = float(s) * yscale * st, dy = float(s) * yscale * ct;
    float vx = x, vy = y;
    if (s_valign == 2) {
        // Alignment goes back along that same step, so the rotated block stays anchored at x, y.
        vx -= float(count) * dx;
        vy -= float(count) * dy;
    } else if (s_valign == 1) {
        vx -= float(count) * dx * 0.5f;
        vy -= float(count) * dy * 0.5f;
    }
    for (int i = 0; i < count; ++i) {
        const uint16_t* line = s_lines.Line(i);
        if (*line) {
            // Scaled before aligning, since the shift must match the width as drawn.
            const float w = float(f->TextWidth(line)) * xscale;
            const float h = s_halign == 1 ? -w / 2.0f : s_halign == 2 ? -w : 0.0f;
            draw(f, vx + h * ct, vy - h * st, line);
        }
        vx += dx;
        vy += dy;
    }
}

} // namespace

CFontBW* GR_Text_DefaultFont()
{
    // Built on first use and kept until GR_Text_Shutdown.
    if (!s_defaultFont) {
        PlatformTexture* t = BuiltinImages_OverlayFontTexture();
        s_defaultSlot = t ? GR_Texture_AddPlatformTexture(t, 256, 128) : -1;
        // In the order of the entry's fields 0 to 10. The last is the texture slot, where 0xFFFF
        // replaces -1 when there is none.
        const int values[11] = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, s_defaultSlot < 0 ? 0xFFFF : s_defaultSlot};
        for (int i = 0; i < 11; ++i) s_defaultEntry.Set(TexturePageField(i), values[i]);
        s_defaultFont = new CFontBW;
        // The entry must be filled by now. It is static, so its address stays good as long as the
        // font.
        s_defaultFont->InitDebugFont(&s_defaultEntry);
    }
    return s_defaultFont;
}

void GR_Text_SetFont(int index)
{
    if (Font_Exists(index)) {
        s_font = index;
        return;
    }
    // An unknown index falls back to the default font, which is made ready here.
    GR_Text_DefaultFont();
    s_font = -1;
}

int GR_Text_GetFont() { return s_font; }
// Any other value counts as 0, so the drawers need to test only for 1 and 2.
void GR_Text_SetHAlign(int align) { s_halign = align == 1 || align == 2 ? align : 0; }
void GR_Text_SetVAlign(int align) { s_valign = align == 1 || align == 2 ? align : 0; }
int GR_Text_GetHAlign() { return s_halign; }
int GR_Text_GetVAlign() { return s_valign; }

CFontBW* GR_Text_SelectFont()
{
    // Looked up again for each operation, so a font deleted since it was set gives the default one
    // and not a stale pointer.
    CFontBW* f = Font_Data(s_font);
    s_current = f ? f : GR_Text_DefaultFont();
    return s_current;
}

// The unnamed parameter is not used, as the distance between lines does not affect the width.
int GR_Text_StringWidth(const char* text, int, int wrapWidth)
{
    const int count = Split(text, wrapWidth);
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        const int w = s_current->TextWidth(s_lines.Line(i));
        if (w > widest) widest = w;
    }
    return widest;
}

int GR_Text_StringHeight(const char* text, int separation, int wrapWidth)
{
    const int count = Split(text, wrapWidth);
    if (count == 0) return 0;
    // The separation counts only between lines: three lines of height 16 at separation 20 are 16 +
    // 2 * 20 = 56 high. No lines at all returned 0 above.
    return s_current->TextHeight(nullptr) + Separation(s_current, separation) * (count - 1);
}

void GR_Text_Draw(float x, float y, const char* text, int separation, int wrapWidth)
{
    const uint32_t colour = GR_GetDrawColour();
    const float alpha = GR_GetDrawAlpha();
    FrameProfiler_Begin(kMarkerText, "Text");
    DrawBlock(x, y, text, separation, wrapWidth,
              [&](CFontBW* f, float lx, float ly, const uint16_t* line) { f->DrawText(lx, ly, line, colour, alpha); });
    FrameProfiler_End();
}

void GR_Text_DrawColour(float x, float y, const char* text, int separation, int wrapWidth, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha)
{
    // Colours and alpha come from the arguments here; the current draw colour and alpha are not
    // read.
    DrawBlock(x, y, text, separation, wrapWidth, [&](CFontBW* f, float lx, float ly, const uint16_t* line) {
        f->DrawTextColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                             float yscale, float angle)
{
    const uint32_t colour = GR_GetDrawColour();
    const float alpha = GR_GetDrawAlpha();
    FrameProfiler_Begin(kMarkerText, "Text");
    // The block code has already turned each line's starting point, so the font gets scale and
    // angle only for the glyphs of that line.
    DrawBlockTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                         [&](CFontBW* f, float lx, float ly, const uint16_t* line) {
                             f->DrawTextTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
                         });
    FrameProfiler_End();
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha)
{
    DrawBlockTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                         [&](CFontBW* f, float lx, float ly, const uint16_t* line) {
                             f->DrawTextTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
                         });
}

void GR_Text_ResetState()
{
    // Only the selection is reset; the default font stays built.
    s_font = -1;
    s_halign = s_valign = 0;
    GR_ResetDrawColour();
}

void GR_Text_Shutdown()
{
    // Comes before the slot is freed, because that also frees the texture and no pointer to it may
    // be left behind.
    BuiltinImages_ForgetOverlayFontTexture();
    delete s_defaultFont;
    s_defaultFont = nullptr;
    // May have pointed to the default font just deleted.
    s_current = nullptr;
    if (s_defaultSlot >= 0) GR_Texture_Free(s_defaultSlot);   // the overlay font's texture with it
    // With this and the font pointer reset, a later GR_Text_DefaultFont builds everything anew.
    s_defaultSlot = -1;
    GR_Text_ResetState();
}
