// The game model the builder writes: plain records, one per resource kind, holding what the
// game data file stores. mkgame fills it from a description; tests may fill it directly.
// Indices (code entries, objects, rooms) are positions in the vectors below; -1 means none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamebuild/code.h"
#include "gamebuild/png_io.h"

namespace gb {

struct CodeEntry {
  std::string name;  // e.g. "bsl_Script_scr_add"
  Code code;
};

struct Header {
  std::string name = "game";  // game name, also the default for the other names
  std::string config = "Default";
  std::string project;        // empty: the game name
  std::string display;        // empty: the game name
  uint32_t bytecode = 16;     // bytecode version; 15 and above use the current layouts
  uint32_t major = 1;         // above 1: version-2 mode
  uint32_t flags = 0;         // info flags (0x1 full screen, 0x2 vsync, 0x8000 object globals ...)
  uint32_t width = 640, height = 480;
  uint32_t game_id = 0;
  bool debug_disabled = false;
  int32_t last_instance = -1;  // -1: the highest instance id the rooms use (at least 100000)
  int32_t last_tile = 10000000;  // raised to the highest tile id the rooms use
  uint32_t features_lo = 0, features_hi = 0;
  uint32_t steam_app_id = 0;
  uint32_t debugger_port = 6502;
  float game_speed = 60.0f;
};

struct Constant {
  std::string name, value;
};

struct Options {
  bool old_layout = false;         // the older word-per-switch layout (same flag bits given)
  uint32_t flags = 0x10;           // new layout flag bits (0x10: show the cursor)
  int32_t number = 100;
  uint32_t window_colour = 0xFFFFFF;
  std::vector<Constant> constants;
};

struct Language {
  std::string name, region;
  std::vector<std::string> texts;  // one per key
};

struct Languages {
  std::vector<std::string> keys;
  std::vector<Language> languages;
};

struct Script {
  std::string name;
  int32_t code = -1;
};

struct Event {
  uint32_t type = 0;
  int32_t subtype = 0;
  int32_t code = -1;
};

struct PhysicsShapePoint {
  float x = 0, y = 0;
};

struct Object {
  std::string name;
  int32_t sprite = -1;
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0;
  int32_t parent = -1;
  int32_t mask = -1;
  bool uses_physics = false, sensor = false;
  int32_t shape = 1;
  float density = 0.5f, restitution = 0.1f;
  int32_t group = 0;
  float linear_damping = 0.1f, angular_damping = 0.1f, friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<PhysicsShapePoint> shape_points;
  std::vector<Event> events;
};

struct RoomInstance {
  int32_t x = 0, y = 0;
  int32_t object = -1;
  int32_t id = -1;  // -1: the builder hands out the next id
  int32_t code = -1, precreate = -1;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float angle = 0.0f;
};

struct RoomView {
  bool visible = true;
  int32_t x = 0, y = 0, w = 640, h = 480;
  int32_t port_x = 0, port_y = 0, port_w = 640, port_h = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
  int32_t follow = -1;
};

struct RoomBackground {
  bool visible = true, foreground = false;
  int32_t index = -1;  // background resource
  int32_t x = 0, y = 0;
  bool tile_h = true, tile_v = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

struct RoomTile {
  int32_t background = -1;
  int32_t x = 0, y = 0;
  int32_t left = 0, top = 0, width = 16, height = 16;  // source rectangle in the background
  int32_t depth = 0;
  int32_t id = -1;  // -1: the builder hands out the next id
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

// A sprite placed on an asset layer.
struct LayerSprite {
  std::string name;   // empty: none
  int32_t sprite = -1;
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float speed = 1.0f;
  int32_t speed_type = 0;
  float index = 0.0f, angle = 0.0f;
};

// A room layer of a version-2 room (record format 2 and up). type: 1 background, 2 instances,
// 3 assets, 4 tiles, anything else an empty layer of that type number.
struct RoomLayer {
  std::string name;   // empty: unnamed
  int32_t id = -1;    // -1: the builder hands out the next id
  int32_t type = 0;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  // Background layer.
  bool bg_visible = true, bg_foreground = false, bg_htiled = false, bg_vtiled = false, bg_stretch = false;
  int32_t bg_sprite = -1;
  uint32_t bg_colour = 0xFFFFFFFF;
  float bg_index = 0.0f, bg_speed = 1.0f;
  int32_t bg_speed_type = 0;
  // Instance layer: instance ids.
  std::vector<int32_t> instances;
  // Asset layer (background field of a tile: the sprite).
  std::vector<RoomTile> tiles;
  std::vector<LayerSprite> sprites;
  bool no_tile_list = true, no_sprite_list = true;   // lists written only when used
  // Tile layer.
  int32_t tileset = -1, width = 0, height = 0;
  std::vector<uint32_t> cells;   // width x height words, row by row
};

struct Room {
  std::string name;
  std::string caption;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool show_colour = true;
  int32_t code = -1;
  uint32_t flags = 0;  // bit 0 views enabled, bit 1 clear window before the views, bit 2 keep display;
                       // bits 16 and up the record format (2 and up: an empty layer list follows)
  std::vector<RoomBackground> backgrounds;
  std::vector<RoomView> views;
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  std::vector<RoomLayer> layers;   // written when the record format is 2 and up
  bool physics = false;
  float gravity_x = 0, gravity_y = 10, pixels_to_metres = 0.1f;
};

// A texture page (TXTR): one image file's bytes, placed in the game file as they are.
struct TexturePage {
  std::vector<uint8_t> data;
  bool scale = true;   // flag bit 0: the page may be scaled down by the global texture scale
  uint32_t mip = 0;    // version-2 games: non-zero marks the page for mip-maps
};

// A texture page entry (TPAG): a rectangle on a page and where it sits in its frame.
struct PageEntry {
  std::string name;
  int32_t page = 0;   // page index (may name a page that does not exist)
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t x_offset = 0, y_offset = 0, crop_width = 0, crop_height = 0, frame_width = 0, frame_height = 0;
};

// An embedded image (EMBI): a name and the entry it shows.
struct EmbeddedImage {
  std::string name;
  int32_t entry = -1;
};

// An image waiting for the page writer (page_writer.h) to put it on a page for its entry.
struct QueuedImage {
  int32_t entry = -1;
  Image image;
};

// A sprite (SPRT). Frames are texture page entries; masks are stored bit-packed, height rows
// of (width + 7) / 8 bytes each, the leftmost pixel in the top bit.
struct Sprite {
  std::string name;
  bool present = true;  // false: the slot is empty (offset 0)
  int32_t width = 1, height = 1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // bounding box, inclusive
  bool transparent = true, smooth = false, preload = true;
  int32_t bbox_mode = 0;   // 0 automatic, 1 full image, 2 manual
  int32_t collision = 1;   // 1 precise, 2 rotated rectangle, other: plain rectangle
  int32_t origin_x = 0, origin_y = 0;
  std::vector<int32_t> frames;                // page entry indices; -1 = no entry
  std::vector<std::vector<uint8_t>> masks;    // bit-packed
  // Record layout: Plain keeps the frame count in the head; Counted (version-2 games) writes
  // 0 there and the count as the list's first word; Special writes -1 and the special-kind
  // block (kind, and in version-2 games the playback speed and its type).
  enum class Layout { Plain, Counted, Special } layout = Layout::Plain;
  int32_t kind = 0;
  float speed = 30.0f;
  int32_t speed_type = 0;
  std::vector<uint32_t> kind_words;  // the data of kinds other than 0, written as given
  // Kind 1 from a shape-data file: its bytes, written after the format version and (version 8
  // on) the frames as the vector's texture entries.
  std::vector<uint8_t> vector_data;
  // Kind 2: the skeleton's JSON and atlas texts and its page image (PNG bytes, width, height).
  std::string skeleton_json, skeleton_atlas;
  std::vector<uint8_t> skeleton_png;
  int32_t skeleton_width = 0, skeleton_height = 0;
  bool skeleton = false;
};

// A background (BGND): a name, the texture entry it shows (-1: none) and its flags; version-2
// games add a tile-set version word and, from version 2, the tile set with its tile frames.
struct Background {
  std::string name;
  int32_t entry = -1;
  bool transparent = false, smooth = false, preload = false;
  int32_t tile_version = -1;  // -1: 2 with a tile set, else 1
  bool has_tiles = false;
  int32_t tile_width = 0, tile_height = 0, border_x = 0, border_y = 0, columns = 0, frames_per_tile = 0,
          tile_count = 0;
  int64_t frame_time = 0;
  std::vector<int32_t> frames;  // tile_count x frames_per_tile tile indices
};

// Extension packages (EXTN): native libraries whose functions the game calls by name. A
// function's result and argument types are 1 for a string and 2 for a real; convention 12 is
// the caller-cleans one.
struct ExtensionFunction {
  std::string name;       // the name code calls
  std::string external;   // the symbol the library exports
  int32_t id = 0;
  int32_t convention = 12;
  int32_t result = 2;
  std::vector<int32_t> args;
};

struct ExtensionFile {
  std::string library;
  std::string init, final;   // "" for none
  int32_t kind = 1;
  std::vector<ExtensionFunction> functions;
};

struct ExtensionPackage {
  std::string name;
  std::vector<ExtensionFile> files;
};

// A shader (SHDR): eight source texts (texts 3 and 4 are the GLSL vertex and fragment
// sources), attribute names and, with an extension version, up to six precompiled blobs. A
// missing shader leaves its slot empty (offset 0).
struct Shader {
  std::string name;
  int32_t type = 1;
  bool has_text[8] = {};
  std::string texts[8];
  std::vector<std::string> attributes;
  int32_t extension = -1;   // -1: no extension block (type bit 31 clear); else its version word
  bool has_blob[6] = {};
  std::vector<uint8_t> blobs[6];
  bool missing = false;
};

// A chunk written as given, for tests that need odd or unknown chunks.
struct RawChunk {
  std::string tag;
  std::vector<uint8_t> payload;
};

// A path (PATH): control points (x, y, speed factor in percent), kind 0 straight or 1 smooth,
// the closed flag and the precision, all written as given. A missing path leaves its slot
// empty (offset 0).
struct PathPointDef {
  float x = 0, y = 0, speed = 100;
};
struct Path {
  std::string name;
  int32_t kind = 0;
  uint32_t closed = 1;
  int32_t precision = 4;
  std::vector<PathPointDef> points;
  bool missing = false;
};

// A timeline: moments in ascending step order, each running one code entry.
struct Moment {
  int32_t step = 0;
  int32_t code = -1;
};
struct TimeLine {
  std::string name;
  std::vector<Moment> moments;
};

// A font (FONT): its glyph sheet is a texture entry; each glyph names its rectangle on it.
struct FontGlyph {
  int32_t code = 0;
  int32_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};
struct Font {
  std::string name;
  std::string face;          // empty: no face name
  int32_t size = 12;
  bool bold = false, italic = false;
  int32_t first = 32, last = 127;
  int32_t charset = 0;       // 0: none given
  int32_t antialias = -1;    // -1: none given; else the level
  int32_t entry = -1;        // the glyph sheet's texture entry; -1 none
  float scale_x = 1.0f, scale_y = 1.0f;
  std::vector<FontGlyph> glyphs;  // written in ascending code order
};

// A sound (SOND): its name, the file name written into the record, the file's bytes (its AUDO
// entry; streamed kinds 1..100 have none), kind, volume, audio group and preload flag. A
// missing sound leaves its slot empty (offset 0).
struct SoundDef {
  std::string name;
  std::string file;           // the record's file name (the file's base name)
  std::string extension;      // with its dot
  std::vector<uint8_t> bytes;
  int32_t kind = 0;
  float volume = 1.0f;
  int32_t group = 0;
  uint32_t preload = 1;
  bool missing = false;
  bool has_entry() const { return !missing && !(kind >= 1 && kind <= 100); }
};

struct Game {
  Header header;
  Options options;
  Languages languages;
  std::vector<CodeEntry> codes;
  std::vector<Script> scripts;
  std::vector<int32_t> global_init;  // code entries run once before the first room
  std::vector<Path> paths;
  std::vector<SoundDef> sounds;
  std::vector<std::string> audio_groups;  // AGRP names; empty: no AGRP chunk
  std::vector<TimeLine> timelines;
  std::vector<Object> objects;
  std::vector<Room> rooms;
  std::vector<int32_t> room_order;   // empty: every room in index order
  std::vector<TexturePage> texture_pages;
  std::vector<PageEntry> page_entries;
  std::vector<EmbeddedImage> embedded;
  std::vector<QueuedImage> queued_images;  // images the page writer has still to place
  std::vector<Sprite> sprites;
  uint32_t embedded_version = 1;
  std::vector<Background> backgrounds;
  std::vector<Font> fonts;
  std::vector<uint16_t> font_codes;  // the FONT chunk's 256 codes (identity for those not given)
  std::vector<ExtensionPackage> extensions;
  std::vector<Shader> shaders;
  std::vector<RawChunk> raw_chunks;  // appended after the chunks the builder writes
};

}  // namespace gb
