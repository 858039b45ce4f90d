#include "gamebuild/description.h"

#include <map>
#include <optional>

#include "gamebuild/assembler.h"
#include "gamebuild/builder.h"
#include "gamebuild/error.h"
#include "gamebuild/extension_syntax.h"
#include "gamebuild/lexer.h"
#include "gamebuild/page_writer.h"
#include "gamebuild/sprite_images.h"

namespace gb {

namespace {

// Event type names; the position is the type number.
const char* const kEventTypes[15] = {"create", "destroy",    "alarm",   "step",    "collision",
                                     "keyboard", "mouse",    "other",   "draw",    "keypress",
                                     "keyrelease", "trigger", "cleanup", "gesture", "precreate"};
const char* const kEventCodeNames[15] = {"Create", "Destroy", "Alarm", "Step", "Collision",
                                         "Keyboard", "Mouse", "Other", "Draw", "KeyPress",
                                         "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate"};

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
  bool next_statement() {
    while (at_ < lines_.size()) {
      line_ = int(++at_);
      std::string_view l = lines_[at_ - 1];
      size_t first = l.find_first_not_of(" \t\r");
      if (first == std::string_view::npos || l[first] == '#') continue;
      try {
        toks_ = tokenize(l);
      } catch (const Error& e) {
        fail(e.what());
      }
      if (!toks_.empty()) return true;
    }
    return false;
  }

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
  size_t body(const std::string& code_name) {
    Body b{"", line_ + 1, game_.codes.size()};
    for (;;) {
      if (at_ >= lines_.size()) fail("missing 'end' of the code that starts at line " + std::to_string(b.first_line - 1));
      const std::string& l = lines_[at_];
      line_ = int(++at_);
      size_t first = l.find_first_not_of(" \t\r");
      if (first != std::string::npos && l.compare(first, 3, "end") == 0 &&
          (first + 3 == l.size() || l.find_first_not_of(" \t\r", first + 3) == std::string::npos ||
           l[l.find_first_not_of(" \t\r", first + 3)] == ';'))
        break;
      b.text += l;
      b.text += '\n';
    }
    game_.codes.push_back(CodeEntry{code_name, {}});
    bodies_.push_back(std::move(b));
    return game_.codes.size() - 1;
  }

  void define(std::map<std::string, int32_t>& names, const std::string& name, int32_t index, const char* what) {
    if (!names.emplace(name, index).second) fail(std::string(what) + " '" + name + "' defined twice");
  }

