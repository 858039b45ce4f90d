// draw_highscore's layout through the text calls it makes: a row every tenth of the height
// (integer division), names at the left edge, scores ending at the right edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/interaction/highscore_draw.h"
#include "world/run/high_scores.h"

namespace {

struct Call {
    float x, y;
    std::string text;
};
std::vector<Call> s_calls;

void Record(float x, float y, const char* text, int separation, int wrapWidth)
{
    EXPECT_EQ(separation, -1);
    EXPECT_EQ(wrapWidth, -1);
    s_calls.push_back({x, y, text});
}

// Every character 5 pixels wide.
int Width(const char* text, int, int) { return int(std::string(text).size()) * 5; }

TEST(HighScoreDraw, RowsStepByATenthOfTheHeightAndScoresEndAtTheRightEdge)
{
    HighScore_Init();
    HighScore_Add("ann", 1234);
    s_calls.clear();
    HighScore_DrawTable(0, 0, 200, 95, HighScoreText{Record, Width});
    ASSERT_EQ(s_calls.size(), 20u);
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(s_calls[size_t(2 * row)].y, float(9 * row)) << "step 9 for 0..95";
        EXPECT_EQ(s_calls[size_t(2 * row)].x, 0.0f);
    }
    EXPECT_EQ(s_calls[0].text, "ann");
    EXPECT_EQ(s_calls[1].text, "1234");
    EXPECT_EQ(s_calls[1].x, 200.0f - 20.0f);
    EXPECT_EQ(s_calls[3].text, "0");
    EXPECT_EQ(s_calls[2].text, "<nobody>");
    // A rectangle drawn upwards steps up (the division truncates toward zero).
    s_calls.clear();
    HighScore_DrawTable(10, 100, 50, 81, HighScoreText{Record, Width});
    EXPECT_EQ(s_calls[2].y, 99.0f);
    HighScore_Shutdown();
}

}  // namespace
