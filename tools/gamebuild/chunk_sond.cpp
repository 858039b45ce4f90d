// SOND, AGRP and AUDO: the sounds, the audio groups' names and the sound data of group 0; and
// the files of the other groups. A SOND record is 36 bytes: name, kind, extension, file name,
// effects, volume, pan, then the audio group (games on the audio engine) or the preload flag
// (older games), and the audio index.
#include "gamebuild/chunks.h"

namespace gb {

namespace {

constexpr uint32_t kNewAudioOption = 0x4;

bool new_audio(const Game& game) { return (game.options.flags & kNewAudioOption) != 0; }

// The sounds of a group that carry data, in table order.
std::vector<const SoundDef*> group_entries(const Game& game, int32_t group) {
  std::vector<const SoundDef*> out;
  for (const SoundDef& s : game.sounds)
    if (s.has_entry() && (s.group == group || (game.audio_groups.empty() && group == 0))) out.push_back(&s);
  return out;
}

}  // namespace

int32_t sound_audio_index(const Game& game, size_t i) {
  const SoundDef& target = game.sounds[i];
  if (!target.has_entry()) return -1;
  const int32_t group = game.audio_groups.empty() ? 0 : target.group;
  int32_t index = 0;
  for (const SoundDef* s : group_entries(game, group)) {
    if (s == &target) return index;
    index++;
  }
  return -1;
}

bool write_sond(BuildContext& ctx, ChunkOut& out) {
  const Game& game = ctx.game;
  if (game.sounds.empty()) return false;
  ByteWriter& w = out.w;
  w.u32(uint32_t(game.sounds.size()));
  std::vector<uint32_t> slots;
  for (const SoundDef& s : game.sounds) {
    if (s.missing) w.u32(0);
    else slots.push_back(out.ptr_slot());
  }
  size_t slot = 0;
  for (size_t i = 0; i < game.sounds.size(); i++) {
    const SoundDef& s = game.sounds[i];
    if (s.missing) continue;
    out.set_ptr(slots[slot++], w.size());
    ctx.text(out, s.name);
    w.i32(s.kind);
    ctx.text(out, s.extension);
    ctx.text(out, s.file);
    w.i32(0);          // effects
    w.f32(s.volume);
    w.f32(0.0f);       // pan
    w.u32(new_audio(game) ? uint32_t(s.group) : s.preload);
    w.i32(sound_audio_index(game, i));
  }
  return true;
}

bool write_agrp(BuildContext& ctx, ChunkOut& out) {
  const std::vector<std::string>& groups = ctx.game.audio_groups;
  if (groups.empty()) return false;
  out.pointer_list(groups.size(), [&](size_t i) { ctx.text(out, groups[i]); });
  return true;
}

bool write_audo(BuildContext& ctx, ChunkOut& out) {
  const std::vector<const SoundDef*> entries = group_entries(ctx.game, 0);
  if (ctx.game.sounds.empty()) return false;
  out.pointer_list(entries.size(), [&](size_t i) {
    out.w.u32(uint32_t(entries[i]->bytes.size()));
    out.w.bytes(entries[i]->bytes.data(), entries[i]->bytes.size());
    out.w.align(4);
  });
  return true;
}

std::vector<uint8_t> build_audio_group(const Game& game, int32_t group) {
  const std::vector<const SoundDef*> entries = group_entries(game, group);
  if (entries.empty() || game.audio_groups.empty()) return {};
  ByteWriter payload;
  payload.u32(uint32_t(entries.size()));
  uint32_t at = 16 + 4 + 4 * uint32_t(entries.size());
  std::vector<uint32_t> offsets;
  for (const SoundDef* s : entries) {
    offsets.push_back(at);
    at += 4 + uint32_t((s->bytes.size() + 3) / 4 * 4);
  }
  for (uint32_t o : offsets) payload.u32(o);
  for (const SoundDef* s : entries) {
    payload.u32(uint32_t(s->bytes.size()));
    payload.bytes(s->bytes.data(), s->bytes.size());
    payload.align(4);
  }
  ByteWriter file;
  file.bytes(reinterpret_cast<const uint8_t*>("FORM"), 4);
  file.u32(uint32_t(payload.size() + 8));
  file.bytes(reinterpret_cast<const uint8_t*>("AUDO"), 4);
  file.u32(uint32_t(payload.size()));
  file.bytes(payload.data().data(), payload.size());
  return file.data();
}

}  // namespace gb
