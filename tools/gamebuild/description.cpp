/*
 * Turns the text of a game description into a filled Game and, through build_game, into the bytes
 * of a data file. One cursor, at_, walks the lines: next_statement splits a line into toks_,
 * top_level picks a branch by its first word, and statements that own a block read on through the
 * same cursor. Names that may be used before their definition are kept with their line, and
 * assembly bodies are kept as text. After the last statement, finish turns those names into
 * indices and then assembles the bodies.
 */
#include "gamebuild/description.h"

#include "gamebuild/assembler.h"
#include "gamebuild/builder.h"
#include "gamebuild/description_parser.h"
#include "gamebuild/error.h"
#include "gamebuild/lexer.h"
#include "gamebuild/page_writer.h"

namespace gb {

// Success promises at least one token, so callers read word(0) unchecked; the other words need a
// count check first, because word does no bounds check.
bool Parser::next_statement() {
  while (at_ < lines_.size()) {
    // at_ moves on before the line is tokenized, so line_ is the 1-based number of the line in
    // hand: for lines_[0] both become 1.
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

// Copies raw lines, blank ones and comments included, so line n of the text stays line first_line
// + n - 1 of the description. toks_ is left alone, so the caller can still read the words of its
// statement.
size_t Parser::body(const std::string& code_name) {
  Body b{"", line_ + 1, game_.codes.size()};
  for (;;) {
    if (at_ >= lines_.size()) fail("missing 'end' of the code that starts at line " + std::to_string(b.first_line - 1));
    const std::string& l = lines_[at_];
    line_ = int(++at_);
    size_t first = l.find_first_not_of(" \t\r");
    // The word must stand alone, followed by nothing, blanks or a ';' comment: "end ; done" closes
    // the body, while "endif" is part of it.
    if (first != std::string::npos && l.compare(first, 3, "end") == 0 &&
        (first + 3 == l.size() || l.find_first_not_of(" \t\r", first + 3) == std::string::npos ||
         l[l.find_first_not_of(" \t\r", first + 3)] == ';'))
      break;
    b.text += l;
    b.text += '\n';
  }
  // The entry is pushed without code to fix its index now; finish fills it in.
  game_.codes.push_back(CodeEntry{code_name, {}});
  bodies_.push_back(std::move(b));
  return game_.codes.size() - 1;
}

void Parser::top_level() {
  // k refers to a token in toks_, which the block statements overwrite, so a branch must not read
  // k after calling one. Block names are passed by value for the same reason.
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
    // Defined before the body is read, so that a duplicate is reported at the header line; body
    // moves line_ on to the closing "end".
    define(scripts_, name, int32_t(game_.scripts.size()), "script");
    size_t code = body("bsl_Script_" + name);
    game_.scripts.push_back(Script{name, int32_t(code)});
  } else if (k == "code") {
    want(2, "code NAME");
    std::string name = word(1);
    // This is the index body is about to give its entry, which is why its result is not needed
    // here.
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
    // The placeholder takes up an index, so the sounds after it keep their numbers.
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
    // Rooms may be defined further down, so each name waits with its line for finish; several
    // order lines add up to one list.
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
      // Counts the codes of all font_codes lines so far, not just those of this line.
      if (game_.font_codes.size() >= 256) fail("font_codes: at most 256 codes");
      game_.font_codes.push_back(uint16_t(integer(i, 0, 65535)));
    }
  } else if (k == "embedded") {
    want(3, "embedded NAME ENTRY");
    EmbeddedImage e{word(1), -1};
    if (word(2) != "none") {
      // Looked up at once, so the texture_entry statement must come earlier in the text.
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
      // Each word becomes four bytes, lowest first: 258 gives 02 01 00 00, and -1, which u32
      // accepts, gives FF FF FF FF.
      for (int b = 0; b < 4; b++) c.payload.push_back(uint8_t(v >> (8 * b)));
    }
    game_.raw_chunks.push_back(std::move(c));
  } else {
    fail("unknown statement '" + k + "'");
  }
}

int32_t Parser::lookup(const std::map<std::string, int32_t>& names, const std::string& name, int line, const char* what) {
  auto it = names.find(name);
  if (it == names.end()) {
    // The cursor is at the end of the text by now, so the line of the use is put back for the
    // message.
    line_ = line;
    fail(std::string("unknown ") + what + " '" + name + "'");
  }
  return it->second;
}

void Parser::finish() {
  // Uses refer to their records by index, not by pointer, because the vectors may have moved while
  // they grew.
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
    // An instance without these names keeps the default values of its fields.
    if (!u.code.empty()) in.code = lookup(named_codes_, u.code, u.line, "code");
    if (!u.precreate.empty()) in.precreate = lookup(named_codes_, u.precreate, u.line, "code");
  }
  for (auto& [name, line] : order_) game_.room_order.push_back(lookup(rooms_, name, line, "room"));
  // Waits until all statements are read, since any sprite block may still call place_image.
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
    // The check above keeps a name from being in two of these maps, so the search order cannot
    // change the result.
    for (const auto* names : {&objects_, &rooms_, &scripts_, &sprites_}) {
      auto it = names->find(std::string(n));
      if (it != names->end()) return it->second;
    }
    return std::nullopt;
  };
  for (const Body& b : bodies_) {
    // Differs per body, so that assemble can count lines from the body's place in the description.
    opt.first_line = b.first_line;
    game_.codes[b.code].code = assemble(b.text, opt);
  }
}

// A Parser serves one text only, as run moves the finished game out of it.
Game parse_description(std::string_view text, const std::string& file) { return Parser(text, file).run(); }

// The path also becomes the file name of the parse, which sets both the prefix of error messages
// and the folder for relative asset names.
Game load_description(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return parse_description(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

std::vector<uint8_t> make_game(std::string_view description, const std::string& file) {
  return build_game(parse_description(description, file));
}

}  // namespace gb

