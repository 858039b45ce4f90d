// The high-score built-ins: adding, reading and clearing the table's rows, and the display
// settings this platform keeps but never shows.
#include "builtins/interaction/interaction_families.h"

#include "builtins/counted_args.h"
#include "builtins/interaction/highscore_draw.h"
#include "assets/text.h"

#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "world/run/high_scores.h"
#include "world/run/main_loop.h"

#include <cstdio>

namespace {

// Gives scripts the high-score table and its display settings, and draws the table as text.
// Adding, reading and clearing rows go to the HighScore functions, while the setters write to the
// shared g_HighScoreDisplay. highscore_show_ext stores a set of those settings and then takes the
// same path as highscore_show. Functions without a value to report answer 0.
#define HIGHSCORE_BUILTIN(name) void name(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* args)

HIGHSCORE_BUILTIN(F_HighscoreAdd)
{
    HighScore_Add(ArgString(args, argc, 0), ArgInt32(args, argc, 1));
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreAddCurrent)
{
    (void)argc, (void)args;
    // The row is filed under the fixed name DEFAULT with the run's current score; the player is
    // not asked for a name.
    HighScore_Add("DEFAULT", g_RunGlobals.score);
    Interaction_ClearInput();
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreValue)
{
    SetReal(*r, double(HighScore_Value(ArgInt32(args, argc, 0))));
}

HIGHSCORE_BUILTIN(F_HighscoreName)
{
    SetValueString(r, HighScore_Name(ArgInt32(args, argc, 0)));
}

HIGHSCORE_BUILTIN(F_HighscoreClear)
{
    (void)argc, (void)args;
    HighScore_Clear();
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_DrawHighscore)
{
    // Drawing and measuring are passed in as a pair and must use the same font, since the scores
    // are aligned by the measured width.
    HighScore_DrawTable(ArgInt32(args, argc, 0), ArgInt32(args, argc, 1), ArgInt32(args, argc, 2), ArgInt32(args, argc, 3),
                        HighScoreText{GR_Text_Draw, GR_Text_StringWidth});
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreSetStrings)
{
    HighScoreDisplay& d = g_HighScoreDisplay;
    // Pointers to the three fields, in argument order, let one loop replace them all.
    RefCountedString** texts[] = {&d.caption, &d.emptyName, &d.closingHint};
    for (int i = 0; i < 3; ++i) {
        const char* text = ArgString(args, argc, i);
        // The field owns a reference to its string, so the old one is released before the pointer
        // is overwritten. A missing text is stored as an empty string, not as null.
        if (*texts[i]) ReleaseString(*texts[i]);
        *texts[i] = NewRefCountedString(text ? text : "");
    }
    SetReal(*r, 0.0);
}

void KeepFont(const char* name, int32_t size)
{
    // Without a name the stored size is kept as well, so the size cannot be changed on its own.
    if (!name) return;
    g_HighScoreDisplay.fontName = name;
    g_HighScoreDisplay.fontSize = size;
}

HIGHSCORE_BUILTIN(F_HighscoreSetFont)
{
    KeepFont(ArgString(args, argc, 0), ArgInt32(args, argc, 1));
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreSetColors)
{
    g_HighScoreDisplay.backColour = ArgInt32(args, argc, 0);
    g_HighScoreDisplay.newColour = ArgInt32(args, argc, 1);
    g_HighScoreDisplay.otherColour = ArgInt32(args, argc, 2);
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreSetBorder)
{
    g_HighScoreDisplay.border = ArgBool(args, argc, 0);
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreSetBackground)
{
    g_HighScoreDisplay.background = ArgInt32(args, argc, 0);
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreShow)
{
    (void)argc, (void)args;
    HighScore_Show();
    Interaction_ClearInput();
    SetReal(*r, 0.0);
}

HIGHSCORE_BUILTIN(F_HighscoreShowExt)
{
    HighScoreDisplay& d = g_HighScoreDisplay;
    // These values stay in the shared settings after the call. backColour is not among them and
    // keeps its former value.
    d.background = ArgInt32(args, argc, 1);
    d.border = ArgBool(args, argc, 2);
    d.newColour = ArgInt32(args, argc, 3);
    d.otherColour = ArgInt32(args, argc, 4);
    KeepFont(ArgString(args, argc, 5), ArgInt32(args, argc, 6));
    HighScore_Show();
    Interaction_ClearInput();
    SetReal(*r, 0.0);
}

}  // namespace

void HighScore_DrawTable(int x1, int y1, int x2, int y2, const HighScoreText& text)
{
    // Integer division drops the remainder: a box from y 100 to 305 gives a step of 20, with rows
    // at 100, 120, 140 and so on. A box less than 10 high gives a step of 0 and puts the rows on
    // one line.
    const int step = (y2 - y1) / 10;
    for (int row = 1; row <= kHighScoreRows; ++row) {
        const float y = float(y1 + (row - 1) * step);
        text.draw(float(x1), y, HighScore_Name(row), -1, -1);
        // Sixteen bytes are enough for the longest 32-bit number, -2147483648, which takes 11
        // characters and the terminator.
        char score[16];
        std::snprintf(score, sizeof score, "%d", HighScore_Value(row));
        // Scores are right-aligned by subtracting their width from x2: a score 40 wide with x2 at
        // 300 starts at 260.
        text.draw(float(x2 - text.width(score, -1, -1)), y, score, -1, -1);
    }
}

void InteractionFns_RegisterHighScores()
{
    Function_Add("highscore_add", F_HighscoreAdd, 2, 0);
    Function_Add("highscore_add_current", F_HighscoreAddCurrent, 0, 0);
    Function_Add("highscore_value", F_HighscoreValue, 1, 0);
    Function_Add("highscore_name", F_HighscoreName, 1, 0);
    Function_Add("highscore_clear", F_HighscoreClear, 0, 0);
    Function_Add("draw_highscore", F_DrawHighscore, 4, 0);
    Function_Add("highscore_set_strings", F_HighscoreSetStrings, 3, 0);
    Function_Add("highscore_set_font", F_HighscoreSetFont, 3, 0);
    Function_Add("highscore_set_colors", F_HighscoreSetColors, 3, 0);
    Function_Add("highscore_set_border", F_HighscoreSetBorder, 1, 0);
    Function_Add("highscore_set_background", F_HighscoreSetBackground, 1, 0);
    Function_Add("highscore_show", F_HighscoreShow, 1, 0);
    Function_Add("highscore_show_ext", F_HighscoreShowExt, 7, 0);
}
