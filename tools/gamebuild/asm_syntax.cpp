/*
 * Translates between the written names of bytecode elements and their numbers by searching small
 * constant tables. Reading and printing a name use the same table, so the two directions cannot
 * drift apart. Unknown input gives nullopt or nullptr rather than an error, which leaves the
 * wording of the message to the caller. Returned pointers refer to static data and must not be
 * freed.
 */
#include "gamebuild/asm_syntax.h"

#include "vm/code/bytecode.h"

namespace gb::syntax {

namespace op = bc::op;

// The name "call" stands in two rows, so a search by name must also look at the type. The dot in
// "push.i" is part of the mnemonic, not the start of a type suffix.
static const OpSyntax kOps[] = {
    {op::Popv, "popv", Form::SelOnly},   {op::Conv, "conv", Form::Plain},
    {op::Mul, "mul", Form::Plain},       {op::Div, "div", Form::Plain},
    {op::Rem, "rem", Form::Plain},       {op::Mod, "mod", Form::Plain},
    {op::Add, "add", Form::Plain},       {op::Sub, "sub", Form::Plain},
    {op::And, "and", Form::Plain},       {op::Or, "or", Form::Plain},
    {op::Xor, "xor", Form::Plain},       {op::Neg, "neg", Form::Plain},
    {op::Not, "not", Form::Plain},       {op::Shl, "shl", Form::Plain},
    {op::Shr, "shr", Form::Plain},       {op::Set, "set", Form::Set},
    {op::Pop, "pop", Form::Pop},         {op::Pushv, "pushv", Form::SelOnly},
    {op::PushI, "push.i", Form::PushImm}, {op::Dup, "dup", Form::Plain},
    {op::CallV, "call", Form::Call},     {op::Call, "call", Form::Call},
    {op::Ret, "ret", Form::Plain},       {op::Exit, "exit", Form::Plain},
    {op::Popz, "popz", Form::Plain},     {op::B, "b", Form::Branch},
    {op::Bt, "bt", Form::Branch},        {op::Bf, "bf", Form::Branch},
    {op::PushEnv, "pushenv", Form::Branch}, {op::PopEnv, "popenv", Form::Branch},
    {op::Push, "push", Form::Push},      {op::PushL, "push.l", Form::PushVar},
    {op::PushG, "push.g", Form::PushVar}, {op::PushB, "push.b", Form::PushVar},
    {op::Break, "break", Form::Plain},
};

const OpSyntax* find_opcode(uint8_t opcode) {
  for (const OpSyntax& o : kOps)
    if (o.opcode == opcode) return &o;
  return nullptr;
}

const OpSyntax* all_opcodes(size_t* count) {
  *count = sizeof kOps / sizeof kOps[0];
  return kOps;
}

std::optional<uint32_t> type_from_suffix(std::string_view s) {
  // Types without a suffix have a null entry, which must be skipped before the comparison because
  // a string_view cannot be built from null.
  for (uint32_t t = 0; t < 16; t++)
    if (bc::kTypeSuffix[t] && s == bc::kTypeSuffix[t]) return t;
  return std::nullopt;
}

const char* type_suffix(uint32_t type) { return type < 16 ? bc::kTypeSuffix[type] : nullptr; }

struct Named {
  int32_t value;
  const char* name;
};

static const Named kSelectors[] = {
    {bc::sel::Self, "self"},   {bc::sel::Other, "other"},     {bc::sel::All, "all"},
    {bc::sel::Noone, "noone"}, {bc::sel::Global, "global"},   {bc::sel::Builtin, "builtin"},
    {bc::sel::Local, "local"}, {bc::sel::Argument, "argument"},
};

std::optional<int32_t> selector_from_name(std::string_view s) {
  for (const Named& n : kSelectors)
    if (s == n.name) return n.value;
  return std::nullopt;
}

const char* selector_name(int32_t sel) {
  for (const Named& n : kSelectors)
    if (n.value == sel) return n.name;
  return nullptr;
}

// The position in the table is the encoded kind, so "eq" is 3; moving an entry changes the code
// that is produced.
static const char* const kCompare[16] = {"none",   "lt",     "le",    "eq",    "ne",    "ge",
                                         "gt",     "js_lt",  "js_gt", "js_le", "js_ge", "js_in",
                                         "js_eq",  "js_ne",  "js_seq", "js_sne"};

std::optional<uint32_t> compare_from_name(std::string_view s) {
  for (uint32_t k = 0; k < 16; k++)
    if (s == kCompare[k]) return k;
  return std::nullopt;
}

const char* compare_name(uint32_t kind) { return kind < 16 ? kCompare[kind] : nullptr; }

}  // namespace gb::syntax
