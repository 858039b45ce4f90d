// Drawing the high-score table as text: names from the left edge, scores ending at the right
// edge, one row every tenth of the height.
#pragma once

// The text operations the table is drawn with (the text layout's, unless a caller passes its
// own); separation and wrap width -1 mean the defaults.
struct HighScoreText {
    void (*draw)(float x, float y, const char* text, int separation, int wrapWidth);
    int (*width)(const char* text, int separation, int wrapWidth);
};

void HighScore_DrawTable(int x1, int y1, int x2, int y2, const HighScoreText& text);
