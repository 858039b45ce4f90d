/*
 * Reads the statements that describe assets and appends one finished record per statement to the
 * matching list of the game. Single-line statements work on the tokens already in toks_, while
 * block statements call next_statement until "end" and collect into a local record. That record is
 * pushed only when complete, so its index is the size of the list before the push. Sprites and
 * texture entries are also registered by name; backgrounds, fonts and sprites look entries up at
 * once, so a texture_entry must precede its uses. Files are found through path_of, and failures to
 * read them are reported with the line of the statement.
 */
#include "gamebuild/description_parser.h"

#include "gamebuild/builder.h"
#include "gamebuild/extension_syntax.h"
#include "gamebuild/page_writer.h"
#include "gamebuild/sprite_images.h"

namespace gb {

// For a description "games/a.txt", "img/b.png" becomes "games/img/b.png". An absolute or empty
// name, or a description name without a folder, leaves the name as it is.
std::string Parser::path_of(const std::string& name) const {
  const size_t slash = file_.rfind('/');
  if (!name.empty() && name[0] != '/' && slash != std::string::npos) return file_.substr(0, slash + 1) + name;
  return name;
}

Image Parser::png(const std::string& name) {
  try {
    return read_png(path_of(name));
  } catch (const Error& e) {
    // The reader knows nothing of the description, so its message is thrown again with file and
    // line in front.
    fail(e.what());
  }
}

std::vector<uint8_t> Parser::file_bytes(const std::string& name) {
  try {
    return read_file(path_of(name));
  } catch (const Error& e) {
    fail(e.what());
  }
}

void Parser::shader(std::string name) {  // a copy: reading the block replaces the tokens
  Shader sh;
  sh.name = name;
  for (;;) {
    if (!next_statement()) fail("missing 'end' of shader " + name);
    const std::string k = word(0);
    if (k == "end") break;
    if (k == "type") {
      want(2, "type N");
      sh.type = int32_t(integer(1, 0, INT32_MAX));
    } else if (k == "text" || k == "source") {
      want(3, k == "text" ? "text K FILE" : "source K TEXT");
      // K counts from 1 in the text and from 0 in the arrays: "text 8 FILE" fills texts[7]. A
      // second statement with the same K replaces the first.
      const size_t t = size_t(integer(1, 1, 8)) - 1;
      // Kept apart from the text itself, so that an empty text still counts as given.
      sh.has_text[t] = true;
      if (k == "source") {
        sh.texts[t] = word(2);
      } else {
        const std::vector<uint8_t> bytes = file_bytes(word(2));
        sh.texts[t].assign(bytes.begin(), bytes.end());
      }
    } else if (k == "attributes") {
      for (size_t i = 1; i < toks_.size(); i++) sh.attributes.push_back(word(i));
    } else if (k == "extension") {
      want(2, "extension V");
      sh.extension = i32(1);
    } else if (k == "blob") {
      want(3, "blob K FILE");
      const size_t b = size_t(integer(1, 1, 6)) - 1;
      sh.has_blob[b] = true;
      sh.blobs[b] = file_bytes(word(2));
    } else {
      fail("unknown shader statement '" + k + "'");
    }
  }
  game_.shaders.push_back(std::move(sh));
}

void Parser::extension(std::string name) {  // a copy: reading the block replaces the tokens
  ExtensionPackage package{name, {}};
  for (;;) {
    if (!next_statement()) fail("missing 'end' of extension " + name);
    if (word(0) == "end") break;
    try {
      // The tokens go over whole, keyword included; this loop itself knows only "end".
      parse_extension_line(package, toks_);
    } catch (const Error& e) {
      fail(e.what());
    }
  }
  game_.extensions.push_back(std::move(package));
}

void Parser::sprite(std::string name) {
  // Registered before the block is read, so a duplicate name is reported at the header line. The
  // index stays right because no sprite is added until the push at the end.
  define(sprites_, name, int32_t(game_.sprites.size()), "sprite");
  Sprite sp;
  sp.name = name;
  std::vector<Image> frames;
  std::vector<std::string> entry_names;
  std::vector<Image> mask_images;
  std::string masks = "none";
  bool trim = false, sized = false, boxed = false;
  for (;;) {
    if (!next_statement()) fail("missing 'end' of sprite " + name);
    const std::string& k = word(0);
    if (k == "end") { want(1, "end"); break; }
    if (k == "frames") {
      // Images from frames and strip lines join one list in the order of the lines, so both kinds
      // may be mixed in a sprite.
      for (size_t i = 1; i < toks_.size(); i++) frames.push_back(png(word(i)));
    } else if (k == "strip") {
      want(3, "strip FILE COUNT");
      for (Image& f : split_strip(png(word(1)), i32(2))) frames.push_back(std::move(f));
    } else if (k == "entries") {
      for (size_t i = 1; i < toks_.size(); i++) entry_names.push_back(word(i));
    } else if (k == "size") { want(3, "size W H"); sp.width = i32(1); sp.height = i32(2); sized = true; }
    else if (k == "origin") { want(3, "origin X Y"); sp.origin_x = i32(1); sp.origin_y = i32(2); }
    else if (k == "bbox_mode") { want(2, "bbox_mode N"); sp.bbox_mode = i32(1); }
    else if (k == "box") {
      want(5, "box LEFT TOP RIGHT BOTTOM");
      sp.left = i32(1); sp.top = i32(2); sp.right = i32(3); sp.bottom = i32(4);
      boxed = true;
    } else if (k == "collision") { want(2, "collision N"); sp.collision = i32(1); }
    else if (k == "transparent") { want(2, "transparent 0|1"); sp.transparent = flag(1); }
    else if (k == "smooth") { want(2, "smooth 0|1"); sp.smooth = flag(1); }
    else if (k == "preload") { want(2, "preload 0|1"); sp.preload = flag(1); }
    else if (k == "trim") { want(1, "trim"); trim = true; }
    else if (k == "masks") {
      if (toks_.size() < 2) fail("usage: masks none|alpha|shared|file FILE...");
      masks = word(1);
      // Only the file form takes further words; the other modes are just noted here, because they
      // need the complete list of frames.
      if (masks == "file")
        for (size_t i = 2; i < toks_.size(); i++) mask_images.push_back(png(word(i)));
      else if (toks_.size() != 2 || (masks != "none" && masks != "alpha" && masks != "shared"))
        fail("usage: masks none|alpha|shared|file FILE...");
    } else if (k == "layout") {
      want(2, "layout plain|counted|special");
      if (word(1) == "plain") sp.layout = Sprite::Layout::Plain;
      else if (word(1) == "counted") sp.layout = Sprite::Layout::Counted;
      else if (word(1) == "special") sp.layout = Sprite::Layout::Special;
      else fail("usage: layout plain|counted|special");
    } else if (k == "kind") { want(2, "kind N"); sp.kind = i32(1); }
    else if (k == "speed") { want(3, "speed SPEED TYPE"); sp.speed = real(1); sp.speed_type = i32(2); }
    else if (k == "vector") {
      want(2, "vector FILE");
      sp.vector_data = file_bytes(word(1));
      // Kind and layout are set as by their own statements, so a later kind or layout line in the
      // block overrides them.
      sp.kind = 1;
      sp.layout = Sprite::Layout::Special;
    } else if (k == "skeleton") {
      want(4, "skeleton JSON ATLAS PNG");
      const std::vector<uint8_t> json = file_bytes(word(1)), atlas = file_bytes(word(2));
      sp.skeleton_json.assign(json.begin(), json.end());
      sp.skeleton_atlas.assign(atlas.begin(), atlas.end());
      // Decoded only to learn the page's width and height; the sprite stores the file's bytes
      // unchanged.
      const Image page = png(word(3));
      sp.skeleton_png = file_bytes(word(3));
      sp.skeleton_width = page.width;
      sp.skeleton_height = page.height;
      sp.skeleton = true;
      sp.kind = 2;
      sp.layout = Sprite::Layout::Special;
    } else if (k == "data") {
      for (size_t i = 1; i < toks_.size(); i++) sp.kind_words.push_back(u32(i));
    } else fail("unknown sprite property '" + k + "'");
  }
  // The checks and the placing wait for the end of the block, so size, trim, box and masks may
  // stand before or after the frames.
  if (!frames.empty() && !entry_names.empty()) fail("sprite " + name + ": frames from images and entries both given");
  if (!frames.empty()) {
    // Without a size line the first image sets the size; with one, every image must match the
    // given size. Entries never set it, so a sprite made of them relies on its size line.
    if (!sized) { sp.width = frames[0].width; sp.height = frames[0].height; }
    for (const Image& f : frames)
      if (f.width != sp.width || f.height != sp.height) fail("sprite " + name + ": its frames differ in size");
    for (size_t i = 0; i < frames.size(); i++)
      sp.frames.push_back(place_image(game_, frames[i], trim, name + "_" + std::to_string(i)));
  }
  // Entries are stored by index, and "none" becomes -1, which keeps the numbering of the frames
  // after it.
  for (const std::string& e : entry_names) {
    if (e == "none") { sp.frames.push_back(-1); continue; }
    auto it = entries_.find(e);
    if (it == entries_.end()) fail("unknown texture entry '" + e + "'");
    sp.frames.push_back(it->second);
  }
  if (!boxed) {
    // The whole image is used in mode 1, when there are no images to look at, as with entries, or
    // when alpha_box finds no box. The order matters: alpha_box is not called in the first two
    // cases.
    if (sp.bbox_mode == 1 || frames.empty() || !alpha_box(frames, &sp.left, &sp.top, &sp.right, &sp.bottom)) {
      sp.left = sp.top = 0;
      // Right and bottom are inclusive: a 32 by 16 sprite gets the box 0, 0, 31, 15.
      sp.right = sp.width - 1;
      sp.bottom = sp.height - 1;
    }
  }
  if (masks == "alpha" || masks == "shared") {
    // Pointers into frames are fine here because the vector no longer grows. Three frames give
    // three masks with alpha, but a single one made from all three with shared.
    std::vector<const Image*> all;
    for (const Image& f : frames) {
      if (masks == "alpha") sp.masks.push_back(pack_alpha_mask({&f}, sp.width, sp.height));
      all.push_back(&f);
    }
    if (masks == "shared") sp.masks.push_back(pack_alpha_mask(all, sp.width, sp.height));
  }
  for (const Image& m : mask_images) sp.masks.push_back(pack_alpha_mask({&m}, sp.width, sp.height));
  game_.sprites.push_back(std::move(sp));
}

void Parser::texture_page() {
  if (toks_.size() < 2) fail("usage: texture_page FILE [noscale] [mip N]");
  TexturePage page;
  const std::string path = path_of(word(1));
  try {
    // The bytes are taken as they are, without decoding the image.
    page.data = read_file(path);
  } catch (const Error& e) {
    fail(e.what());
  }
  for (size_t i = 2; i < toks_.size(); i++) {
    if (word(i) == "noscale") page.scale = false;
    else if (word(i) == "mip" && i + 1 < toks_.size()) page.mip = u32(++i);
    else fail("usage: texture_page FILE [noscale] [mip N]");
  }
  game_.texture_pages.push_back(std::move(page));
}

void Parser::texture_entry() {
  const char* usage = "usage: texture_entry NAME PAGE X Y W H [offset XO YO] [crop CW CH] [frame FW FH]";
  if (toks_.size() < 7) fail(usage);
  // The range takes in both signed and unsigned 16-bit numbers, so -1 and 65535 both pass and are
  // kept as different values.
  auto side = [&](size_t i) { return int32_t(integer(i, -32768, 65535)); };
  PageEntry e;
  e.name = word(1);
  e.page = side(2);
  e.x = side(3);
  e.y = side(4);
  // Crop and frame start out equal to the entry's own size, so an entry without options is neither
  // cropped nor padded; the options below replace these values.
  e.width = e.crop_width = e.frame_width = side(5);
  e.height = e.crop_height = e.frame_height = side(6);
  // Options come in groups of three words, a keyword and two numbers, in any order. An incomplete
  // group at the end is a usage error.
  for (size_t i = 7; i < toks_.size(); i += 3) {
    if (i + 2 >= toks_.size()) fail(usage);
    const std::string& what = word(i);
    if (what == "offset") { e.x_offset = side(i + 1); e.y_offset = side(i + 2); }
    else if (what == "crop") { e.crop_width = side(i + 1); e.crop_height = side(i + 2); }
    else if (what == "frame") { e.frame_width = side(i + 1); e.frame_height = side(i + 2); }
    else fail(usage);
  }
  define(entries_, e.name, int32_t(game_.page_entries.size()), "texture entry");
  game_.page_entries.push_back(e);
}

void Parser::background() {
  const char* usage =
      "usage: background NAME ENTRY|none [transparent] [smooth] [preload] [tile_version N] "
      "[tiles W H BX BY COLUMNS FRAMES COUNT TIME] [frames F...]";
  if (toks_.size() < 3) fail(usage);
  Background b;
  b.name = word(1);
  if (word(2) != "none") {
    auto it = entries_.find(word(2));
    if (it == entries_.end()) fail("unknown texture entry '" + word(2) + "'");
    b.entry = it->second;
  }
  // Options may come in any order, except that frames takes all the remaining words as numbers and
  // so must be last.
  for (size_t i = 3; i < toks_.size(); i++) {
    const std::string& what = word(i);
    if (what == "transparent") b.transparent = true;
    else if (what == "smooth") b.smooth = true;
    else if (what == "preload") b.preload = true;
    else if (what == "tile_version" && i + 1 < toks_.size()) b.tile_version = i32(++i);
    else if (what == "tiles" && i + 8 < toks_.size()) {
      b.has_tiles = true;
      // The order of this array is the order of the words on the line. TIME is read separately
      // after it because it is a 64-bit value.
      int32_t* fields[] = {&b.tile_width, &b.tile_height, &b.border_x, &b.border_y, &b.columns,
                           &b.frames_per_tile, &b.tile_count};
      for (int32_t* f : fields) *f = i32(++i);
      b.frame_time = integer(++i, INT64_MIN, INT64_MAX);
    } else if (what == "frames") {
      while (i + 1 < toks_.size()) b.frames.push_back(i32(++i));
    } else {
      fail(usage);
    }
  }
  // COUNT 4 with FRAMES 2 needs 8 listed frames. The product is formed in 64 bits, since two
  // 32-bit factors could overflow, and a negative factor skips the comparison.
  if (b.has_tiles && b.frames.size() != size_t(int64_t(b.tile_count) * b.frames_per_tile) &&
      b.tile_count >= 0 && b.frames_per_tile >= 0)
    fail("background " + b.name + " lists " + std::to_string(b.frames.size()) + " tile frames, not COUNT x FRAMES");
  game_.backgrounds.push_back(std::move(b));
}

void Parser::sound() {
  const char* usage = "usage: sound NAME FILE [kind K] [volume V] [group G] [preload 0/1]";
  // The keyword, name and file make three words and each option adds two, so a valid line has an
  // odd number of them.
  if (toks_.size() < 3 || toks_.size() % 2 == 0) fail(usage);
  SoundDef s;
  s.name = word(1);
  const std::string& file = word(2);
  const size_t slash = file.rfind('/');
  // Only the last part of the path is stored: "snd/jump.wav" gives the file "jump.wav" and the
  // extension ".wav", dot included. A name without a dot gets an empty extension.
  s.file = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = s.file.rfind('.');
  s.extension = dot == std::string::npos ? "" : s.file.substr(dot);
  for (size_t i = 3; i + 1 < toks_.size(); i += 2) {
    if (word(i) == "kind") s.kind = i32(i + 1);
    else if (word(i) == "volume") s.volume = real(i + 1);
    else if (word(i) == "group") s.group = i32(i + 1);
    else if (word(i) == "preload") s.preload = flag(i + 1);
    else fail(usage);
  }
  // Asked after the options, because the kind decides whether the sound carries data. Without an
  // entry the file is not opened and need not exist.
  if (s.has_entry()) s.bytes = file_bytes(file);
  game_.sounds.push_back(std::move(s));
}

void Parser::path(std::string name) {
  Path p;
  p.name = name;
  for (;;) {
    if (!next_statement()) fail("missing 'end' of path " + name);
    const std::string& k = word(0);
    if (k == "end") { want(1, "end"); break; }
    if (k == "kind") { want(2, "kind N"); p.kind = i32(1); }
    else if (k == "closed") { want(2, "closed 0|1"); p.closed = flag(1) ? 1 : 0; }
    else if (k == "precision") { want(2, "precision N"); p.precision = i32(1); }
    else if (k == "point") {
      // The optional speed makes two lengths valid, which want cannot express.
      if (toks_.size() != 3 && toks_.size() != 4) fail("usage: point X Y [SPEED]");
      PathPointDef pt{real(1), real(2), toks_.size() == 4 ? real(3) : 100.0f};
      p.points.push_back(pt);
    } else fail("unknown path property '" + k + "'");
  }
  game_.paths.push_back(std::move(p));
}

void Parser::font(std::string name) {
  Font f;
  f.name = name;
  // Glyph numbers may be negative, as an offset can be, or use the full unsigned 16-bit range.
  auto small = [&](size_t i) { return int32_t(integer(i, -32768, 65535)); };
  for (;;) {
    if (!next_statement()) fail("missing 'end' of font " + name);
    const std::string& k = word(0);
    if (k == "end") { want(1, "end"); break; }
    if (k == "face") { want(2, "face TEXT"); f.face = word(1); }
    else if (k == "size") { want(2, "size N"); f.size = i32(1); }
    else if (k == "bold") { want(2, "bold 0|1"); f.bold = flag(1); }
    else if (k == "italic") { want(2, "italic 0|1"); f.italic = flag(1); }
    else if (k == "first") { want(2, "first N"); f.first = int32_t(integer(1, 0, 65535)); }
    else if (k == "last") { want(2, "last N"); f.last = i32(1); }
    else if (k == "charset") { want(2, "charset N"); f.charset = int32_t(integer(1, 0, 255)); }
    else if (k == "antialias") { want(2, "antialias N"); f.antialias = int32_t(integer(1, 0, 254)); }
    else if (k == "scale") { want(3, "scale SX SY"); f.scale_x = real(1); f.scale_y = real(2); }
    else if (k == "sheet") {
      want(2, "sheet ENTRY");
      auto it = entries_.find(word(1));
      if (it == entries_.end()) fail("unknown texture entry '" + word(1) + "'");
      f.entry = it->second;
    } else if (k == "glyph") {
      want(8, "glyph CODE X Y W H SHIFT OFFSET");
      // Glyphs keep the order of their lines; nothing here sorts them or compares their codes with
      // first and last.
      f.glyphs.push_back(FontGlyph{int32_t(integer(1, 0, 65535)), small(2), small(3), small(4), small(5), small(6),
                                   small(7)});
    } else {
      fail("unknown font property '" + k + "'");
    }
  }
  game_.fonts.push_back(std::move(f));
}

}  // namespace gb
