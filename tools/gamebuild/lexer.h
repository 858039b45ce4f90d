// Splits one line of a game description or of assembly into tokens: words, numbers and
// double-quoted strings (with C escapes). ';' starts a comment; commas separate like spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gb {

struct Token {
  std::string text;     // unescaped contents for a quoted token
  bool quoted = false;
};

// Throws gb::Error on an unterminated string or a bad escape.
std::vector<Token> tokenize(std::string_view line);

// Writes a text as a double-quoted token that tokenize() reads back unchanged.
std::string quote(std::string_view text);

// Number parsing shared by the assembler and the description reader. Integers may be decimal,
// 0x hexadecimal or negative; reals also accept "nan", "inf" and "-inf".
std::optional<int64_t> parse_int(std::string_view s);
std::optional<double> parse_real(std::string_view s);

}  // namespace gb
