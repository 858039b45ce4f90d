/*
 * Turns the bytes of a game data file into a readable listing. dump_game() opens the file and runs
 * a table of section functions in order, all appending to one string. A section function gets its
 * data through the matching read_ functions and formats it with fmt() and quote(). Sections share
 * nothing but the file and the output, so an Error in one is noted in the text and the next still
 * runs. Empty slots are listed as such, which keeps the printed numbers equal to the positions in
 * the file's lists.
 */
#include "gamebuild/dump.h"

#include <cstdarg>
#include <cstdio>

#include "gamebuild/disassembler.h"
#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"
#include "gamebuild/lexer.h"

namespace gb {

namespace {

// The attribute lets the compiler check the arguments against the format string, which is why the
// function is declared once before its definition.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  // vsnprintf cuts the result at 511 characters. Text of open length, such as the entries of the
  // string table, is therefore joined with + outside this function.
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// The position is the event type number. The order and spelling match the table used for reading
// descriptions, so a name printed here can be written in an event statement.
const char* const kEventTypes[15] = {"create", "destroy",    "alarm",   "step",    "collision",
                                     "keyboard", "mouse",    "other",   "draw",    "keypress",
                                     "keyrelease", "trigger", "cleanup", "gesture", "precreate"};

void dump_chunks(const GameFile& f, std::string& out) {
  out += fmt("chunks (%zu):\n", f.chunks().size());
  for (const ChunkInfo& c : f.chunks())
    out += fmt("  %-6s at %-8u length %u\n", tag_text(c.tag).c_str(), c.header, c.size);
}

void dump_header(const GameFile& f, std::string& out) {
  FileHeader h = read_header(f);
  out += "header:\n";
  out += fmt("  bytecode %u  major %u  debug disabled %u  game id %u\n", h.bytecode, h.major, h.debug_disabled, h.game_id);
  out += "  name " + quote(h.name) + "  config " + quote(h.config) + "  project " + quote(h.project) +
         "  display " + quote(h.display) + "\n";
  out += fmt("  window %ux%u  flags 0x%X  last instance %u  last tile %u\n", h.width, h.height, h.flags,
             h.last_instance, h.last_tile);
  // The high half is printed directly before the low half, so the two read as one 64-bit number: 1
  // and 2 give 0x0000000100000002.
  out += fmt("  features 0x%08X%08X  steam app %u  debugger port %u  game speed %g\n", h.features_hi, h.features_lo,
             h.steam_app_id, h.debugger_port, double(h.game_speed));
  out += "  room order:";
  for (int32_t r : h.room_order) out += fmt(" %d", r);
  out += "\n";
}

void dump_options(const GameFile& f, std::string& out) {
  // A file without this chunk gets no options line at all, rather than an error from the reader.
  if (!f.find("OPTN")) return;
  FileOptions o = read_options(f);
  out += fmt("options: %s layout, version %u, flags 0x%X, window colour 0x%06X\n", o.new_layout ? "new" : "old",
             o.version, o.flags, o.window_colour);
  for (const auto& [name, value] : o.constants) out += "  constant " + name + " = " + quote(value) + "\n";
}

void dump_strings(const GameFile& f, std::string& out) {
  std::vector<std::string> s = read_strings(f);
  out += fmt("strings (%zu):\n", s.size());
  // The number in front is the index by which string operands refer to the text; dump_code() looks
  // its strings up in the same list.
  for (size_t i = 0; i < s.size(); i++) out += fmt("  %zu ", i) + quote(s[i]) + "\n";
}

void dump_scripts(const GameFile& f, std::string& out) {
  std::vector<FileScript> s = read_scripts(f);
  out += fmt("scripts (%zu):\n", s.size());
  // An absent script still takes a line, so the next one keeps its true index: with slot 1 empty,
  // the third is still printed as 2.
  for (size_t i = 0; i < s.size(); i++)
    out += s[i].present ? fmt("  %zu %s  code %d\n", i, s[i].name.c_str(), s[i].code) : fmt("  %zu (none)\n", i);
  std::vector<int32_t> g = read_global_init(f);
  // The heading appears only when there is at least one code number to follow it.
  if (!g.empty()) {
    out += "global initialisation code:";
    for (int32_t c : g) out += fmt(" %d", c);
    out += "\n";
  }
}

void dump_objects(const GameFile& f, std::string& out) {
  std::vector<FileObject> objects = read_objects(f);
  out += fmt("objects (%zu):\n", objects.size());
  for (size_t i = 0; i < objects.size(); i++) {
    const FileObject& o = objects[i];
    // Leaving the pass here keeps the unset fields of an empty slot out of the listing, while i
    // still counts it.
    if (!o.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    out += fmt("  %zu %s  sprite %d  mask %d  depth %d  parent %d  visible %d  solid %d  persistent %d  physics %d\n", i,
               o.name.c_str(), o.sprite, o.mask, o.depth, o.parent, o.visible, o.solid, o.persistent, o.uses_physics);
    // The physics values are shown only for objects that have physics turned on; for the others
    // the "physics 0" above is all that appears.
    if (o.uses_physics) {
      out += fmt("    physics shape %d  density %g  restitution %g  friction %g  group %d  damping %g %g  sensor %d  awake %d"
                 "  kinematic %d  points",
                 o.shape, o.density, o.restitution, o.friction, o.group, o.linear_damping, o.angular_damping, o.sensor,
                 o.awake, o.kinematic);
      // The points follow on the same line, and each is formatted by its own call, so a long
      // outline is not cut by the buffer in fmt().
      for (const auto& [x, y] : o.shape_points) out += fmt(" %g,%g", x, y);
      out += "\n";
    }
    for (const FileEvent& e : o.events)
      out += fmt("    event %s %d  code %d\n", e.type < 15 ? kEventTypes[e.type] : "?", e.subtype, e.code);
  }
}

// Listed only when the file has an SHDR chunk: names, types, which texts are there, attribute
// names and the blob table.
void dump_shaders(const GameFile& f, std::string& out) {
  if (!f.find("SHDR")) return;
  std::vector<FileShader> shaders = read_shaders(f);
  out += fmt("shaders (%zu):\n", shaders.size());
  for (size_t i = 0; i < shaders.size(); i++) {
    const FileShader& s = shaders[i];
    if (!s.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    std::string texts;
    // Texts are numbered from 1 to 8. has_text decides whether one is listed, so a text that is
    // there but has no characters still appears as "(0 bytes)".
    for (int t = 0; t < 8; t++)
      if (s.has_text[t]) texts += fmt(" %d (%zu bytes)", t + 1, s.texts[t].size());
    out += fmt("  %zu %s  type %d  texts%s\n", i, s.name.c_str(), s.type, texts.empty() ? " none" : texts.c_str());
    if (!s.attributes.empty()) {
      std::string names;
      for (const std::string& a : s.attributes) names += " " + a;
      out += fmt("    attributes%s\n", names.c_str());
    }
    // A negative number means that there is no extension data, and the blob table is then skipped
    // as well.
    if (s.extension >= 0) {
      out += fmt("    extension %d\n", s.extension);
      // An offset of 0 marks an unused blob. The others are numbered from 1, so blob_offsets[2] is
      // printed as blob 3.
      for (int b = 0; b < 6; b++)
        if (s.blob_offsets[b]) out += fmt("    blob %d at %u, %u bytes\n", b + 1, s.blob_offsets[b], s.blob_sizes[b]);
    }
  }
}

// Listed only when the file has an EXTN chunk.
void dump_extensions(const GameFile& f, std::string& out) {
  if (!f.find("EXTN")) return;
  std::vector<FileExtensionPackage> packages = read_extensions(f);
  out += fmt("extensions (%zu):\n", packages.size());
  // Used for arguments and results alike: 1 is a string, and any other number is shown as "real".
  auto type = [](int32_t t) { return t == 1 ? "string" : "real"; };
  for (size_t i = 0; i < packages.size(); i++) {
    const FileExtensionPackage& p = packages[i];
    if (!p.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    out += fmt("  %zu %s\n", i, p.name.c_str());
    for (const FileExtensionFile& file : p.files) {
      // Files inside a package can be empty slots too; these are skipped one by one, so the rest
      // of the package is still listed.
      if (!file.present) {
        out += "    file (none)\n";
        continue;
      }
      out += fmt("    file %s  init %s  final %s  kind %d\n", file.library.c_str(), file.init.c_str(),
                 file.final.c_str(), file.kind);
      for (const FileExtensionFunction& fn : file.functions) {
        // Collected first so that a function without arguments can be shown with "none" instead of
        // an empty end of line.
        std::string args;
        for (int32_t a : fn.args) args += std::string(" ") + type(a);
        out += fmt("      function %s = %s  id %d  convention %d  returns %s  args%s\n", fn.name.c_str(),
                   fn.external.c_str(), fn.id, fn.convention, type(fn.result), args.empty() ? " none" : args.c_str());
      }
    }
  }
}

// Listed only when the file has a PATH chunk.
void dump_paths(const GameFile& f, std::string& out) {
  if (!f.find("PATH")) return;
  std::vector<FilePath> paths = read_paths(f);
  out += fmt("paths (%zu):\n", paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    const FilePath& p = paths[i];
    if (!p.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    // The number of points comes from the stored count; the lines below it come from the list that
    // was read.
    out += fmt("  %zu %s  kind %d  closed %u  precision %d  points %d\n", i, p.name.c_str(), p.kind, p.closed,
               p.precision, p.count);
    // Each point holds three values in the order x, y, speed.
    for (const auto& pt : p.points) out += fmt("    point %g %g  speed %g\n", pt[0], pt[1], pt[2]);
  }
}

// Listed only when the file has a SOND chunk.
void dump_sounds(const GameFile& f, std::string& out) {
  if (!f.find("SOND")) return;
  const FileSounds s = read_sounds(f);
  out += fmt("sounds (%zu):\n", s.sounds.size());
  for (size_t i = 0; i < s.sounds.size(); i++) {
    const FileSound& d = s.sounds[i];
    if (!d.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    // word7 is printed under a double label, since nothing here tells which of the two uses
    // applies to the file.
    out += fmt("  %zu %s  file \"%s\"  kind %d  volume %g  group/preload %u  data %d\n", i, d.name.c_str(),
               d.file.c_str(), d.kind, d.volume, d.word7, d.index);
  }
  // Groups and data entries are separate lists with their own numbering from 0, so these positions
  // are not sound numbers.
  for (size_t i = 0; i < s.groups.size(); i++) out += fmt("  audio group %zu %s\n", i, s.groups[i].c_str());
  // The cast makes the argument fit %lld whatever integer type the list holds.
  for (size_t i = 0; i < s.entries.size(); i++) out += fmt("  data %zu: %lld bytes\n", i, (long long)s.entries[i]);
}

// Listed only when the file has a TMLN chunk.
void dump_timelines(const GameFile& f, std::string& out) {
  if (!f.find("TMLN")) return;
  std::vector<FileTimeLine> lines = read_timelines(f);
  out += fmt("timelines (%zu):\n", lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    const FileTimeLine& t = lines[i];
    if (!t.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    out += fmt("  %zu %s  moments %zu\n", i, t.name.c_str(), t.moments.size());
    // One line for each moment, in the order in which the reader returned them; nothing is sorted
    // here.
    for (const FileMoment& m : t.moments) out += fmt("    moment %d  code %d\n", m.step, m.code);
  }
}

// Listed only when the file has a SPRT chunk.
void dump_sprites(const GameFile& f, std::string& out) {
  if (!f.find("SPRT")) return;
  std::vector<FileSprite> sprites = read_sprites(f);
  out += fmt("sprites (%zu):\n", sprites.size());
  for (size_t i = 0; i < sprites.size(); i++) {
    const FileSprite& s = sprites[i];
    if (!s.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    out += fmt("  %zu %s  %dx%d  origin %d %d  box %d %d %d %d  mode %d  collision %d  transparent %d  smooth %d  "
               "preload %d  kind %d  speed %g type %d  masks %u\n",
               i, s.name.c_str(), s.width, s.height, s.origin_x, s.origin_y, s.left, s.top, s.right, s.bottom,
               s.bbox_mode, s.collision, s.transparent, s.smooth, s.preload, s.kind, double(s.speed), s.speed_type,
               s.masks);
    // Joined as a string and not through fmt(), so a sprite with many frames is not cut at the
    // buffer size. The line is left out when there are none.
    std::string frames;
    for (int32_t e : s.frames) frames += " " + std::to_string(e);
    if (!s.frames.empty()) out += "    frames" + frames + "\n";
  }
}

// Prints the common settings, then the content that belongs to the layer's type. Types 1 to 4 are
// background, instances, assets and tiles, the same numbers that the description parser stores.
void dump_layer(const FileLayer& l, std::string& out) {
  out += fmt("    layer %d %s type %d depth %d  offset %g,%g  speed %g,%g  visible %d\n", l.id,
             l.name.empty() ? "(unnamed)" : quote(l.name).c_str(), l.type, l.depth, double(l.x), double(l.y),
             double(l.hspeed), double(l.vspeed), l.visible);
  switch (l.type) {
  case 1:
    out += fmt("      background sprite %d  visible %d  foreground %d  tiled %d,%d  stretch %d  colour 0x%08X  index %g  "
               "speed %g  speed type %d\n",
               l.bg_sprite, l.bg_visible, l.bg_foreground, l.bg_htiled, l.bg_vtiled, l.bg_stretch, l.bg_colour,
               double(l.bg_index), double(l.bg_speed), l.bg_speed_type);
    break;
  case 2:
    out += "      instances";
    for (int32_t id : l.instances) out += fmt(" %d", id);
    out += "\n";
    break;
  case 3:
    for (size_t i = 0; i < l.tiles.size(); i++) {
      const std::vector<int32_t>& t = l.tiles[i];
      // A tile is a flat list of numbers with the position before the sprite: t[0] and t[1] are x
      // and y, t[2] is the sprite, and t[3] to t[6] are the part's left, top, width and height.
      // Its colour is kept in tile_colours at the same position, so both lists must have equal
      // length.
      out += fmt("      tile sprite %d at %d,%d  part %d,%d %dx%d  colour 0x%08X\n", t[2], t[0], t[1], t[3], t[4], t[5],
                 t[6], l.tile_colours[i]);
    }
    for (const FileLayer::Sprite& s : l.sprites)
      out += fmt("      sprite %s %d at %d,%d  scale %g,%g  colour 0x%08X  speed %g  speed type %d  index %g  angle %g\n",
                 s.name.empty() ? "(unnamed)" : quote(s.name).c_str(), s.sprite, s.x, s.y, double(s.xscale),
                 double(s.yscale), s.colour, double(s.speed), s.speed_type, double(s.index), double(s.angle));
    break;
  case 4:
    out += fmt("      tilemap tileset %d  %dx%d\n", l.tileset, l.width, l.height);
    for (int32_t row = 0; row < l.height; row++) {
      out += fmt("        row %d:", row);
      // Cells are stored row by row: with width 10, column 2 of row 1 is cells[12]. The list must
      // hold width times height values.
      for (int32_t c = 0; c < l.width; c++) out += fmt(" 0x%X", l.cells[size_t(row) * size_t(l.width) + size_t(c)]);
      out += "\n";
    }
    break;
  // A layer of another type has no content that can be shown, so only its common line appears.
  default:
    break;
  }
}

// Listed only when the file has a FONT chunk; codes that differ from their position are shown.
void dump_fonts(const GameFile& f, std::string& out) {
  if (!f.find("FONT")) return;
  FileFonts fonts = read_fonts(f);
  out += fmt("fonts (%zu):\n", fonts.fonts.size());
  for (size_t i = 0; i < fonts.fonts.size(); i++) {
    const FileFont& t = fonts.fonts[i];
    if (!t.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    out += fmt("  %zu %s  face \"%s\"  size %d  bold %d  italic %d  first %u  last %d  charset %u  antialias %u"
               "  sheet %d  scale %g %g  glyphs %zu (%u empty)\n",
               i, t.name.c_str(), t.face.c_str(), t.size, t.bold, t.italic, t.first, t.last, t.charset, t.antialias,
               t.sheet, double(t.scale_x), double(t.scale_y), t.glyphs.size(), t.empty_glyphs);
    for (const FileFontGlyph& g : t.glyphs)
      out += fmt("    glyph %u  %d %d %d %d  shift %d  offset %d  kerning %d\n", g.code, g.x, g.y, g.width, g.height,
                 g.shift, g.offset, g.kerning);
  }
  // Only entries that differ from their position are listed: "65:97" means that position 65 holds
  // 97. If none differs, or the table is empty, the line says "identity".
  std::string codes;
  for (size_t c = 0; c < fonts.codes.size(); c++)
    if (fonts.codes[c] != c) codes += fmt(" %zu:%u", c, fonts.codes[c]);
  out += "  codes" + (codes.empty() ? std::string(" identity") : codes) + "\n";
}

void dump_rooms(const GameFile& f, std::string& out) {
  std::vector<FileRoom> rooms = read_rooms(f);
  out += fmt("rooms (%zu):\n", rooms.size());
  for (size_t i = 0; i < rooms.size(); i++) {
    const FileRoom& r = rooms[i];
    if (!r.present) {
      out += fmt("  %zu (none)\n", i);
      continue;
    }
    out += fmt("  %zu %s  %dx%d  speed %d  colour 0x%06X  show colour %d  persistent %d  flags 0x%X  code %d  physics %d\n",
               i, r.name.c_str(), r.width, r.height, r.speed, r.colour, r.show_colour, r.persistent, r.flags, r.code,
               r.physics);
    // The caption is added outside fmt(), so its length is not limited by the buffer; an empty one
    // gets no line.
    if (!r.caption.empty()) out += "    caption " + quote(r.caption) + "\n";
    // For these two only the counts are shown, while views, instances and layers are listed one by
    // one below.
    out += fmt("    backgrounds %u  tiles %u\n", r.backgrounds, r.tiles);
    for (const FileView& v : r.views)
      out += fmt("    view visible %d  %d,%d %dx%d  port %d,%d %dx%d  follow %d\n", v.visible, v.x, v.y, v.w, v.h,
                 v.port_x, v.port_y, v.port_w, v.port_h, v.follow);
    for (const FileInstance& in : r.instances)
      out += fmt("    instance %d of object %d at %d,%d  scale %g,%g  angle %g  colour 0x%08X  code %d  precreate %d\n",
                 in.id, in.object, in.x, in.y, double(in.xscale), double(in.yscale), double(in.angle), in.colour,
                 in.code, in.precreate);
    for (const FileLayer& l : r.layers) dump_layer(l, out);
  }
}

void dump_textures(const GameFile& f, std::string& out) {
  const FileTextures t = read_textures(f);
  // All three parts have to be missing before the section is dropped; a file with an embedded
  // image version but no pages still gets its headings.
  if (t.pages.empty() && t.entries.empty() && t.embedded_version == 0) return;
  out += fmt("texture pages: %zu\n", t.pages.size());
  for (size_t i = 0; i < t.pages.size(); i++) {
    const FilePage& p = t.pages[i];
    out += fmt("  %zu: %ux%u flags %u mip %u at %u\n", i, p.width, p.height, p.flags, p.mip, p.data);
  }
  out += fmt("texture page entries: %zu\n", t.entries.size());
  for (size_t i = 0; i < t.entries.size(); i++) {
    const FilePageEntry& e = t.entries[i];
    out += fmt("  %zu: page %u (%d,%d %dx%d) offset %d,%d crop %dx%d frame %dx%d\n", i, e.page, e.x, e.y, e.width,
               e.height, e.x_offset, e.y_offset, e.crop_width, e.crop_height, e.frame_width, e.frame_height);
  }
  // Version 0 means that there is no embedded image table, so no heading is printed. With any
  // other version an empty table is shown with a count of 0.
  if (t.embedded_version != 0) {
    out += fmt("embedded images (version %u): %zu\n", t.embedded_version, t.embedded.size());
    for (const FileEmbedded& e : t.embedded) out += fmt("  %s -> entry %d\n", e.name.c_str(), e.entry);
  }
}

void dump_backgrounds(const GameFile& f, std::string& out) {
  const std::vector<FileBackground> list = read_backgrounds(f);
  // An empty list leaves no trace in the output, not even a heading.
  if (list.empty()) return;
  out += fmt("backgrounds: %zu\n", list.size());
  for (size_t i = 0; i < list.size(); i++) {
    const FileBackground& b = list[i];
    if (!b.present) {
      out += fmt("  %zu: empty\n", i);
      continue;
    }
    out += fmt("  %zu: %s entry %d transparent %d smooth %d preload %d", i, b.name.c_str(), b.entry, b.transparent,
               b.smooth, b.preload);
    // A negative version means that no tile data was read for this background. Versions 0 and 1
    // are printed as a number only; from 2 on the tile layout follows on its own line.
    if (b.tile_version >= 0) out += fmt(" tile version %d", b.tile_version);
    out += "\n";
    if (b.tile_version >= 2) {
      out += fmt("    tiles %dx%d border %d,%d columns %d frames %d count %d time %lld:", b.tile_width,
                 b.tile_height, b.border_x, b.border_y, b.columns, b.frames_per_tile, b.tile_count,
                 static_cast<long long>(b.frame_time));
      // The frame numbers continue the line that ends in "time N:", and the line break is added
      // only after the last of them.
      for (int32_t frame : b.frames) out += fmt(" %d", frame);
      out += "\n";
    }
  }
}

void dump_links(const GameFile& f, std::string& out) {
  FileVari v = read_vari(f);
  out += fmt("variables: %u global, %u instance, %u local; %zu entries\n", v.globals, v.instances, v.locals, v.vars.size());
  // The name is padded to 24 characters to line up the columns; a longer name is not shortened, it
  // just pushes the rest to the right.
  for (const FileVar& e : v.vars)
    out += fmt("  %-24s kind %3d  id %3d  references %u  first at %u\n", e.name.c_str(), e.kind, e.id, e.count, e.first);
  FileFuncChunk fc = read_func(f);
  out += fmt("functions (%zu):\n", fc.funcs.size());
  for (const FileFunc& e : fc.funcs)
    out += fmt("  %-24s references %u  first at %u\n", e.name.c_str(), e.count, e.first);
}

void dump_code(const GameFile& f, std::string& out) {
  // All four reads come before the first output, so if one of them fails the section shows only
  // the error message from dump_game().
  std::vector<FileCodeEntry> entries = read_code(f);
  std::vector<std::string> strings = read_strings(f);
  ReferenceMap refs = read_references(f);
  FileFuncChunk fc = read_func(f);
  out += fmt("code (%zu entries):\n", entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const FileCodeEntry& e = entries[i];
    out += fmt("  entry %zu %s  length %u  locals %u  args %u  flags %u  start %u\n", i, e.name.c_str(), e.length,
               e.locals, e.args, e.flags, e.start);
    // Local names are matched by the name of the code entry and not by its position, so the two
    // lists may be in a different order.
    for (const FileLocals& l : fc.locals)
      if (l.code == e.name && !l.names.empty()) {
        out += "    .locals";
        for (const std::string& n : l.names) out += " " + n;
        out += "\n";
      }
    // The length is in bytes. Dividing by 4 gives whole instruction words, and a remainder of one
    // to three bytes would not be shown.
    std::vector<uint32_t> words(e.length / 4);
    for (size_t k = 0; k < words.size(); k++) words[k] = f.r().u32(e.bytecode + 4 * k);
    DisasmNames names;
    names.offsets = true;
    names.var = [&](uint32_t at) -> std::optional<std::string> {
      // The reference maps are keyed by offset in the file, while `at` counts from the start of
      // this entry: with bytecode at 1000, the operand at 4 is looked up as 1004.
      auto it = refs.vars.find(e.bytecode + at);
      return it == refs.vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    names.func = [&](uint32_t at) -> std::optional<std::string> {
      auto it = refs.funcs.find(e.bytecode + at);
      return it == refs.funcs.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // Here the index from the operand is used and the position is ignored. An index past the end
    // gives no text, and the disassembler then prints the number as "#n".
    names.string = [&](uint32_t, uint32_t index) -> std::optional<std::string> {
      return index < strings.size() ? std::optional<std::string>(strings[index]) : std::nullopt;
    };
    std::string text = disassemble(words.data(), words.size(), names, e.start);
    size_t pos = 0;
    // Copies the text line by line to indent it. The disassembler ends its lines with a line
    // break, so find() succeeds on each pass; without a final break, nl + 1 would wrap to 0 and
    // the loop would start over.
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      out += "    " + text.substr(pos, nl - pos) + "\n";
      pos = nl + 1;
    }
  }
}

}  // namespace

// Opens the file outside the try block, so an Error from GameFile itself reaches the caller
// instead of becoming part of the listing.
std::string dump_game(const std::vector<uint8_t>& bytes) {
  GameFile f(bytes);
  std::string out = fmt("game data file of %zu bytes\n", bytes.size());
  struct Section {
    const char* name;
    void (*dump)(const GameFile&, std::string&);
  };
  // The order of the table is the order of the listing. The name is used only in the error line,
  // so it need not equal the heading that the section prints.
  static const Section kSections[] = {
      {"chunks", dump_chunks},   {"header", dump_header}, {"options", dump_options},
      {"strings", dump_strings}, {"scripts", dump_scripts}, {"objects", dump_objects},
      {"extensions", dump_extensions}, {"shaders", dump_shaders}, {"paths", dump_paths}, {"sounds", dump_sounds},     {"timelines", dump_timelines}, {"sprites", dump_sprites}, {"fonts", dump_fonts},
      {"rooms", dump_rooms},     {"textures", dump_textures}, {"backgrounds", dump_backgrounds}, {"variables", dump_links}, {"code", dump_code},
  };
  for (const Section& s : kSections) {
    try {
      s.dump(f, out);
    } catch (const Error& e) {
      // Lines that the section had added before it failed stay in the output, with this message
      // after them. Only Error is handled; other exceptions leave dump_game().
      out += std::string(s.name) + ": cannot be read: " + e.what() + "\n";
    }
  }
  return out;
}

}  // namespace gb
