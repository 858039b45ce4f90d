// The parser of mkgame's game descriptions, shared by the files that read its statements:
// description.cpp (the lines, the header statements, bodies and the names resolved at the end),
// description_assets.cpp (sprites, texture pages and entries, backgrounds, sounds, paths, fonts,
// shaders and extensions) and description_rooms.cpp (timelines, objects with their events, and
// rooms with their views, backgrounds, tiles, layers and instances).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamebuild/error.h"
#include "gamebuild/game.h"
#include "gamebuild/lexer.h"
#include "gamebuild/png_io.h"

namespace gb {

// An assembly body waiting for every name of the game to be known.
struct Body {
  std::string text;
  int first_line;
  size_t code;  // index in Game::codes
};

class Parser {
 public:
  Parser(std::string_view text, std::string file) : file_(std::move(file)) {
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      lines_.emplace_back(text.substr(pos, nl == std::string_view::npos ? nl : nl - pos));
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  }

  Game run() {
    while (next_statement()) top_level();
    finish();
    return std::move(game_);
  }

 private:
  std::string file_;
  std::vector<std::string> lines_;
  size_t at_ = 0;  // index of the next line
  int line_ = 0;   // number of the current line
  std::vector<Token> toks_;
  Game game_;
  std::vector<Body> bodies_;
  // Object, room, script and code names; their indices are valid as soon as they are read,
  // but the records themselves may move while the vectors grow.
  std::map<std::string, int32_t> objects_, rooms_, scripts_, named_codes_, entries_, sprites_;
  std::vector<std::pair<std::string, int>> order_;
  int order_line_ = 0;

  [[noreturn]] void fail(const std::string& msg) const {
    throw Error(file_ + ":" + std::to_string(line_) + ": " + msg);
  }

  // Reads the next line that holds tokens into toks_; false at the end of the text.
  bool next_statement();

  const std::string& word(size_t i) const { return toks_[i].text; }

  void want(size_t n, const char* usage) const {
    if (toks_.size() != n) fail(std::string("usage: ") + usage);
  }

  int64_t integer(size_t i, int64_t lo, int64_t hi) const {
    auto v = toks_[i].quoted ? std::nullopt : parse_int(word(i));
    if (!v) fail("expected a number, found '" + word(i) + "'");
    if (*v < lo || *v > hi) fail("number " + word(i) + " out of range");
    return *v;
  }
  int32_t i32(size_t i) const { return int32_t(integer(i, INT32_MIN, INT32_MAX)); }
  uint32_t u32(size_t i) const { return uint32_t(integer(i, INT32_MIN, UINT32_MAX)); }
  bool flag(size_t i) const { return integer(i, 0, 1) != 0; }
  float real(size_t i) const {
    auto v = toks_[i].quoted ? std::nullopt : parse_real(word(i));
    if (!v) fail("expected a number, found '" + word(i) + "'");
    return float(*v);
  }

  // Everything up to the matching "end" line becomes one code entry.
  size_t body(const std::string& code_name);

  void define(std::map<std::string, int32_t>& names, const std::string& name, int32_t index, const char* what) {
    if (!names.emplace(name, index).second) fail(std::string(what) + " '" + name + "' defined twice");
  }

  void top_level();

  // A file named relative to the description's folder.
  std::string path_of(const std::string& name) const;

  Image png(const std::string& name);

  std::vector<uint8_t> file_bytes(const std::string& name);

  // shader NAME ... end: `type N`, `text K FILE` or `source K TEXT` (text K of 1..8),
  // `attributes NAME...`, `extension V` (the block of precompiled blobs, version V) and
  // `blob K FILE` (blob K of 1..6).
  void shader(std::string name);  // a copy: reading the block replaces the tokens

  // extension NAME ... end: a package of `file` and `function` lines (extension_syntax.h).
  void extension(std::string name);  // a copy: reading the block replaces the tokens

  // sprite NAME ... end: frames from PNG files (`frames FILE...`), a strip (`strip FILE N`)
  // or existing entries (`entries ENTRY|none...` with `size W H`); `origin X Y`, `bbox_mode N`,
  // `box L T R B` (else the box around the opaque pixels, or the whole image in mode 1),
  // `collision N`, `transparent|smooth|preload 0|1`, `trim` (frames trimmed on their pages),
  // `masks none|alpha|shared` or `masks file FILE...`, `layout plain|counted|special`,
  // `kind N`, `speed S TYPE`, `data WORD...` (the data of special kinds).
  void sprite(std::string name);