  void top_level() {
    const std::string& k = word(0);
    Header& h = game_.header;
    if (k == "name") { want(2, "name TEXT"); h.name = word(1); }
    else if (k == "display") { want(2, "display TEXT"); h.display = word(1); }
    else if (k == "project") { want(2, "project TEXT"); h.project = word(1); }
    else if (k == "config") { want(2, "config TEXT"); h.config = word(1); }
    else if (k == "window") { want(3, "window WIDTH HEIGHT"); h.width = u32(1); h.height = u32(2); }
    else if (k == "major") { want(2, "major N"); h.major = u32(1); }
    else if (k == "bytecode") { want(2, "bytecode N"); h.bytecode = uint32_t(integer(1, 0, 255)); }
    else if (k == "flags") { want(2, "flags N"); h.flags = u32(1); }
    else if (k == "game_id") { want(2, "game_id N"); h.game_id = u32(1); }
    else if (k == "game_speed") { want(2, "game_speed FPS"); h.game_speed = real(1); }
    else if (k == "last_instance") { want(2, "last_instance N"); h.last_instance = i32(1); }
    else if (k == "last_tile") { want(2, "last_tile N"); h.last_tile = i32(1); }
    else if (k == "steam_app_id") { want(2, "steam_app_id N"); h.steam_app_id = u32(1); }
    else if (k == "debugger_port") { want(2, "debugger_port N"); h.debugger_port = u32(1); }
    else if (k == "debug_disabled") { want(2, "debug_disabled 0|1"); h.debug_disabled = flag(1); }
    else if (k == "features") { want(3, "features LOW HIGH"); h.features_lo = u32(1); h.features_hi = u32(2); }
    else if (k == "option_flags") { want(2, "option_flags N"); game_.options.flags = u32(1); }
    else if (k == "window_colour") { want(2, "window_colour COLOUR"); game_.options.window_colour = u32(1); }
    else if (k == "constant") { want(3, "constant NAME VALUE"); game_.options.constants.push_back({word(1), word(2)}); }
    else if (k == "language_keys") {
      for (size_t i = 1; i < toks_.size(); i++) game_.languages.keys.push_back(word(i));
    } else if (k == "language") {
      if (toks_.size() < 3) fail("usage: language NAME REGION TEXT...");
      Language l{word(1), word(2), {}};
      for (size_t i = 3; i < toks_.size(); i++) l.texts.push_back(word(i));
      game_.languages.languages.push_back(std::move(l));
    } else if (k == "script") {
      want(2, "script NAME");
      std::string name = word(1);
      define(scripts_, name, int32_t(game_.scripts.size()), "script");
      size_t code = body("bsl_Script_" + name);
      game_.scripts.push_back(Script{name, int32_t(code)});
    } else if (k == "code") {
      want(2, "code NAME");
      std::string name = word(1);
      define(named_codes_, name, int32_t(game_.codes.size()), "code");
      body(name);
    } else if (k == "globalinit") {
      want(1, "globalinit");
      size_t code = body("bsl_GlobalInit_" + std::to_string(game_.global_init.size()));
      game_.global_init.push_back(int32_t(code));
    } else if (k == "sound") {
      sound();
    } else if (k == "no_sound") {
      want(1, "no_sound");
      game_.sounds.push_back(SoundDef{});
      game_.sounds.back().missing = true;
    } else if (k == "audio_group") {
      want(2, "audio_group NAME");
      game_.audio_groups.push_back(word(1));
    } else if (k == "path") {
      want(2, "path NAME");
      path(word(1));
    } else if (k == "timeline") {
      want(2, "timeline NAME");
      timeline(word(1));
    } else if (k == "object") {
      want(2, "object NAME");
      object(word(1));
    } else if (k == "room") {
      want(2, "room NAME");
      room(word(1));
    } else if (k == "order") {
      order_line_ = line_;
      for (size_t i = 1; i < toks_.size(); i++) order_.emplace_back(word(i), line_);
    } else if (k == "sprite") {
      want(2, "sprite NAME");
      sprite(word(1));
    } else if (k == "no_sprite") {
      want(1, "no_sprite");
      game_.sprites.push_back(Sprite{});
      game_.sprites.back().present = false;
    } else if (k == "texture_page") {
      texture_page();
    } else if (k == "texture_entry") {
      texture_entry();
    } else if (k == "extension") {
      want(2, "extension NAME");
      extension(word(1));
    } else if (k == "shader") {
      want(2, "shader NAME");
      shader(word(1));
    } else if (k == "empty_shader") {
      want(1, "empty_shader");
      game_.shaders.push_back(Shader{});
      game_.shaders.back().missing = true;
    } else if (k == "font") {
      want(2, "font NAME");
      font(word(1));
    } else if (k == "font_codes") {
      for (size_t i = 1; i < toks_.size(); i++) {
        if (game_.font_codes.size() >= 256) fail("font_codes: at most 256 codes");
        game_.font_codes.push_back(uint16_t(integer(i, 0, 65535)));
      }
    } else if (k == "embedded") {
      want(3, "embedded NAME ENTRY");
      EmbeddedImage e{word(1), -1};
      if (word(2) != "none") {
        auto it = entries_.find(word(2));
        if (it == entries_.end()) fail("unknown texture entry '" + word(2) + "'");
        e.entry = it->second;
      }
      game_.embedded.push_back(e);
    } else if (k == "background") {
      background();
    } else if (k == "embedded_version") {
      want(2, "embedded_version N");
      game_.embedded_version = u32(1);
    } else if (k == "chunk") {
      if (toks_.size() < 2 || word(1).size() != 4) fail("usage: chunk TAG WORD...");
      RawChunk c{word(1), {}};
      for (size_t i = 2; i < toks_.size(); i++) {
        uint32_t v = u32(i);
        for (int b = 0; b < 4; b++) c.payload.push_back(uint8_t(v >> (8 * b)));
      }
      game_.raw_chunks.push_back(std::move(c));
    } else {
      fail("unknown statement '" + k + "'");
    }
  }

  // A file named relative to the description's folder.
  std::string path_of(const std::string& name) const {
    const size_t slash = file_.rfind('/');
    if (!name.empty() && name[0] != '/' && slash != std::string::npos) return file_.substr(0, slash + 1) + name;
    return name;
  }

  Image png(const std::string& name) {
    try {
      return read_png(path_of(name));
    } catch (const Error& e) {
      fail(e.what());
    }
  }

  std::vector<uint8_t> file_bytes(const std::string& name) {
    try {
      return read_file(path_of(name));
    } catch (const Error& e) {
      fail(e.what());
    }
  }

