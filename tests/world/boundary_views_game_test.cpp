// The view events in a game played by the real runner (tests/games/boundary_views.game): a view
// turned by 45 degrees sends "Boundary View 0" only to the block straddling its edge and
// "Outside View 0" only to the block outside the turned view but inside its rectangle; in a
// version-2 game (tests/games/boundary_camera.game) the view's camera decides the same way.
#include <gtest/gtest.h>

#include "world/game_run_support.h"

namespace {

TEST(BoundaryViewsGame, AViewAt45DegreesTellsEdgeFromInsideAndOutside)
{
    const GameRun run = PlayGame("boundary_views", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> only = {"in: outside view", "in: boundary view", "edge: outside view",
                                           "edge: boundary view", "corner: outside view", "corner: boundary view"};
    // One step runs the boundary pass (the game ends in the second step's step event).
    EXPECT_EQ(GameLines(run, only), (std::vector<std::string>{"corner: outside view", "edge: boundary view"}))
        << run.output;
}

TEST(BoundaryViewsGame, AVersionTwoViewSeesThroughItsCamera)
{
    const GameRun run = PlayGame("boundary_camera", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> only = {"in: outside view", "in: boundary view", "edge: outside view",
                                           "edge: boundary view", "corner: outside view", "corner: boundary view"};
    EXPECT_EQ(GameLines(run, only), (std::vector<std::string>{"corner: outside view", "edge: boundary view"}))
        << run.output;
}

}  // namespace
