// The link plan: which VARI and FUNC entry every reference of the code belongs to, and the ids
// the loader will give the variables (instance and global slots in order of first use, local
// slots from each code entry's own list, built-ins looked up by name). A built-in's name may
// have both a lookup entry (instance context) and instance or global entries (through a value,
// the scope chain, global.NAME): the lookup entry comes first.
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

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

// A kind -6 entry looks its name up among the global names first, then among the instance
// names, and only then among the built-ins: a kind -1 or -5 entry of a built-in's name before it
// would make every instance-context reference of that name (self.x, speed) reach that slot
// instead of the built-in. Each kind -6 entry moves up to just ahead of the first kind -1 or -5
// entry of its name; every other entry keeps its place.
void put_lookups_first(BuildContext& ctx) {
  std::map<std::string, size_t> lookup;  // name -> its kind -6 entry
  for (size_t i = 0; i < ctx.vars.size(); i++)
    if (ctx.vars[i].kind == kKindLookup) lookup.emplace(ctx.vars[i].name, i);
  std::vector<uint32_t> moved_to(ctx.vars.size(), UINT32_MAX);
  std::vector<LinkedVar> ordered;
  auto place = [&](size_t i) {
    moved_to[i] = uint32_t(ordered.size());
    ordered.push_back(std::move(ctx.vars[i]));
  };
  for (size_t i = 0; i < moved_to.size(); i++) {
    if (moved_to[i] != UINT32_MAX) continue;
    const int32_t kind = ctx.vars[i].kind;
    if (kind == kKindInstance || kind == kKindGlobal) {
      auto it = lookup.find(ctx.vars[i].name);
      if (it != lookup.end() && moved_to[it->second] == UINT32_MAX) place(it->second);
    }
    place(i);
  }
  ctx.vars = std::move(ordered);
  for (std::vector<uint32_t>& refs : ctx.code_vars)
    for (uint32_t& index : refs) index = moved_to[index];
}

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
  put_lookups_first(ctx);
  ctx.instance_count = uint32_t(p.instance_slots.size());
  ctx.global_count = p.object_globals ? ctx.instance_count : uint32_t(p.global_slots.size());
}

}  // namespace gb
