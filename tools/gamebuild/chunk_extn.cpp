// EXTN: the extension packages, each a record {name, two further texts, file list}, each file
// {library, finalisation name, initialisation name, kind, function list}, each function {name,
// id, convention, result type, external name, argument count, argument types}. Written only
// when the game has packages.
#include "gamebuild/chunks.h"

namespace gb {

bool write_extn(BuildContext& ctx, ChunkOut& out) {
  const std::vector<ExtensionPackage>& packages = ctx.game.extensions;
  if (packages.empty()) return false;
  ByteWriter& w = out.w;
  out.pointer_list(packages.size(), [&](size_t i) {
    const ExtensionPackage& pkg = packages[i];
    ctx.text(out, pkg.name);
    ctx.text(out, "");
    ctx.text(out, "");
    out.pointer_list(pkg.files.size(), [&](size_t j) {
      const ExtensionFile& file = pkg.files[j];
      ctx.text(out, file.library);
      ctx.text(out, file.final);
      ctx.text(out, file.init);
      w.u32(uint32_t(file.kind));
      out.pointer_list(file.functions.size(), [&](size_t k) {
        const ExtensionFunction& fn = file.functions[k];
        ctx.text(out, fn.name);
        w.u32(uint32_t(fn.id));
        w.u32(uint32_t(fn.convention));
        w.u32(uint32_t(fn.result));
        ctx.text(out, fn.external);
        w.u32(uint32_t(fn.args.size()));
        for (int32_t a : fn.args) w.u32(uint32_t(a));
      });
    });
  });
  return true;
}

}  // namespace gb
