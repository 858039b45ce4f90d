// The textual names shared by the assembler and the disassembler: how each opcode is written,
// the instance selector and comparison kind names, and the data type suffixes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gb::syntax {

// How an instruction's operands are written.
enum class Form {
  Plain,    // mnemonic[.t1[.t2]] [immediate]
  Set,      // set.t1.t2 KIND
  Push,     // push.T constant | push.v VARREF
  PushVar,  // push.l.v / push.g.v / push.b.v VARREF
  PushImm,  // push.i.T IMMEDIATE
  Pop,      // pop.t1.t2 VARREF, or pop.e.T IMMEDIATE (the swap form)
  SelOnly,  // pushv.T SELECTOR, popv.t1.t2 SELECTOR
  Call,     // call.i FUNCTION ARGC | call.v ARGC
  Branch,   // b / bt / bf / pushenv [object] / popenv TARGET, popenv break
};

struct OpSyntax {
  uint8_t opcode;
  const char* name;  // the mnemonic without type suffixes ("push.l" for 0xC1)
  Form form;
};

const OpSyntax* find_opcode(uint8_t opcode);
// Every opcode, for table-driven tests.
const OpSyntax* all_opcodes(size_t* count);

std::optional<uint32_t> type_from_suffix(std::string_view s);
const char* type_suffix(uint32_t type);  // nullptr for types 10-14

std::optional<int32_t> selector_from_name(std::string_view s);
const char* selector_name(int32_t sel);  // nullptr when the selector has no name

std::optional<uint32_t> compare_from_name(std::string_view s);
const char* compare_name(uint32_t kind);

}  // namespace gb::syntax
