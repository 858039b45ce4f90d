// Games made by our tools draw text in a Step event and read the pixels back in the same event:
// the default font plain, right-aligned, coloured, scaled, rotated and with a gradient, and a
// TrueType font from the save area. The real runner plays them on the virtual display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gamebuild/description.h"
#include "world/game_run_support.h"

namespace {

namespace fs = std::filesystem;

// Assembly for a call whose arguments are given as push lines (first argument first).
std::string Call(const std::string& name, const std::vector<std::string>& args, bool keep = false)
{
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    out += "    call.i " + name + " " + std::to_string(args.size()) + "\n";
    if (!keep) out += "    popz.v\n";
    return out;
}
std::string N(double v)
{
    std::ostringstream s;
    s.precision(17);
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
std::string T(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
// Prints the label, then the colour read at (x, y).
std::string Probe(const std::string& label, int x, int y)
{
    return Call("show_debug_message", {T(label + ",0")}) +
           Call("draw_getpixel", {N(x), N(y)}, true) + "    call.i show_debug_message 1\n    popz.v\n";
}


std::string Game(const std::string& name, const std::string& step)
{
    return "name " + name + "\nwindow 320 240\nobject obj_text\n  event step\n" + step +
           Call("game_end", {}) + "  end\nend\nroom rm_text\n  size 320 240\n  instance obj_text 0 0\nend\n";
}

class TextGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = (fs::temp_directory_path() / ("text_game_" + std::to_string(getpid()))).string();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home); }
    GameRun Play(const std::string& name, const std::string& step)
    {
        const std::vector<uint8_t> bytes = gb::make_game(Game(name, step));
        const std::string path = home + "/" + name + ".unx";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return PlayGameFile(path, {"-noerrors"});
    }
    std::string home;
};

constexpr double kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

TEST_F(TextGame, DefaultFontDrawsAlignedColouredAndTransformed)
{
    // 'H' of the default font (12 pixels wide) has its left stem lit (texels 1..2 across, from
    // row 1 down), the texels right of it (3..4) not; '#' would be a line break in this
    // version-1 game.
    std::string step = Call("draw_clear_alpha", {N(0), N(1)}) + Call("draw_set_colour", {N(kRed)}) +
                       Call("draw_text", {N(100), N(50), T("H")}) + Probe("plain lit", 102, 53) +
                       Probe("plain gap", 104, 53) + Call("draw_set_halign", {N(2)}) +
                       Call("draw_text", {N(130), N(50), T("H")}) + Probe("right lit", 120, 53) +
                       Call("draw_set_halign", {N(0)}) + Call("draw_set_font", {N(-7)}) +
                       Call("draw_text_colour", {N(100), N(80), T("H"), N(kBlue), N(kBlue), N(kBlue), N(kBlue), N(1)}) +
                       Probe("coloured", 102, 83) + Call("draw_set_colour", {N(kGreen)}) +
                       Call("draw_text_transformed", {N(100), N(110), T("H"), N(2), N(2), N(0)}) +
                       Probe("scaled", 104, 117) + Probe("scaled gap", 108, 117) +
                       Call("draw_text_transformed", {N(200), N(150), T("H"), N(1), N(1), N(90)}) +
                       Probe("rotated", 206, 148) +
                       Call("draw_text_colour", {N(20), N(150), T("HHH"), N(kRed), N(kBlue), N(kBlue), N(kRed), N(1)}) +
                       Probe("gradient end", 54, 153) + Probe("gradient start", 22, 153);
    GameRun run = Play("text_default", step);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, double> p = NumericProbes(run.output);
    const std::pair<const char*, double> exact[] = {
        {"plain lit", kRed}, {"plain gap", 0},      {"right lit", kRed}, {"coloured", kBlue},
        {"scaled", kGreen},  {"scaled gap", 0},     {"rotated", kGreen},
    };
    for (auto [label, want] : exact) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(uint32_t(p[label]), uint32_t(want)) << label;
    }
    const auto channels = [&](const char* label) {
        const uint32_t c = uint32_t(p[label]);
        return std::make_pair(int(c & 0xFF), int(c >> 16 & 0xFF));
    };
    const auto [endRed, endBlue] = channels("gradient end");
    EXPECT_GT(endBlue, 200) << "a red-to-blue line ends blue";
    EXPECT_LT(endRed, 60);
    const auto [startRed, startBlue] = channels("gradient start");
    EXPECT_GT(startRed, 200);
    EXPECT_LT(startBlue, 60);
}

// font_add reads DejaVu Sans from the save area; its 'I' is drawn through the glyph page.
TEST_F(TextGame, TrueTypeFontFromTheSaveArea)
{
    const fs::path area = fs::path(home) / ".config" / "text_truetype";
    fs::create_directories(area);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", area / "dejavusans.ttf");
    std::string step = Call("draw_clear_alpha", {N(0), N(1)}) +
                       Call("font_add", {T("DejaVuSans.ttf"), N(12), N(0), N(0), N(32), N(128)}, true) +
                       "    pop.v.v global.f\n" + Call("draw_set_font", {"    push.v global.f\n"}) +
                       Call("draw_set_colour", {N(0xFFFFFF)}) + Call("draw_text", {N(10), N(10), T("I")}) +
                       Call("show_debug_message", {T("width,0")}) +
                       Call("string_width", {T("II")}, true) + "    call.i show_debug_message 1\n    popz.v\n";
    for (int x = 10; x < 18; ++x) step += Probe("stem " + std::to_string(x), x, 18);
    GameRun run = Play("text_truetype", step);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, double> p = NumericProbes(run.output);
    EXPECT_GT(p["width"], 4);
    int lit = 0;
    for (int x = 10; x < 18; ++x) lit += uint32_t(p["stem " + std::to_string(x)]) == 0xFFFFFFu;
    EXPECT_GE(lit, 1) << run.output.substr(run.output.size() > 600 ? run.output.size() - 600 : 0);
    EXPECT_LE(lit, 3) << "one narrow stem";
}

}  // namespace
