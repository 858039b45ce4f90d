// TMLN: timelines. A record is {name, moment count, (step, action list) per moment}; each
// action list holds one action record whose word 8 names the moment's code.
#include "gamebuild/chunks.h"

namespace gb {

bool write_tmln(BuildContext& ctx, ChunkOut& out) {
  const std::vector<TimeLine>& lines = ctx.game.timelines;
  if (lines.empty()) return false;
  ByteWriter& w = out.w;
  out.pointer_list(lines.size(), [&](size_t i) {
    const TimeLine& t = lines[i];
    ctx.text(out, t.name);
    w.u32(uint32_t(t.moments.size()));
    std::vector<uint32_t> slots;
    for (const Moment& m : t.moments) {
      w.i32(m.step);
      slots.push_back(out.ptr_slot());
    }
    for (size_t k = 0; k < t.moments.size(); k++) {
      out.set_ptr(slots[k], w.size());
      w.u32(1);  // one action
      out.ptr(w.size() + 4);
      w.zeros(32);  // the action record; only its word 8 is read
      w.i32(t.moments[k].code);
    }
  });
  return true;
}

}  // namespace gb
