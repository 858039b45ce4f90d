/*
 * Images reach texture pages in two steps that share the game's queue. Placing one appends a page
 * entry and queues the pixels to store, so the entry index is known while its page and position
 * are still open. Packing walks the queue in order, assigns each image a spot, then draws and
 * encodes the pages and completes the entries through the stored indices. It has to run after the
 * last image is placed, since it handles only what is queued at that moment.
 */
#include "gamebuild/page_writer.h"

#include <algorithm>

namespace gb {

namespace {

// The rectangle of pixels with non-zero alpha; empty images keep their first pixel.
void alpha_bounds(const Image& image, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = image.width, *top = image.height, *right = -1, *bottom = -1;
  // The bounds start inside out, so the first visible pixel sets all four of them.
  for (int32_t y = 0; y < image.height; y++)
    for (int32_t x = 0; x < image.width; x++)
      if (image.at(x, y) >> 24) {
        *left = std::min(*left, x);
        *right = std::max(*right, x);
        *top = std::min(*top, y);
        *bottom = std::max(*bottom, y);
      }
  // A right edge still at -1 means that no pixel was visible; the zeros make place_image crop 0 -
  // 0 + 1 = 1 pixel each way.
  if (*right < 0) *left = *top = *right = *bottom = 0;
}

}  // namespace

int32_t place_image(Game& game, const Image& image, bool trim, const std::string& name) {
  PageEntry e;
  e.name = name;
  e.frame_width = image.width;
  e.frame_height = image.height;
  Image stored = image;
  // An image without pixels skips trimming, as even the one-pixel crop would read outside it.
  if (trim && image.width > 0 && image.height > 0) {
    int32_t l, t, r, b;
    alpha_bounds(image, &l, &t, &r, &b);
    stored = image.crop(l, t, r - l + 1, b - t + 1);
    e.x_offset = l;
    e.y_offset = t;
  }
  e.width = e.crop_width = stored.width;
  e.height = e.crop_height = stored.height;
  const int32_t index = int32_t(game.page_entries.size());
  game.page_entries.push_back(e);
  // The queue refers to the entry by index, which stays right while page_entries grows.
  game.queued_images.push_back(QueuedImage{index, std::move(stored)});
  return index;
}

void pack_pages(Game& game) {
  struct Page {
    Image image;
    std::vector<std::pair<const QueuedImage*, std::pair<int32_t, int32_t>>> spots;
  };
  std::vector<Page> pages;
  int32_t x = 0, y = 0, shelf = 0;
  for (const QueuedImage& q : game.queued_images) {
    const int32_t w = q.image.width, h = q.image.height;
    // Three images 100 wide and 60 high: the first two start at x = 0 and 101, the third would end
    // at 302, past 256, and so opens a shelf at y = 61. The x > 0 test lets an image wider than a
    // page have a shelf of its own.
    if (pages.empty() || (x > 0 && x + w > kPageSide)) {  // next shelf
      x = 0;
      y += shelf + (shelf ? 1 : 0);
      shelf = 0;
    }
    // Likewise y > 0 keeps an image higher than a page from asking for a new page when it already
    // starts at the top of one.
    if (pages.empty() || (y + h > kPageSide && y > 0)) {  // next page
      pages.emplace_back();
      x = y = shelf = 0;
    }
    // The spot points into queued_images, so the queue must not change until the pages are drawn.
    pages.back().spots.push_back({&q, {x, y}});
    x += w + 1;
    shelf = std::max(shelf, h);
  }
  // Pages already in the game keep their numbers; the new ones count on from here.
  const int32_t first = int32_t(game.texture_pages.size());
  for (size_t p = 0; p < pages.size(); p++) {
    Page& page = pages[p];
    // A page is only as large as its spots reach, and the gaps between them stay fully
    // transparent.
    int32_t width = 1, height = 1;
    for (auto& [q, at] : page.spots) {
      width = std::max(width, at.first + q->image.width);
      height = std::max(height, at.second + q->image.height);
    }
    page.image.width = width;
    page.image.height = height;
    page.image.pixels.assign(size_t(width) * size_t(height), 0);
    for (auto& [q, at] : page.spots) {
      for (int32_t j = 0; j < q->image.height; j++)
        for (int32_t i = 0; i < q->image.width; i++)
          page.image.pixels[size_t(at.second + j) * size_t(width) + size_t(at.first + i)] = q->image.at(i, j);
      PageEntry& e = game.page_entries[size_t(q->entry)];
      e.page = first + int32_t(p);
      e.x = at.first;
      e.y = at.second;
    }
    TexturePage tp;
    tp.data = encode_png(page.image);
    game.texture_pages.push_back(std::move(tp));
  }
  game.queued_images.clear();
}

}  // namespace gb