  // texture_page FILE [noscale] [mip N]: FILE relative to the description's folder.
  void texture_page();

  // texture_entry NAME PAGE X Y W H [offset XO YO] [crop CW CH] [frame FW FH]
  void texture_entry();

  // background NAME ENTRY|none [transparent] [smooth] [preload] [tile_version N]
  //   [tiles W H BORDERX BORDERY COLUMNS FRAMES COUNT TIME] [frames F...]
  void background();

  // sound NAME FILE [kind K] [volume V] [group G] [preload 0/1]: FILE relative to the
  // description's folder; its bytes become the sound's data unless the kind streams (1..100).
  void sound();

  // path NAME ... end: `kind 0/1` (0), `closed 0/1` (1), `precision N` (4) and `point X Y
  // [SPEED]` (speed 100) lines.
  void path(std::string name);

  // font NAME ... end: face, size, bold, italic, first, last, charset, antialias, sheet ENTRY,
  // scale SX SY and glyph CODE X Y W H SHIFT OFFSET lines.
  void font(std::string name);

  // timeline NAME ... moment STEP ... end ... end: moments in ascending step order.
  void timeline(std::string name);

  void object(std::string name);

  // event TYPE [NUMBER]: TYPE is a name or a number; NUMBER may be an object name (collision)
  // or, for step, normal/begin/end.
  void event(int32_t object, std::string object_name);

  void room(std::string name);

  // view X Y W H PORT_X PORT_Y PORT_W PORT_H [follow OBJECT]
  void view(int32_t room);

  // Setting i of a statement takes n values after it.
  void need_values(size_t i, size_t n) {
    if (i + n >= toks_.size()) fail("'" + word(i) + "' needs " + std::to_string(n) + " value(s)");
  }

  // background INDEX X Y [hidden] [foreground] [tile H V] [speed H V] [stretch]
  void background(int32_t room);

  // tile BACKGROUND X Y LEFT TOP W H DEPTH [id N] [scale SX SY] [colour C]
  void tile(int32_t room);

  // layer NAME TYPE DEPTH [id N] [offset X Y] [speed H V] [hidden]; NAME "" is unnamed; TYPE is
  // background, instances, assets, tiles or a number. Switches the record format to 2.
  int32_t next_layer_id_ = 0;
  void layer(int32_t room);

  // The content of the room's last layer:
  //   layer_background SPRITE [hidden] [foreground] [tile H V] [stretch] [colour C] [index I] [speed S] [speed_type T]
  //   layer_instances ID...
  //   asset_tile SPRITE X Y LEFT TOP W H [scale SX SY] [colour C]
  //   asset_sprite NAME SPRITE X Y [scale SX SY] [colour C] [speed S] [speed_type T] [index I] [angle A]
  //   tilemap TILESET W H
  //   cells ROW WORD...   (words of one row from column 0)
  void layer_content(int32_t room, const std::string& k);

  // instance OBJECT X Y [id N] [scale SX SY] [colour C] [angle A] [code NAME] [precreate NAME]
  void instance(int32_t room);

  // Names used before their definition, resolved by finish().
  struct ParentUse {
    int32_t object;
    std::string name;
    int line;
  };
  std::vector<ParentUse> parent_uses_;
  struct SpriteUse {
    int32_t object;
    bool mask;
    std::string name;
    int line;
  };
  std::vector<SpriteUse> sprite_uses_;
  struct EventUse {
    int32_t object;
    size_t event;
    std::string name;
    int line;
  };
  std::vector<EventUse> event_uses_;
  struct ViewUse {
    int32_t room;
    size_t view;
    std::string name;
    int line;
  };
  std::vector<ViewUse> view_uses_;
  struct InstanceUse {
    int32_t room;
    size_t instance;
    std::string object, code, precreate;
    int line;
  };
  std::vector<InstanceUse> instance_uses_;

  int32_t lookup(const std::map<std::string, int32_t>& names, const std::string& name, int line, const char* what);

  void finish();
};

}  // namespace gb
