// The page writer: puts images on texture pages. Each image placed gets its texture page
// entry at once (so resources can name it); pack_pages later lays every waiting image out on
// new pages, side by side on shelves, and fills the entries in.
#pragma once

#include <cstdint>
#include <string>

#include "gamebuild/game.h"
#include "gamebuild/png_io.h"

namespace gb {

// Adds an entry named `name` for the image and queues the image for packing. Trimmed, only
// the rectangle around its pixels of non-zero alpha goes on the page and the entry places it
// inside the full frame (a fully transparent image keeps one pixel). Answers the entry index.
int32_t place_image(Game& game, const Image& image, bool trim, const std::string& name);

// Packs the queued images onto pages appended to the game (at most kPageSide wide unless an
// image is wider) and sets their entries' page and position.
void pack_pages(Game& game);

constexpr int32_t kPageSide = 256;

}  // namespace gb