  // shader NAME ... end: `type N`, `text K FILE` or `source K TEXT` (text K of 1..8),
  // `attributes NAME...`, `extension V` (the block of precompiled blobs, version V) and
  // `blob K FILE` (blob K of 1..6).
  void shader(std::string name) {  // a copy: reading the block replaces the tokens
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
        const size_t t = size_t(integer(1, 1, 8)) - 1;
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

  // extension NAME ... end: a package of `file` and `function` lines (extension_syntax.h).
  void extension(std::string name) {  // a copy: reading the block replaces the tokens
    ExtensionPackage package{name, {}};
    for (;;) {
      if (!next_statement()) fail("missing 'end' of extension " + name);
      if (word(0) == "end") break;
      try {
        parse_extension_line(package, toks_);
      } catch (const Error& e) {
        fail(e.what());
      }
    }
    game_.extensions.push_back(std::move(package));
  }

  // sprite NAME ... end: frames from PNG files (`frames FILE...`), a strip (`strip FILE N`)
  // or existing entries (`entries ENTRY|none...` with `size W H`); `origin X Y`, `bbox_mode N`,
  // `box L T R B` (else the box around the opaque pixels, or the whole image in mode 1),
  // `collision N`, `transparent|smooth|preload 0|1`, `trim` (frames trimmed on their pages),
  // `masks none|alpha|shared` or `masks file FILE...`, `layout plain|counted|special`,
  // `kind N`, `speed S TYPE`, `data WORD...` (the data of special kinds).
  void sprite(std::string name) {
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
        sp.kind = 1;
        sp.layout = Sprite::Layout::Special;
      } else if (k == "skeleton") {
        want(4, "skeleton JSON ATLAS PNG");
        const std::vector<uint8_t> json = file_bytes(word(1)), atlas = file_bytes(word(2));
        sp.skeleton_json.assign(json.begin(), json.end());
        sp.skeleton_atlas.assign(atlas.begin(), atlas.end());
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
    if (!frames.empty() && !entry_names.empty()) fail("sprite " + name + ": frames from images and entries both given");
    if (!frames.empty()) {
      if (!sized) { sp.width = frames[0].width; sp.height = frames[0].height; }
      for (const Image& f : frames)
        if (f.width != sp.width || f.height != sp.height) fail("sprite " + name + ": its frames differ in size");
      for (size_t i = 0; i < frames.size(); i++)
        sp.frames.push_back(place_image(game_, frames[i], trim, name + "_" + std::to_string(i)));
    }
    for (const std::string& e : entry_names) {
      if (e == "none") { sp.frames.push_back(-1); continue; }
      auto it = entries_.find(e);
      if (it == entries_.end()) fail("unknown texture entry '" + e + "'");
      sp.frames.push_back(it->second);
    }
    if (!boxed) {
      if (sp.bbox_mode == 1 || frames.empty() || !alpha_box(frames, &sp.left, &sp.top, &sp.right, &sp.bottom)) {
        sp.left = sp.top = 0;
        sp.right = sp.width - 1;
        sp.bottom = sp.height - 1;
      }
    }
    if (masks == "alpha" || masks == "shared") {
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

  // texture_page FILE [noscale] [mip N]: FILE relative to the description's folder.
  void texture_page() {
    if (toks_.size() < 2) fail("usage: texture_page FILE [noscale] [mip N]");
    TexturePage page;
    const std::string path = path_of(word(1));
    try {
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

  // texture_entry NAME PAGE X Y W H [offset XO YO] [crop CW CH] [frame FW FH]
  void texture_entry() {
    const char* usage = "usage: texture_entry NAME PAGE X Y W H [offset XO YO] [crop CW CH] [frame FW FH]";
    if (toks_.size() < 7) fail(usage);
    auto side = [&](size_t i) { return int32_t(integer(i, -32768, 65535)); };
    PageEntry e;
    e.name = word(1);
    e.page = side(2);
    e.x = side(3);
    e.y = side(4);
    e.width = e.crop_width = e.frame_width = side(5);
    e.height = e.crop_height = e.frame_height = side(6);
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

  // background NAME ENTRY|none [transparent] [smooth] [preload] [tile_version N]
  //   [tiles W H BORDERX BORDERY COLUMNS FRAMES COUNT TIME] [frames F...]
  void background() {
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
    for (size_t i = 3; i < toks_.size(); i++) {
      const std::string& what = word(i);
      if (what == "transparent") b.transparent = true;
      else if (what == "smooth") b.smooth = true;
      else if (what == "preload") b.preload = true;
      else if (what == "tile_version" && i + 1 < toks_.size()) b.tile_version = i32(++i);
      else if (what == "tiles" && i + 8 < toks_.size()) {
        b.has_tiles = true;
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
    if (b.has_tiles && b.frames.size() != size_t(int64_t(b.tile_count) * b.frames_per_tile) &&
        b.tile_count >= 0 && b.frames_per_tile >= 0)
      fail("background " + b.name + " lists " + std::to_string(b.frames.size()) + " tile frames, not COUNT x FRAMES");
    game_.backgrounds.push_back(std::move(b));
  }

  // sound NAME FILE [kind K] [volume V] [group G] [preload 0/1]: FILE relative to the
  // description's folder; its bytes become the sound's data unless the kind streams (1..100).
  void sound() {
    const char* usage = "usage: sound NAME FILE [kind K] [volume V] [group G] [preload 0/1]";
    if (toks_.size() < 3 || toks_.size() % 2 == 0) fail(usage);
    SoundDef s;
    s.name = word(1);
    const std::string& file = word(2);
    const size_t slash = file.rfind('/');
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
    if (s.has_entry()) s.bytes = file_bytes(file);
    game_.sounds.push_back(std::move(s));
  }

  // path NAME ... end: `kind 0/1` (0), `closed 0/1` (1), `precision N` (4) and `point X Y
  // [SPEED]` (speed 100) lines.
  void path(std::string name) {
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
        if (toks_.size() != 3 && toks_.size() != 4) fail("usage: point X Y [SPEED]");
        PathPointDef pt{real(1), real(2), toks_.size() == 4 ? real(3) : 100.0f};
        p.points.push_back(pt);
      } else fail("unknown path property '" + k + "'");
    }
    game_.paths.push_back(std::move(p));
  }

  // font NAME ... end: face, size, bold, italic, first, last, charset, antialias, sheet ENTRY,
  // scale SX SY and glyph CODE X Y W H SHIFT OFFSET lines.
  void font(std::string name) {
    Font f;
    f.name = name;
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
        f.glyphs.push_back(FontGlyph{int32_t(integer(1, 0, 65535)), small(2), small(3), small(4), small(5), small(6),
                                     small(7)});
      } else {
        fail("unknown font property '" + k + "'");
      }
    }
    game_.fonts.push_back(std::move(f));
  }

  // timeline NAME ... moment STEP ... end ... end: moments in ascending step order.
  void timeline(std::string name) {
    TimeLine t;
    t.name = name;
    for (;;) {
      if (!next_statement()) fail("missing 'end' of timeline " + name);
      const std::string& k = word(0);
      if (k == "end") { want(1, "end"); break; }
      if (k != "moment") fail("unknown timeline property '" + k + "'");
      want(2, "moment STEP");
      const int32_t step = i32(1);
      if (!t.moments.empty() && step <= t.moments.back().step) fail("moments must be in ascending step order");
      const std::string code_name = "bsl_Timeline_" + name + "_" + std::to_string(step);
      t.moments.push_back(Moment{step, int32_t(body(code_name))});
    }
    game_.timelines.push_back(std::move(t));
  }

  void object(std::string name) {
    const int32_t index = int32_t(game_.objects.size());
    define(objects_, name, index, "object");
    game_.objects.push_back(Object{});
    game_.objects.back().name = name;
    for (;;) {
      if (!next_statement()) fail("missing 'end' of object " + name);
      Object& o = game_.objects[size_t(index)];
      const std::string& k = word(0);
      if (k == "end") { want(1, "end"); break; }
      if (k == "sprite" || k == "mask") {
        want(2, "sprite|mask N|SPRITE");
        int32_t& field = k == "sprite" ? o.sprite : o.mask;
        if (parse_int(word(1))) field = i32(1);
        else sprite_uses_.push_back({index, k == "mask", word(1), line_});
      }
      else if (k == "depth") { want(2, "depth N"); o.depth = i32(1); }
      else if (k == "visible") { want(2, "visible 0|1"); o.visible = flag(1); }
      else if (k == "solid") { want(2, "solid 0|1"); o.solid = flag(1); }
      else if (k == "persistent") { want(2, "persistent 0|1"); o.persistent = flag(1); }
      else if (k == "parent") { want(2, "parent OBJECT"); parent_uses_.push_back({index, word(1), line_}); }
      else if (k == "event") event(index, name);
      else if (k == "physics") { want(2, "physics SHAPE"); o.uses_physics = true; o.shape = i32(1); }
      else if (k == "physics_point") { want(3, "physics_point X Y"); o.shape_points.push_back({real(1), real(2)}); }
      else if (k == "physics_density") { want(2, "physics_density D"); o.density = real(1); }
      else if (k == "physics_restitution") { want(2, "physics_restitution R"); o.restitution = real(1); }
      else if (k == "physics_friction") { want(2, "physics_friction F"); o.friction = real(1); }
      else if (k == "physics_group") { want(2, "physics_group G"); o.group = i32(1); }
      else if (k == "physics_damping") {
        want(3, "physics_damping LINEAR ANGULAR");
        o.linear_damping = real(1);
        o.angular_damping = real(2);
      }
      else if (k == "physics_sensor") { want(2, "physics_sensor 0|1"); o.sensor = flag(1); }
      else if (k == "physics_awake") { want(2, "physics_awake 0|1"); o.awake = flag(1); }
      else if (k == "physics_kinematic") { want(2, "physics_kinematic 0|1"); o.kinematic = flag(1); }
      else fail("unknown object property '" + k + "'");
    }
  }

  // event TYPE [NUMBER]: TYPE is a name or a number; NUMBER may be an object name (collision)
  // or, for step, normal/begin/end.
  void event(int32_t object, std::string object_name) {
    if (toks_.size() < 2 || toks_.size() > 3) fail("usage: event TYPE [NUMBER]");
    uint32_t type = 15;
    for (uint32_t t = 0; t < 15; t++)
      if (word(1) == kEventTypes[t]) type = t;
    if (type == 15) type = uint32_t(integer(1, 0, 14));
    Event e;
    e.type = type;
    std::string sub_text = toks_.size() == 3 ? word(2) : "0";
    std::optional<std::string> collision_with;
    if (type == 3 && sub_text == "normal") e.subtype = 0;
    else if (type == 3 && sub_text == "begin") e.subtype = 1;
    else if (type == 3 && sub_text == "end") e.subtype = 2;
    else if (auto v = parse_int(sub_text)) {
      if (*v < 0 || *v > INT32_MAX) fail("event number out of range");
      e.subtype = int32_t(*v);
    } else if (type == 4) {
      collision_with = sub_text;
    } else {
      fail("bad event number '" + sub_text + "'");
    }
    const int event_line = line_;
    std::string code_name = "bsl_Object_" + object_name + "_" + kEventCodeNames[type] + "_" + sub_text;
    e.code = int32_t(body(code_name));
    game_.objects[size_t(object)].events.push_back(e);
    if (collision_with)
      event_uses_.push_back({object, game_.objects[size_t(object)].events.size() - 1, *collision_with, event_line});
  }

  void room(std::string name) {
    const int32_t index = int32_t(game_.rooms.size());
    define(rooms_, name, index, "room");
    game_.rooms.push_back(Room{});
    game_.rooms.back().name = name;
    for (;;) {
      if (!next_statement()) fail("missing 'end' of room " + name);
      const std::string& k = word(0);
      Room& r = game_.rooms[size_t(index)];
      if (k == "end") { want(1, "end"); break; }
      if (k == "size") { want(3, "size WIDTH HEIGHT"); r.width = i32(1); r.height = i32(2); }
      else if (k == "speed") { want(2, "speed N"); r.speed = i32(1); }
      else if (k == "colour") { want(2, "colour COLOUR"); r.colour = u32(1); }
      else if (k == "show_colour") { want(2, "show_colour 0|1"); r.show_colour = flag(1); }
      else if (k == "persistent") { want(2, "persistent 0|1"); r.persistent = flag(1); }
      else if (k == "caption") { want(2, "caption TEXT"); r.caption = word(1); }
      else if (k == "flags") { want(2, "flags N"); r.flags = u32(1); }
      else if (k == "physics") {
        want(4, "physics GRAVITY_X GRAVITY_Y PIXELS_TO_METRES");
        r.physics = true;
        r.gravity_x = real(1);
        r.gravity_y = real(2);
        r.pixels_to_metres = real(3);
      } else if (k == "view") view(index);
      else if (k == "background") background(index);
      else if (k == "instance") instance(index);
      else if (k == "tile") tile(index);
      else if (k == "layer") layer(index);
      else if (k == "layer_background" || k == "layer_instances" || k == "asset_tile" || k == "asset_sprite" ||
               k == "tilemap" || k == "cells") layer_content(index, k);
      else if (k == "code") {
        want(1, "code");
        int32_t c = int32_t(body("bsl_Room_" + name + "_Create"));
        game_.rooms[size_t(index)].code = c;
      } else fail("unknown room property '" + k + "'");
    }
  }

  // view X Y W H PORT_X PORT_Y PORT_W PORT_H [follow OBJECT]
  void view(int32_t room) {
    if (toks_.size() != 9 && !(toks_.size() == 11 && word(9) == "follow"))
      fail("usage: view X Y W H PORT_X PORT_Y PORT_W PORT_H [follow OBJECT]");
    RoomView v;
    v.x = i32(1); v.y = i32(2); v.w = i32(3); v.h = i32(4);
    v.port_x = i32(5); v.port_y = i32(6); v.port_w = i32(7); v.port_h = i32(8);
    Room& r = game_.rooms[size_t(room)];
    if (r.views.size() == 8) fail("a room has at most eight views");
    r.flags |= 1;  // views enabled
    r.views.push_back(v);
    if (toks_.size() == 11)
      view_uses_.push_back({room, r.views.size() - 1, word(10), line_});
  }

  // Setting i of a statement takes n values after it.
  void need_values(size_t i, size_t n) {
    if (i + n >= toks_.size()) fail("'" + word(i) + "' needs " + std::to_string(n) + " value(s)");
  }

  // background INDEX X Y [hidden] [foreground] [tile H V] [speed H V] [stretch]
  void background(int32_t room) {
    if (toks_.size() < 4) fail("usage: background INDEX X Y [hidden] [foreground] [tile H V] [speed H V] [stretch]");
    RoomBackground b;
    b.index = i32(1);
    b.x = i32(2);
    b.y = i32(3);
    for (size_t i = 4; i < toks_.size();) {
      const std::string& k = word(i);
      auto need = [&](size_t n) { need_values(i, n); };
      if (k == "hidden") { b.visible = false; i += 1; }
      else if (k == "foreground") { b.foreground = true; i += 1; }
      else if (k == "stretch") { b.stretch = true; i += 1; }
      else if (k == "tile") { need(2); b.tile_h = flag(i + 1); b.tile_v = flag(i + 2); i += 3; }
      else if (k == "speed") { need(2); b.hspeed = i32(i + 1); b.vspeed = i32(i + 2); i += 3; }
      else fail("unknown background setting '" + k + "'");
    }
    Room& r = game_.rooms[size_t(room)];
    if (r.backgrounds.size() == 8) fail("a room has at most eight backgrounds");
    r.backgrounds.push_back(b);
  }

  // tile BACKGROUND X Y LEFT TOP W H DEPTH [id N] [scale SX SY] [colour C]
  void tile(int32_t room) {
    if (toks_.size() < 9) fail("usage: tile BACKGROUND X Y LEFT TOP W H DEPTH [id N] [scale SX SY] [colour C]");
    RoomTile t;
    t.background = i32(1);
    t.x = i32(2);
    t.y = i32(3);
    t.left = i32(4);
    t.top = i32(5);
    t.width = i32(6);
    t.height = i32(7);
    t.depth = i32(8);
    for (size_t i = 9; i < toks_.size();) {
      const std::string& k = word(i);
      auto need = [&](size_t n) { need_values(i, n); };
      if (k == "id") { need(1); t.id = i32(i + 1); i += 2; }
      else if (k == "scale") { need(2); t.xscale = real(i + 1); t.yscale = real(i + 2); i += 3; }
      else if (k == "colour") { need(1); t.colour = u32(i + 1); i += 2; }
      else fail("unknown tile setting '" + k + "'");
    }
    game_.rooms[size_t(room)].tiles.push_back(t);
  }

  // layer NAME TYPE DEPTH [id N] [offset X Y] [speed H V] [hidden]; NAME "" is unnamed; TYPE is
  // background, instances, assets, tiles or a number. Switches the record format to 2.
  int32_t next_layer_id_ = 0;
  void layer(int32_t room) {
    if (toks_.size() < 4) fail("usage: layer NAME TYPE DEPTH [id N] [offset X Y] [speed H V] [hidden]");
    RoomLayer l;
    l.name = word(1);
    const std::string& type = word(2);
    if (type == "background") l.type = 1;
    else if (type == "instances") l.type = 2;
    else if (type == "assets") l.type = 3;
    else if (type == "tiles") l.type = 4;
    else l.type = i32(2);
    l.depth = i32(3);
    for (size_t i = 4; i < toks_.size();) {
      const std::string& k = word(i);
      auto need = [&](size_t n) { need_values(i, n); };
      if (k == "id") { need(1); l.id = i32(i + 1); i += 2; }
      else if (k == "offset") { need(2); l.x = real(i + 1); l.y = real(i + 2); i += 3; }
      else if (k == "speed") { need(2); l.hspeed = real(i + 1); l.vspeed = real(i + 2); i += 3; }
      else if (k == "hidden") { l.visible = false; i += 1; }
      else fail("unknown layer setting '" + k + "'");
    }
    if (l.id < 0) l.id = ++next_layer_id_;
    else if (l.id > next_layer_id_) next_layer_id_ = l.id;
    Room& r = game_.rooms[size_t(room)];
    if (int32_t(r.flags) < 0x20000) r.flags |= 0x20000;
    r.layers.push_back(l);
  }

  // The content of the room's last layer:
  //   layer_background SPRITE [hidden] [foreground] [tile H V] [stretch] [colour C] [index I] [speed S] [speed_type T]
  //   layer_instances ID...
  //   asset_tile SPRITE X Y LEFT TOP W H [scale SX SY] [colour C]
  //   asset_sprite NAME SPRITE X Y [scale SX SY] [colour C] [speed S] [speed_type T] [index I] [angle A]
  //   tilemap TILESET W H
  //   cells ROW WORD...   (words of one row from column 0)
  void layer_content(int32_t room, const std::string& k) {
    Room& r = game_.rooms[size_t(room)];
    if (r.layers.empty()) fail("'" + k + "' needs a layer before it");
    RoomLayer& l = r.layers.back();
    auto settings = [&](size_t from, auto apply) {
      for (size_t i = from; i < toks_.size();) {
        auto need = [&](size_t n) { need_values(i, n); };
        i = apply(word(i), i, need);
      }
    };
    if (k == "layer_background") {
      if (l.type != 1) fail("layer_background needs a background layer");
      if (toks_.size() < 2) fail("usage: layer_background SPRITE [settings]");
      l.bg_sprite = i32(1);
      settings(2, [&](const std::string& s, size_t i, auto need) -> size_t {
        if (s == "hidden") { l.bg_visible = false; return i + 1; }
        if (s == "foreground") { l.bg_foreground = true; return i + 1; }
        if (s == "stretch") { l.bg_stretch = true; return i + 1; }
        if (s == "tile") { need(2); l.bg_htiled = flag(i + 1); l.bg_vtiled = flag(i + 2); return i + 3; }
        if (s == "colour") { need(1); l.bg_colour = u32(i + 1); return i + 2; }
        if (s == "index") { need(1); l.bg_index = real(i + 1); return i + 2; }
        if (s == "speed") { need(1); l.bg_speed = real(i + 1); return i + 2; }
        if (s == "speed_type") { need(1); l.bg_speed_type = i32(i + 1); return i + 2; }
        fail("unknown layer_background setting '" + s + "'");
      });
    } else if (k == "layer_instances") {
      if (l.type != 2) fail("layer_instances needs an instance layer");
      for (size_t i = 1; i < toks_.size(); i++) l.instances.push_back(i32(i));
    } else if (k == "asset_tile") {
      if (l.type != 3) fail("asset_tile needs an asset layer");
      if (toks_.size() < 8) fail("usage: asset_tile SPRITE X Y LEFT TOP W H [scale SX SY] [colour C]");
      RoomTile t;
      t.background = i32(1);
      t.x = i32(2);
      t.y = i32(3);
      t.left = i32(4);
      t.top = i32(5);
      t.width = i32(6);
      t.height = i32(7);
      settings(8, [&](const std::string& s, size_t i, auto need) -> size_t {
        if (s == "scale") { need(2); t.xscale = real(i + 1); t.yscale = real(i + 2); return i + 3; }
        if (s == "colour") { need(1); t.colour = u32(i + 1); return i + 2; }
        fail("unknown asset_tile setting '" + s + "'");
      });
      l.tiles.push_back(t);
      l.no_tile_list = false;
    } else if (k == "asset_sprite") {
      if (l.type != 3) fail("asset_sprite needs an asset layer");
      if (toks_.size() < 5) fail("usage: asset_sprite NAME SPRITE X Y [settings]");
      LayerSprite sp;
      sp.name = word(1);
      sp.sprite = i32(2);
      sp.x = i32(3);
      sp.y = i32(4);
      settings(5, [&](const std::string& s, size_t i, auto need) -> size_t {
        if (s == "scale") { need(2); sp.xscale = real(i + 1); sp.yscale = real(i + 2); return i + 3; }
        if (s == "colour") { need(1); sp.colour = u32(i + 1); return i + 2; }
        if (s == "speed") { need(1); sp.speed = real(i + 1); return i + 2; }
        if (s == "speed_type") { need(1); sp.speed_type = i32(i + 1); return i + 2; }
        if (s == "index") { need(1); sp.index = real(i + 1); return i + 2; }
        if (s == "angle") { need(1); sp.angle = real(i + 1); return i + 2; }
        fail("unknown asset_sprite setting '" + s + "'");
      });
      l.sprites.push_back(sp);
      l.no_sprite_list = false;
    } else if (k == "tilemap") {
      if (l.type != 4) fail("tilemap needs a tile layer");
      want(4, "tilemap TILESET W H");
      l.tileset = i32(1);
      l.width = i32(2);
      l.height = i32(3);
      if (l.width < 0 || l.height < 0 || int64_t(l.width) * l.height > (1 << 24)) fail("tilemap size out of range");
      l.cells.assign(size_t(l.width) * size_t(l.height), 0);
    } else {  // cells
      if (l.type != 4) fail("cells needs a tile layer");
      if (toks_.size() < 2) fail("usage: cells ROW WORD...");
      const int32_t row = i32(1);
      if (row < 0 || row >= l.height) fail("cells row out of range");
      if (toks_.size() - 2 > size_t(l.width)) fail("more cells than the tilemap is wide");
      for (size_t i = 2; i < toks_.size(); i++) l.cells[size_t(row) * size_t(l.width) + (i - 2)] = u32(i);
    }
  }

  // instance OBJECT X Y [id N] [scale SX SY] [colour C] [angle A] [code NAME] [precreate NAME]
  void instance(int32_t room) {
    if (toks_.size() < 4) fail("usage: instance OBJECT X Y [id N] [scale SX SY] [colour C] [angle A] [code NAME] [precreate NAME]");
    RoomInstance in;
    in.x = i32(2);
    in.y = i32(3);
    std::string code, precreate;
    for (size_t i = 4; i < toks_.size();) {
      const std::string& k = word(i);
      auto need = [&](size_t n) { need_values(i, n); };
      if (k == "id") { need(1); in.id = i32(i + 1); i += 2; }
      else if (k == "scale") { need(2); in.xscale = real(i + 1); in.yscale = real(i + 2); i += 3; }
      else if (k == "colour") { need(1); in.colour = u32(i + 1); i += 2; }
      else if (k == "angle") { need(1); in.angle = real(i + 1); i += 2; }
      else if (k == "code") { need(1); code = word(i + 1); i += 2; }
      else if (k == "precreate") { need(1); precreate = word(i + 1); i += 2; }
      else fail("unknown instance setting '" + k + "'");
    }
    Room& r = game_.rooms[size_t(room)];
    r.instances.push_back(in);
    instance_uses_.push_back({room, r.instances.size() - 1, word(1), code, precreate, line_});
  }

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

  int32_t lookup(const std::map<std::string, int32_t>& names, const std::string& name, int line, const char* what) {
    auto it = names.find(name);
    if (it == names.end()) {
      line_ = line;
      fail(std::string("unknown ") + what + " '" + name + "'");
    }
    return it->second;
  }

  void finish() {
    for (const ParentUse& u : parent_uses_)
      game_.objects[size_t(u.object)].parent = lookup(objects_, u.name, u.line, "object");
    for (const SpriteUse& u : sprite_uses_) {
      Object& o = game_.objects[size_t(u.object)];
      (u.mask ? o.mask : o.sprite) = lookup(sprites_, u.name, u.line, "sprite");
    }
    for (const EventUse& u : event_uses_)
      game_.objects[size_t(u.object)].events[u.event].subtype = lookup(objects_, u.name, u.line, "object");
    for (const ViewUse& u : view_uses_)
      game_.rooms[size_t(u.room)].views[u.view].follow = lookup(objects_, u.name, u.line, "object");
    for (const InstanceUse& u : instance_uses_) {
      RoomInstance& in = game_.rooms[size_t(u.room)].instances[u.instance];
      in.object = lookup(objects_, u.object, u.line, "object");
      if (!u.code.empty()) in.code = lookup(named_codes_, u.code, u.line, "code");
      if (!u.precreate.empty()) in.precreate = lookup(named_codes_, u.precreate, u.line, "code");
    }
    for (auto& [name, line] : order_) game_.room_order.push_back(lookup(rooms_, name, line, "room"));
    pack_pages(game_);

    // Object, room and script names stand for their indices inside code.
    for (const auto* names : {&objects_, &rooms_, &scripts_, &sprites_})
      for (const auto& [name, index] : *names)
        for (const auto* other : {&objects_, &rooms_, &scripts_, &sprites_})
          if (other != names && other->count(name))
            throw Error(file_ + ": the name '" + name + "' is used for two kinds of resource");
    AsmOptions opt;
    opt.where = file_;
    opt.constant = [this](std::string_view n) -> std::optional<int64_t> {
      for (const auto* names : {&objects_, &rooms_, &scripts_, &sprites_}) {
        auto it = names->find(std::string(n));
        if (it != names->end()) return it->second;
      }
      return std::nullopt;
    };
    for (const Body& b : bodies_) {
      opt.first_line = b.first_line;
      game_.codes[b.code].code = assemble(b.text, opt);
    }
  }
};

}  // namespace

Game parse_description(std::string_view text, const std::string& file) { return Parser(text, file).run(); }

Game load_description(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return parse_description(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

std::vector<uint8_t> make_game(std::string_view description, const std::string& file) {
  return build_game(parse_description(description, file));
}

}  // namespace gb
