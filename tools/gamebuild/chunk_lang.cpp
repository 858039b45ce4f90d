// LANG: keys and per-language texts; written only when the game has languages.
#include "gamebuild/chunks.h"
#include "gamebuild/error.h"

namespace gb {

bool write_lang(BuildContext& ctx, ChunkOut& out) {
  const Languages& l = ctx.game.languages;
  // Keys without languages, or languages without keys, still produce the chunk.
  if (l.languages.empty() && l.keys.empty()) return false;
  ByteWriter& w = out.w;
  w.u32(0);
  w.u32(uint32_t(l.languages.size()));
  w.u32(uint32_t(l.keys.size()));
  for (const std::string& k : l.keys) ctx.text(out, k);
  for (const Language& lang : l.languages) {
    // The texts are written without a count of their own, matched to the keys by position, so a
    // missing or extra one would shift everything after it.
    if (lang.texts.size() != l.keys.size())
      throw Error("language " + lang.name + " has " + std::to_string(lang.texts.size()) + " texts for " +
                  std::to_string(l.keys.size()) + " keys");
    ctx.text(out, lang.name);
    ctx.text(out, lang.region);
    for (const std::string& t : lang.texts) ctx.text(out, t);
  }
  return true;
}

}  // namespace gb
