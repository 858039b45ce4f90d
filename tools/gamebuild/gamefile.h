// Reading a game data file back: the container and its chunk list, and decoders that turn the
// chunks this tool set writes into plain records. Every read is bounds-checked: a malformed
// file gives a gb::Error naming what is wrong, never a crash.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gamebuild/bytes.h"

namespace gb {

struct ChunkInfo {
  std::string tag;
  uint32_t header;   // file offset of the tag
  uint32_t payload;  // file offset of the payload
  uint32_t size;     // payload length
};

class GameFile {
 public:
  // Checks the container (magic, length) and walks the chunk list; throws gb::Error.
  explicit GameFile(std::vector<uint8_t> bytes);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const ByteReader& r() const { return reader_; }
  const std::vector<ChunkInfo>& chunks() const { return chunks_; }
  const ChunkInfo* find(std::string_view tag) const;
  // Bytecode version from the header's second byte; 0 without a header.
  uint32_t bytecode_version() const;
  // An optional text: "" for offset 0.
  std::string text(uint32_t offset) const;

 private:
  std::vector<uint8_t> bytes_;
  ByteReader reader_;
  std::vector<ChunkInfo> chunks_;
};

// Printable form of a chunk tag (non-printing bytes as \xNN).
std::string tag_text(std::string_view tag);

struct FileHeader {
  uint32_t debug_disabled, bytecode, last_instance, last_tile, game_id, major, width, height, flags;
  uint32_t features_lo, features_hi, steam_app_id, debugger_port;
  std::string name, config, project, display;
  std::vector<int32_t> room_order;
  float game_speed = 0;  // only in headers of bytecode version 14 and above
};
FileHeader read_header(const GameFile& f);

struct FileCodeEntry {
  uint32_t entry;     // file offset of the entry
  std::string name;
  uint32_t length;
  uint32_t bytecode;  // file offset of the first instruction
  uint32_t locals, args, flags, start;
};
std::vector<FileCodeEntry> read_code(const GameFile& f);

struct FileVar {
  std::string name;
  int32_t kind, id;
  uint32_t count, first;
};
struct FileVari {
  uint32_t globals = 0, instances = 0, locals = 0;
  std::vector<FileVar> vars;
};
FileVari read_vari(const GameFile& f);

struct FileFunc {
  std::string name;
  uint32_t count, first;
};
struct FileLocals {
  std::string code;
  std::vector<std::string> names;
};
struct FileFuncChunk {
  std::vector<FileFunc> funcs;
  std::vector<FileLocals> locals;
};
FileFuncChunk read_func(const GameFile& f);

std::vector<std::string> read_strings(const GameFile& f);

struct FileScript {
  std::string name;
  int32_t code;
  bool present;
};
std::vector<FileScript> read_scripts(const GameFile& f);
std::vector<int32_t> read_global_init(const GameFile& f);

struct FileEvent {
  uint32_t type;
  int32_t subtype;
  int32_t code;
};
struct FileObject {
  bool present;
  std::string name;
  int32_t sprite, depth, parent, mask;
  bool visible, solid, persistent, uses_physics;
  // Physics settings (files of bytecode 6 and later; friction, awake and kinematic from 9).
  bool sensor, awake, kinematic;
  int32_t shape, group;
  float density, restitution, linear_damping, angular_damping, friction;
  std::vector<std::pair<float, float>> shape_points;
  std::vector<FileEvent> events;
};
std::vector<FileObject> read_objects(const GameFile& f);

struct FileMoment {
  int32_t step, code;  // code -1: the moment has no action list or no action
};
struct FilePath {
  bool present;
  std::string name;
  int32_t kind, precision;
  uint32_t closed;
  int32_t count;                              // as stored (may be negative in a bad file)
  std::vector<std::array<float, 3>> points;   // x, y, speed
};
std::vector<FilePath> read_paths(const GameFile& f);

// SOND records with the AGRP names and the AUDO entry sizes; every offset is checked.
struct FileSound {
  bool present;
  std::string name, extension, file;
  int32_t kind;
  float volume;
  uint32_t word7;   // audio group (audio-engine games) or preload flag
  int32_t index;    // AUDO entry
};
struct FileSounds {
  std::vector<FileSound> sounds;
  std::vector<std::string> groups;
  std::vector<int64_t> entries;   // AUDO entry sizes; -1 for an empty entry
};
FileSounds read_sounds(const GameFile& f);

struct FileTimeLine {
  bool present;
  std::string name;
  std::vector<FileMoment> moments;
};
std::vector<FileTimeLine> read_timelines(const GameFile& f);

struct FileInstance {
  int32_t x, y, object, id, code, precreate;
  float xscale, yscale, angle;
  uint32_t colour;
};
struct FileView {
  int32_t visible, x, y, w, h, port_x, port_y, port_w, port_h, follow;
};
// A layer of a version-2 room record, with the file offsets tests patch.
struct FileLayer {
  uint32_t at;                       // the layer record
  std::string name;
  int32_t id, type, depth;
  float x, y, hspeed, vspeed;
  bool visible;
  // Background layer.
  bool bg_visible, bg_foreground, bg_htiled, bg_vtiled, bg_stretch;
  int32_t bg_sprite, bg_speed_type;
  uint32_t bg_colour;
  float bg_index, bg_speed;
  // Instance layer.
  std::vector<int32_t> instances;
  // Asset layer: list offsets (0 none) and their records.
  uint32_t tile_list, sprite_list;
  std::vector<std::vector<int32_t>> tiles;      // x y sprite left top w h depth id (then scale, colour below)
  std::vector<uint32_t> tile_colours;
  struct Sprite {
    std::string name;
    int32_t sprite, x, y, speed_type;
    float xscale, yscale, speed, index, angle;
    uint32_t colour;
  };
  std::vector<Sprite> sprites;
  // Tile layer.
  int32_t tileset, width, height;
  uint32_t cells_at;                 // offset of the first word
  std::vector<uint32_t> cells;
};

struct FileRoom {
  bool present;
  std::string name, caption;
  int32_t width, height, speed, code;
  bool persistent, show_colour, physics;
  uint32_t colour, flags;
  uint32_t backgrounds, tiles;  // entry counts
  std::vector<FileView> views;
  std::vector<FileInstance> instances;
  uint32_t layer_list;               // 0: none (record format below 2, or no list)
  std::vector<FileLayer> layers;
};
std::vector<FileRoom> read_rooms(const GameFile& f);

struct FileOptions {
  bool new_layout;
  uint32_t version, flags, window_colour;
  std::vector<std::pair<std::string, std::string>> constants;
};
FileOptions read_options(const GameFile& f);

// Where every reference of the VARI and FUNC chains points: operand file offset -> name.
// TPAG, TXTR and EMBI. Entries are eleven 16-bit fields; an embedded image's entry is the
// index of the TPAG entry it points at (-1 for none).
struct FilePageEntry {
  int16_t x, y, width, height, x_offset, y_offset, crop_width, crop_height, frame_width, frame_height;
  uint16_t page;
};
struct FilePage {
  uint32_t flags, mip;
  uint32_t data;            // file offset of the image data
  uint32_t width, height;   // from a PNG header; 0 for other data
};
struct FileEmbedded {
  std::string name;
  int32_t entry;
};
struct FileTextures {
  std::vector<FilePageEntry> entries;
  std::vector<FilePage> pages;
  uint32_t embedded_version = 0;
  std::vector<FileEmbedded> embedded;
};
// Throws for entries outside TPAG, page data outside the file, or embedded images whose name
// or entry cannot be read.
FileTextures read_textures(const GameFile& f);

// SPRT. Frames are TPAG entry indices (-1 no entry, -2 a record that is no TPAG entry).
struct FileSprite {
  bool present;
  std::string name;
  int32_t width, height, left, top, right, bottom;
  bool transparent, smooth, preload;
  int32_t bbox_mode, collision, origin_x, origin_y;
  int32_t head_count;      // the head's frame count word (-1: the special-kind block follows)
  int32_t kind;            // from the special-kind block, else 0
  float speed;             // version-2 special-kind blocks, else 30
  int32_t speed_type;
  std::vector<int32_t> frames;
  uint32_t masks;          // stored mask count
};
// Throws when a record, its frame list or its masks leave the file.
std::vector<FileSprite> read_sprites(const GameFile& f);

// The offsets of a pointer list {count, offsets} at `at` inside chunk c; throws when it does
// not fit.
std::vector<uint32_t> read_pointer_list(const GameFile& f, const ChunkInfo& c, uint32_t at, const char* what);

// BGND. A background's entry is the index of the TPAG entry it shows (-1 for none); the tile
// set is read in version-2 games from tile-set version 2.
struct FileBackground {
  bool present = false;    // false: an empty slot (offset 0)
  std::string name;
  bool transparent = false, smooth = false, preload = false;
  int32_t entry = -1;
  int32_t tile_version = -1;   // -1: not stored (not a version-2 game)
  int32_t tile_width = 0, tile_height = 0, border_x = 0, border_y = 0, columns = 0, frames_per_tile = 0,
          tile_count = 0;
  int64_t frame_time = 0;
  std::vector<int32_t> frames;
};
// Throws for records, names or tile frames outside the file, entries outside TPAG and negative
// tile-set sizes.
std::vector<FileBackground> read_backgrounds(const GameFile& f);

// FONT: the font slots, each record with its glyphs; the sheet is the index of the TPAG entry
// the record points at (-1 for none, -2 for an offset that is no entry).
struct FileFontGlyph {
  uint16_t code;
  int16_t x, y, width, height, shift, offset, kerning;
};
struct FileFont {
  bool present;
  std::string name, face;
  int32_t size, last, sheet;
  bool bold, italic;
  uint32_t first, charset, antialias;  // antialias: level + 1, 0 for none given
  float scale_x, scale_y;
  std::vector<FileFontGlyph> glyphs;   // records with offset 0 left out
  uint32_t empty_glyphs;
};
struct FileFonts {
  std::vector<FileFont> fonts;
  std::vector<uint16_t> codes;  // the trailing 256-code table
};
// Throws for records, names or glyphs outside the file, or a chunk too short for its table.
FileFonts read_fonts(const GameFile& f);

struct ReferenceMap {
  std::map<uint32_t, std::string> vars, funcs;
};
// Walks the chains; throws gb::Error when a chain leaves the file.
ReferenceMap read_references(const GameFile& f);

// EXTN. Empty package slots and file records of offset 0 read as absent entries.
struct FileExtensionFunction {
  std::string name, external;
  int32_t id, convention, result;
  std::vector<int32_t> args;
};
struct FileExtensionFile {
  bool present = false;
  std::string library, init, final;
  int32_t kind = 0;
  std::vector<FileExtensionFunction> functions;
};
struct FileExtensionPackage {
  bool present = false;
  std::string name;
  std::vector<FileExtensionFile> files;
};
// Throws when a record, a list or a text lies outside the file or a count is negative.
std::vector<FileExtensionPackage> read_extensions(const GameFile& f);

// SHDR. Empty slots read as absent records; extension -1 when the record has no extension block.
struct FileShader {
  bool present = false;
  std::string name;
  int32_t type = 0;
  bool has_text[8] = {};
  std::string texts[8];
  std::vector<std::string> attributes;
  int32_t extension = -1;
  uint32_t blob_offsets[6] = {};
  uint32_t blob_sizes[6] = {};
};
// Throws when a record, a text, an attribute name or a blob lies outside the file.
std::vector<FileShader> read_shaders(const GameFile& f);

}  // namespace gb
