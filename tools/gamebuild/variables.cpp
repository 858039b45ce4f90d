// The link plan: which VARI and FUNC entry every reference of the code belongs to, and the ids
// the loader will give the variables (instance and global slots in order of first use, local
// slots from each code entry's own list, built-ins looked up by name).
#include <map>
#include <tuple>

#include "gamebuild/build_context.h"

namespace gb {

namespace {

constexpr int32_t kKindInstance = -1, kKindGlobal = -5, kKindLookup = -6, kKindLocal = -7;

struct Planner {
  BuildContext& ctx;
  const bool object_globals;
  std::map<std::string, int32_t> instance_slots, global_slots;
  std::map<std::tuple<std::string, int32_t, int32_t>, uint32_t> var_index;
  std::map<std::string, uint32_t> func_index;

  uint32_t var(const std::string& name, int32_t kind, int32_t id) {
    auto key = std::make_tuple(name, kind, id);
    auto it = var_index.find(key);
    if (it != var_index.end()) return it->second;
    uint32_t index = uint32_t(ctx.vars.size());
    ctx.vars.push_back(LinkedVar{name, kind, id, {}});
    var_index.emplace(key, index);
    return index;
  }

  int32_t instance_slot(const std::string& name) {
    auto it = instance_slots.find(name);
    if (it != instance_slots.end()) return it->second;
    int32_t slot = int32_t(instance_slots.size());
    instance_slots.emplace(name, slot);
    return slot;
  }

  uint32_t global(const std::string& name) {
    if (object_globals) {
      // Globals live in the global object and share the instance slots; the instance entry
      // (which may have no references) puts the name into the instance-name table.
      int32_t slot = instance_slot(name);
      var(name, kKindInstance, slot);
      return var(name, kKindGlobal, slot);
    }
    auto it = global_slots.find(name);
    int32_t slot = it != global_slots.end() ? it->second : int32_t(global_slots.size());
    global_slots.emplace(name, slot);
    return var(name, kKindGlobal, slot);
  }

  uint32_t link(const Code& code, const VarRef& r) {
    switch (r.scope) {
      case VarScope::Instance: return var(r.name, kKindInstance, instance_slot(r.name));
      case VarScope::Global: return global(r.name);
      case VarScope::Builtin: return var(r.name, kKindLookup, kKindLookup);
      case VarScope::Local: {
        int32_t slot = 0;
        while (size_t(slot) < code.locals.size() && code.locals[size_t(slot)] != r.name) slot++;
        return var(r.name, kKindLocal, slot);
      }
    }
    return 0;
  }

  uint32_t func(const std::string& name) {
    auto it = func_index.find(name);
    if (it != func_index.end()) return it->second;
    uint32_t index = uint32_t(ctx.funcs.size());
    ctx.funcs.push_back(LinkedFunc{name, {}});
    func_index.emplace(name, index);
    return index;
  }
};

}  // namespace

void plan_links(BuildContext& ctx) {
  Planner p{ctx, (ctx.game.header.flags & 0x8000) != 0, {}, {}, {}, {}};
  // The object runtime keeps a constructor's prototype object in slot 0 (so that the name
  // "prototype" reaches it) and an array's element store in slot 1: no other name may take them.
  // Their entries go after the code's own (the slots are what counts).
  const char* const reserved[] = {"prototype", "[[ElementStore]]"};
  if (p.object_globals)
    for (const char* name : reserved) p.instance_slot(name);
  for (const CodeEntry& e : ctx.game.codes) {
    std::vector<uint32_t> vars, funcs;
    for (const VarRef& r : e.code.vars) vars.push_back(p.link(e.code, r));
    for (const FuncRef& r : e.code.funcs) funcs.push_back(p.func(r.name));
    ctx.code_vars.push_back(std::move(vars));
    ctx.code_funcs.push_back(std::move(funcs));
    if (e.code.locals.size() > ctx.local_count) ctx.local_count = uint32_t(e.code.locals.size());
  }
  if (p.object_globals)
    for (const char* name : reserved) p.var(name, kKindInstance, p.instance_slot(name));
  ctx.instance_count = uint32_t(p.instance_slots.size());
  ctx.global_count = p.object_globals ? ctx.instance_count : uint32_t(p.global_slots.size());
}

}  // namespace gb
