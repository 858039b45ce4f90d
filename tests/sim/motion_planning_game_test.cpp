// Motion planning in a game played by the real runner (tests/games/motion_planning.game),
// printed through bytecode. Grids: a 5 x 5 grid of 10-pixel cells with a wall in column 2 open
// only in the last row; routes worked out by hand from the search order (left, right, up,
// down, then the diagonals past free cells only) and the walk-back order. Planners: an
// instance of a 16-pixel block among walls at (100, 96), (100, 168..232), (316, 284..316),
// (40, 400) and a post (not solid) at (40, 440).
#include <gtest/gtest.h>

#include <algorithm>

#include "world/game_run_support.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of the run from the first line `from` up to (not including) the line `to`, or to
// the end without one.
GameRun Part(const GameRun& run, const std::string& from, const char* to = nullptr)
{
    GameRun part = run;
    const auto begin = std::find(run.lines.begin(), run.lines.end(), from);
    part.lines.assign(begin, to ? std::find(begin, run.lines.end(), to) : run.lines.end());
    return part;
}

TEST(MotionPlanningGame, GridsRoutesAndTheirErrors)
{
    const Lines expected = {
        "grid tests", "wall grid 0",
        // Down column 0 (the walk back prefers left, then up), through the gap, up column 3.
        "orthogonal 1",
        "13 3,2 5,15 5,25 5,35 5,45 15,45 25,45 35,45 35,35 35,25 35,15 35,5 47,8",
        // (1, 1) diagonally from the start; the gap's corners are passed straight; the walk
        // back takes the diagonal from (4, 3) to (3, 4).
        "diagonal 1", "11 3,2 15,15 15,25 15,35 15,45 25,45 35,45 45,35 45,25 45,15 47,8",
        "same cell 1", "2 3,2 7,9",
        "adjacent 1", "2 9,9 10,0",
        // No diagonal between two blocked cells; refused routes leave the path as it was.
        "between corners 0", "2 9,9 10,0",
        "blocked start 0", "2 9,9 10,0",
        "outside goal 0", "2 9,9 10,0",
        "walled off 0", "2 9,9 10,0",
        "cells after 0 0 0 0 -1 0",
        "Trying to assign to a non-existing path.", "missing path 0",
        // Cells (0,0), (1,0), (0,1), (3,2) of 4 x 3 cells of 16: -20..-5 reaches column 0.
        "left of the grid -1 0 0 0", "cleared swapped 0 0 0 0", "swapped corners 0 0 -1 0",
        "right of the grid 0 0 0 0",
        // A disc of 24 pixels on 4-pixel cells: its mask misses the corner cells.
        "precise 0 0 0 -1 -1", "boxes -1 -1 -1 -1 -1",
        "copied 0 -1 -1 0",
        "Error, grid sizes do not match (mp_grid_to_ds_grid) ", "small kept 7",
        "Invalid source or destination grid", "Invalid source or destination grid",
        "Invalid source or destination grid",
        "drawn 255 32768 0",
        // The destroyed grid's slot is taken again; no cells and 2^20 x 2^20 cells are refused.
        "destroyed 1 -1 -1", "reused 1 -1 -1",
    };
    const GameRun run = PlayGame("motion_planning", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(Part(run, "grid tests", "planner tests"), expected), expected) << run.output;
}

TEST(MotionPlanningGame, LinearAndPotentialPlanners)
{
    const Lines expected = {
        "planner tests",
        // Blocked by the wall at x 100: the path ends at 80; the instance stands and faces as
        // before; a length factor below 1 leaves the path alone.
        "linear blocked 0", "7 20,100 30,100 40,100 50,100 60,100 70,100 80,100", "stands 20 100 45",
        "factor 0.9 0 7",
        "on goal 1 1", "stands 300 300 45",
        // A goal within one step on the wall: reached, not moved; the paths end with the goal.
        "occupied 1 1", "stands 60 100 45",
        "occupied linear path 1", "2 60,100 88,100",
        "occupied potential path 1", "2 60,100 88,100",
        "up 0 90", "down 0 270",
        "boxed 0", "stands 300 300 30",
        "around the wall 1 0 200 200",
        // The object forms avoid only their object.
        "wall plain 0 20", "wall object post 0 30",
        "post plain 0 30", "post all 0 20", "post object post 0 20",
        "potential object post 0 20 30", "potential object wall 0 30 0",
        "linear path object 1 5", "potential path object 1 23",
        "Trying to assign to a non-existing path.", "missing linear 0",
        "Trying to assign to a non-existing path.", "missing potential 0",
        "small settings 0 1",
        "not finite 0 0 0 0 0 0 0 1", "stands 20 300 10",
        // 0.001 a step toward a goal 1000 away: 100,000 steps recorded, then given up.
        "step limit 0 100001", "potential step limit 0 100001", "stands 20 460 0",
    };
    const GameRun run = PlayGame("motion_planning", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(GameLines(Part(run, "planner tests"), expected), expected) << run.output;
}

}  // namespace
