// The bytecode format: instruction word layout, opcodes, data types, instance selectors and
// variable-reference bits. Shared by the interpreter and the game-building tools so that the
// two can never disagree. Plain constants and tiny helpers only; no dependencies.
#pragma once

#include <cstdint>
#include <cstring>

namespace bc {

// ---------------------------------------------------------------------------------------------
// Instruction word (32 bits, little-endian, 4-byte aligned)
//   bits 24-31  opcode byte; the handler slot is opcode & 0x1F
//   bit  30     an operand follows the word (its size depends on t1 alone)
//   bits 16-19  first data type t1 (the top stack entry)
//   bits 20-23  second data type t2 (the entry below it)
//   bits  0-15  signed 16-bit immediate; compare kind / operator mode in bits 8-11
//   bits  0-22  branch, pushenv, popenv: signed offset in words from the instruction itself
//   bit  23     pushenv: the object form
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kOperandBit = 0x40000000u;
constexpr uint32_t kPushEnvObjectBit = 0x00800000u;
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;  // break with immediate 0

// The instruction word at p (the code is 4-byte aligned within its image, which need not be).
inline uint32_t word_at(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

constexpr uint8_t opcode(uint32_t w) { return uint8_t(w >> 24); }
constexpr uint32_t slot(uint32_t w) { return (w >> 24) & 0x1Fu; }
constexpr bool has_operand(uint32_t w) { return (w & kOperandBit) != 0; }
constexpr uint32_t t1(uint32_t w) { return (w >> 16) & 0xFu; }
constexpr uint32_t t2(uint32_t w) { return (w >> 20) & 0xFu; }
constexpr uint32_t type_byte(uint32_t w) { return (w >> 16) & 0xFFu; }  // t1 | t2 << 4
constexpr int32_t imm16(uint32_t w) { return int16_t(uint16_t(w & 0xFFFFu)); }
constexpr uint32_t mode(uint32_t w) { return (w >> 8) & 0xFu; }  // compare kind, operator mode
constexpr int32_t branch_offset(uint32_t w) {  // in words, relative to the instruction
  return int32_t(w << 9) >> 9;
}
constexpr bool pushenv_object_form(uint32_t w) { return (w & kPushEnvObjectBit) != 0; }

constexpr uint32_t make_word(uint8_t op, uint32_t type1, uint32_t type2, int32_t imm) {
  return uint32_t(op) << 24 | (type1 & 0xFu) << 16 | (type2 & 0xFu) << 20 | (uint32_t(imm) & 0xFFFFu);
}
// Branch family: offset in words relative to the instruction's own address.
constexpr uint32_t make_branch(uint8_t op, int32_t words, bool object_form = false) {
  return uint32_t(op) << 24 | (object_form ? kPushEnvObjectBit : 0u) | (uint32_t(words) & 0x7FFFFFu);
}
constexpr int32_t kBranchMin = -(1 << 22);
constexpr int32_t kBranchMax = (1 << 22) - 1;

// ---------------------------------------------------------------------------------------------
// Opcode bytes (bytecode version 15 and above)
// ---------------------------------------------------------------------------------------------

namespace op {
constexpr uint8_t Popv = 0x05;
constexpr uint8_t Conv = 0x07;
constexpr uint8_t Mul = 0x08;
constexpr uint8_t Div = 0x09;
constexpr uint8_t Rem = 0x0A;
constexpr uint8_t Mod = 0x0B;
constexpr uint8_t Add = 0x0C;
constexpr uint8_t Sub = 0x0D;
constexpr uint8_t And = 0x0E;
constexpr uint8_t Or = 0x0F;
constexpr uint8_t Xor = 0x10;
constexpr uint8_t Neg = 0x11;
constexpr uint8_t Not = 0x12;
constexpr uint8_t Shl = 0x13;
constexpr uint8_t Shr = 0x14;
constexpr uint8_t Set = 0x15;      // compare; kind in bits 8-11
constexpr uint8_t Pop = 0x45;
constexpr uint8_t Pushv = 0x80;
constexpr uint8_t PushI = 0x84;    // push the immediate as int32
constexpr uint8_t Dup = 0x86;
constexpr uint8_t CallV = 0x99;    // call the value on the stack
constexpr uint8_t Ret = 0x9C;
constexpr uint8_t Exit = 0x9D;
constexpr uint8_t Popz = 0x9E;
constexpr uint8_t B = 0xB6;
constexpr uint8_t Bt = 0xB7;
constexpr uint8_t Bf = 0xB8;
constexpr uint8_t PushEnv = 0xBA;
constexpr uint8_t PopEnv = 0xBB;
constexpr uint8_t Push = 0xC0;
constexpr uint8_t PushL = 0xC1;
constexpr uint8_t PushG = 0xC2;
constexpr uint8_t PushB = 0xC3;
constexpr uint8_t Call = 0xD9;     // call a function by index (operand)
constexpr uint8_t Break = 0xFF;
}  // namespace op

// Handler slots (opcode & 0x1F).
namespace slot_id {
constexpr uint32_t Push = 0, PushLocal = 1, PushGlobal = 2, PushBuiltin = 3, PushI = 4, Pop = 5,
                   Dup = 6, Conv = 7, Mul = 8, Div = 9, Rem = 10, Mod = 11, Add = 12, Sub = 13,
                   And = 14, Or = 15, Xor = 16, Neg = 17, Not = 18, Shl = 19, Shr = 20, Set = 21,
                   Branch = 22, BranchTrue = 23, BranchFalse = 24, Call = 25, PushEnv = 26,
                   PopEnv = 27, Ret = 28, Exit = 29, PopNull = 30, Break = 31;
}

struct OpcodeInfo {
  uint8_t opcode;
  const char* mnemonic;
};

// Every opcode byte the compiler produces, with its mnemonic.
constexpr OpcodeInfo kOpcodes[] = {
    {op::Popv, "popv"},    {op::Conv, "conv"},     {op::Mul, "mul"},       {op::Div, "div"},
    {op::Rem, "rem"},      {op::Mod, "mod"},       {op::Add, "add"},       {op::Sub, "sub"},
    {op::And, "and"},      {op::Or, "or"},         {op::Xor, "xor"},       {op::Neg, "neg"},
    {op::Not, "not"},      {op::Shl, "shl"},       {op::Shr, "shr"},       {op::Set, "set"},
    {op::Pop, "pop"},      {op::Pushv, "pushv"},   {op::PushI, "push.i"},  {op::Dup, "dup"},
    {op::CallV, "call"},   {op::Call, "call"},     {op::Ret, "ret"},       {op::Exit, "exit"},
    {op::Popz, "popz"},    {op::B, "b"},           {op::Bt, "bt"},         {op::Bf, "bf"},
    {op::PushEnv, "pushenv"}, {op::PopEnv, "popenv"}, {op::Push, "push"},  {op::PushL, "push.l"},
    {op::PushG, "push.g"}, {op::PushB, "push.b"},  {op::Break, "break"},
};

constexpr const char* mnemonic(uint8_t opc) {
  for (const OpcodeInfo& i : kOpcodes)
    if (i.opcode == opc) return i.mnemonic;
  return nullptr;
}

constexpr bool is_branch(uint8_t opc) {
  return opc == op::B || opc == op::Bt || opc == op::Bf || opc == op::PushEnv || opc == op::PopEnv;
}

// Comparison kinds of set (bits 8-11).
namespace cmp {
constexpr uint32_t None = 0, Lt = 1, Le = 2, Eq = 3, Ne = 4, Ge = 5, Gt = 6,  // typed
    JsLt = 7, JsGt = 8, JsLe = 9, JsGe = 10, JsIn = 11, JsEq = 12, JsNe = 13, JsStrictEq = 14,
                   JsStrictNe = 15;
}

// Old-layout files (bytecode version 14 and below) number the opcodes differently: the new
// opcode number (bits 24-28) is kOldOpcodeRemap[old opcode & 0x1F]; bits 29-31 and 0-23 are kept.
// Old opcodes 17-22 were one compare instruction each; their kind becomes (old opcode - 16).
constexpr uint8_t kOldOpcodeRemap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                         15, 16, 17, 18, 19, 20, 21, 21, 21, 21, 21,
                                         21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

// ---------------------------------------------------------------------------------------------
// Data types (t1, t2)
// ---------------------------------------------------------------------------------------------

namespace type {
constexpr uint32_t Double = 0, Float = 1, Int = 2, Long = 3, Bool = 4, Variable = 5, String = 6,
                   DebugString = 7, Delete = 8, Unset = 9, Empty = 15;
}

// Suffix of each data type (".d" etc. without the dot); nullptr for the unused codes 10-14.
constexpr const char* kTypeSuffix[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u",
                                         nullptr, nullptr, nullptr, nullptr, nullptr, "e"};

// Bytes of the operand that follows a word with bit 30 set, by t1.
constexpr uint32_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
// The operand size used when rewriting old-layout code: type 7 had no operand there.
constexpr uint32_t kOldOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Bytes a stack entry of each type occupies.
constexpr uint32_t kStackSize[16] = {8, 4, 4, 8, 4, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr uint32_t operand_size(uint32_t w) { return has_operand(w) ? kOperandSize[t1(w)] : 0; }
// Bytes from this instruction to the next.
constexpr uint32_t instruction_size(uint32_t w) { return 4 + operand_size(w); }

// ---------------------------------------------------------------------------------------------
// Instance selectors (the immediate of variable accesses, or an int32 popped from the stack)
// ---------------------------------------------------------------------------------------------

namespace sel {
constexpr int32_t Self = -1, Other = -2, All = -3, Noone = -4, Global = -5,
                  Builtin = -6,        // the global when the name is a global, else self
                  Local = -7,
                  LocalOrSelf = -8,    // the local slot when it reads, else self
                  Property = -9,       // a property of the object value on the stack
                  Element = -10,       // element or property of the object on the stack, by key
                  Scoped = -11,        // along the global scope chain
                  LocalChain = -12,    // first locals object along the scope chain holding it
                  Argument = -13,      // argument (id & 0xFF), (id >> 8) & 0xFF levels up
                  Invalid = -14;
constexpr int32_t kInstanceIdBase = 100000;  // selectors from here on are instance ids
}  // namespace sel

// ---------------------------------------------------------------------------------------------
// Variable reference (operand of push, pop, push.l, push.g, push.b)
//   bits 0-27  variable id (below 100,000 built-in; 100,000 + slot user; 10,100,000 "arguments")
//   bit  28    pop only: clear bit 1 (configurable) of the stored value's flags
//   bit  29    the selector is the instruction's immediate; clear: an int32 is popped for it
//   bit  30    add 100,000 to the selector (an instance id)
//   bit  31    no array index; clear: a packed int32 index is popped first
// Before linking, the low bits hold the distance in bytes to the next reference of the same
// variable (28 bits sign-extended; 29 bits in old-layout files).
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kVarIdMask = 0x0FFFFFFFu;
constexpr uint32_t kVarNoConfigBit = 0x10000000u;
constexpr uint32_t kVarSelectorImmBit = 0x20000000u;
constexpr uint32_t kVarInstanceIdBit = 0x40000000u;
constexpr uint32_t kVarNoIndexBit = 0x80000000u;
constexpr uint32_t kVarFlagsMask = 0xF0000000u;
constexpr uint32_t kOldVarLinkMask = 0x1FFFFFFFu;

constexpr int32_t kBuiltinVarLimit = 10000;
constexpr int32_t kUserVarBase = 100000;
constexpr int32_t kArgumentsVarId = 10100000;
constexpr int32_t kArgumentsSlot = 10000000;

constexpr int32_t var_id(uint32_t ref) { return int32_t(ref & kVarIdMask); }
constexpr bool var_has_index(uint32_t ref) { return (ref & kVarNoIndexBit) == 0; }
constexpr bool var_selector_is_imm(uint32_t ref) { return (ref & kVarSelectorImmBit) != 0; }
constexpr bool var_selector_is_instance(uint32_t ref) { return (ref & kVarInstanceIdBit) != 0; }
constexpr bool var_no_config(uint32_t ref) { return (ref & kVarNoConfigBit) != 0; }
// The chain link of an unlinked reference, in bytes (new layout: 28 bits, old layout: 29 bits).
constexpr int32_t var_link(uint32_t ref) { return int32_t(ref << 4) >> 4; }
constexpr int32_t old_var_link(uint32_t ref) { return int32_t(ref << 3) >> 3; }
constexpr uint32_t var_patch(uint32_t ref, int32_t id) {
  return (ref & kVarFlagsMask) | (uint32_t(id) & kVarIdMask);
}

// ---------------------------------------------------------------------------------------------
// Function index space (operand of call.i)
// ---------------------------------------------------------------------------------------------

constexpr int32_t kScriptFunctionBase = 100000;     // script index + 100,000
constexpr int32_t kScriptExecuteIndex = 499999;     // script_execute
constexpr int32_t kExtensionFunctionBase = 500000;  // extension function index + 500,000

// Break immediates.
constexpr int32_t kBreakArrayCheck = -1;
constexpr int32_t kBreakStop = 0;

// Popenv's break form: type byte 0xF0 ends the with-block at once.
constexpr uint32_t kPopEnvBreakTypeByte = 0xF0;

// Code entry flags (bits 13-15 of the argument word).
constexpr uint32_t kCodeWantsArguments = 1, kCodeLocalsOutlive = 2, kCodeNoLocals = 4;
constexpr uint32_t kCodeArgCountMask = 0x1FFF;

}  // namespace bc
