// Drawing of the dialog's controls: buttons, text fields with their caret, wrapping labels.
#include "platform/dialogs/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Paints each control straight into the dialog window with Xlib through one shared graphics
// context, so each drawing step sets its own foreground first. DrawControl picks the painter by
// kind. Fields count characters in kDialogCell units, which ties the visible text and the caret to
// the same grid. Labels get their lines from Dialog_LayoutLabel, which needs no display and works
// on the text and pixel widths alone.
constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr unsigned long kButtonFace = 0xC0C0C0;
constexpr unsigned long kButtonPressed = 0xDD4814;
constexpr unsigned long kButtonHover = 0x000040;
constexpr unsigned long kFieldActive = 0x000080;

bool IsBreak(char ch) { return ch == '\n' || ch == '\r'; }

}  // namespace

int TDialog::Ascent() const { return font->ascent; }
int TDialog::Descent() const { return font->descent; }

void TDialog::DrawControl(TDialogControl& c)
{
    switch (c.kind) {
    case kDialogButton: DrawButton(c); break;
    case kDialogTextField: DrawTextField(c); break;
    case kDialogLabel: DrawLabel(c); break;
    default: break;
    }
}

// The face is filled first, then the outline and the text go over it in the same colour, so
// hovering recolours both. XDrawRectangle covers one pixel more than the size it is given, hence
// the width and height less 1.
void TDialog::DrawButton(TDialogControl& c)
{
    XSetForeground(display, gc, c.pressed ? kButtonPressed : kButtonFace);
    XFillRectangle(display, window, gc, c.x, c.y, unsigned(c.width), unsigned(c.height));
    unsigned long outline = c.highlight ? kButtonHover : kBlack;
    XSetForeground(display, gc, outline);
    XDrawRectangle(display, window, gc, c.x, c.y, unsigned(c.width - 1), unsigned(c.height - 1));
    if (c.text && c.text[0]) {
        int len = int(std::strlen(c.text));
        int tx = c.x + (c.width - XTextWidth(font, c.text, len)) / 2;
        // Centres the ascent in the height: with height 40 and ascent 10 the baseline is 25 below
        // the top, leaving 15 pixels above the letters and 15 below.
        XDrawString(display, window, gc, tx, c.y + (c.height + Ascent()) / 2, c.text, len);
    }
}

void TDialog::DrawTextField(TDialogControl& c)
{
    XSetForeground(display, gc, kWhite);
    XFillRectangle(display, window, gc, c.x, c.y, unsigned(c.width), unsigned(c.height));
    XSetForeground(display, gc, c.highlight ? kFieldActive : kBlack);
    XDrawRectangle(display, window, gc, c.x, c.y, unsigned(c.width - 1), unsigned(c.height - 1));
    XSetForeground(display, gc, kBlack);
    int len = c.text ? int(std::strlen(c.text)) : 0;
    // Four pixels stay free on each side: a field 200 wide shows (200 - 8) / 9 = 21 characters.
    // The lower bound of 0 covers a scroll beyond the end of the text.
    int n = std::max(0, std::min(len - c.scroll, (c.width - 8) / kDialogCell));
    if (n > 0) {
        int baseline = c.y + (c.height + Ascent()) / 2;
        if (c.masked) {
            std::vector<char> stars(size_t(n), '*');
            XDrawString(display, window, gc, c.x + 4, baseline, stars.data(), n);
        } else {
            XDrawString(display, window, gc, c.x + 4, baseline, c.text + c.scroll, n);
        }
    }
    // Filling the field wipes the caret: put it back while it is shown.
    if (&c == focusedField && caretShown) DrawCaret(true);
}

void TDialog::DrawCaret(bool shown)
{
    if (!focusedField) return;
    const TDialogControl& f = *focusedField;
    // The caret stands before the character at caretPosition: position 5 with scroll 2 gives 3 * 9
    // + 4 = 31 pixels from the field's left edge. Hiding it paints the same line in the field's
    // white background.
    int x = f.x + (caretPosition - f.scroll) * kDialogCell + 4;
    XSetForeground(display, gc, shown ? kBlack : kWhite);
    XDrawLine(display, window, gc, x, f.y + 2, x, f.y + 27);
}

void TDialog::DrawLabel(TDialogControl& c)
{
    if (!c.text) return;
    XSetForeground(display, gc, kBlack);
    int baseline = c.y;
    for (const TDialogLine& line : Dialog_LayoutLabel(c.text, c.x, c.width, width, c.centred)) {
        if (line.length > 0) XDrawString(display, window, gc, line.x, baseline, c.text + line.start, line.length);
        baseline += Ascent() + Descent();
    }
}

std::vector<TDialogLine> Dialog_LayoutLabel(const char* text, int labelX, int labelWidth, int dialogWidth,
                                            bool centred)
{
    std::vector<TDialogLine> lines;
    int x = centred ? std::max(20, int(std::floor(dialogWidth * 0.5 - labelWidth / 2.0))) : labelX;
    // Both forms keep a 20-pixel right margin. A dialog 480 wide with a label at x 20 leaves 440
    // pixels, or 48 characters. At least one character per line is assumed, so the loop below
    // always advances.
    int available = centred ? dialogWidth - 40 : dialogWidth - labelX - 20;
    int perLine = std::max(1, available / kDialogCell);
    int len = int(std::strlen(text));
    bool hasBreak = std::strpbrk(text, "\n\r") != nullptr;
    if (len <= perLine && !hasBreak) {
        lines.push_back({0, len, x});
        return lines;
    }
    auto lineX = [&](int length) {
        return centred ? int(std::floor((dialogWidth - kDialogCell * length) * 0.5)) : labelX;
    };
    int pos = 0;
    while (pos < len) {
        int left = len - pos;
        int m = std::min(perLine, left);
        int end = -1;
        for (int i = pos; i < pos + m; i++)
            if (IsBreak(text[i])) { end = i; break; }
        // A line break inside the window wins over wrapping. A run of breaks counts as one, so
        // "a\n\nb" gives two lines; a break at the very start gives an empty line that still takes
        // up height.
        if (end >= 0) {
            lines.push_back({pos, end - pos, lineX(end - pos)});
            pos = end;
            while (pos < len && IsBreak(text[pos])) pos++;
            continue;
        }
        int length;
        if (left < perLine) {
            length = left;
        } else {
            length = perLine;
            // Wraps after the last space, comma or full stop, which stays on its line. With 10 per
            // line, "hello world foo" splits into "hello " and "world foo". A word without such a
            // character is cut at the full width.
            for (int i = pos + perLine - 1; i >= pos; i--)
                if (text[i] == ' ' || text[i] == ',' || text[i] == '.') { length = i - pos + 1; break; }
        }
        lines.push_back({pos, length, lineX(length)});
        pos += length;
    }
    return lines;
}
