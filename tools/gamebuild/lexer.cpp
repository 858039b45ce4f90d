/*
 * Turns a line of text into tokens, writes text back as a quoted token, and parses number
 * spellings. The tokenizer walks the line once with a single index and does not interpret numbers;
 * a caller passes a token's text to parse_int or parse_real. Those two answer an empty optional
 * for a spelling they reject, while tokenize throws. The functions share no state besides the hex
 * digit helper, so they can be called in any order.
 */
#include "gamebuild/lexer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "gamebuild/error.h"

namespace gb {

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Separators leave no trace, so "a,,b" gives two tokens and no empty one between them.
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      i++;
    } else if (c == ';') {
      break;
    } else if (c == '"') {
      Token t;
      // The flag lets a caller tell "12" in quotes from the bare word 12, and an empty string
      // still yields a token.
      t.quoted = true;
      i++;
      for (;;) {
        if (i >= line.size()) throw Error("unterminated string");
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          t.text += d;
          continue;
        }
        if (i >= line.size()) throw Error("unterminated string");
        char e = line[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          // The NUL becomes an ordinary character of the std::string and does not end it.
          case '0': t.text += '\0'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'x': {
            // Exactly two digits are taken, so \x414 is the character 0x41 followed by a plain
            // '4'. The bounds tests keep an escape at the end of the line from reading past it.
            int h = i < line.size() ? hex_digit(line[i]) : -1;
            int l = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
            if (h < 0 || l < 0) throw Error("bad \\x escape in string");
            t.text += char(h * 16 + l);
            i += 2;
            break;
          }
          default: throw Error(std::string("unknown escape \\") + e + " in string");
        }
      }
      out.push_back(std::move(t));
    } else {
      size_t start = i;
      // A quote or ';' ends a word even without a space: ab"cd" gives the word ab and the quoted
      // token cd.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' &&
             line[i] != ';' && line[i] != '"' && line[i] != '\r')
        i++;
      out.push_back(Token{std::string(line.substr(start, i - start)), false});
    }
  }
  return out;
}

std::string quote(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, because a negative char would pass the u < 0x20 test and index the hex table out
    // of range; bytes from 0x80 up are copied as they are.
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::optional<int64_t> parse_int(std::string_view s) {
  bool neg = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  if (i >= s.size()) return std::nullopt;
  uint64_t v = 0;
  // More than two characters are required, so a bare "0x" falls to the decimal branch and is
  // rejected at the 'x'.
  if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    // Sixteen digits fill 64 bits; one more would push the leading digit out unnoticed.
    if (s.size() - i > 16) return std::nullopt;
    for (; i < s.size(); i++) {
      int d = hex_digit(s[i]);
      if (d < 0) return std::nullopt;
      v = v * 16 + uint64_t(d);
    }
  } else {
    for (; i < s.size(); i++) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      uint64_t d = uint64_t(s[i] - '0');
      // Tested before multiplying, so that v * 10 + d cannot wrap.
      if (v > (UINT64_MAX - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
  }
  // Hexadecimal spellings may use the whole 64 bits; decimal ones must fit a signed value.
  return neg ? int64_t(0 - v) : int64_t(v);
}

std::optional<double> parse_real(std::string_view s) {
  if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (s == "inf") return std::numeric_limits<double>::infinity();
  if (s == "-inf") return -std::numeric_limits<double>::infinity();
  if (s.empty()) return std::nullopt;
  if (auto i = parse_int(s); i && s.find('x') == std::string_view::npos) return double(*i);
  // strtod needs a terminating NUL, which a string_view does not promise.
  std::string tmp(s);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(tmp.c_str(), &end);
  // The whole text must be consumed. The letter test turns away spellings strtod accepts by
  // itself, such as hexadecimal floats, "NAN" and "infinity"; the three allowed names were handled
  // above.
  if (end != tmp.c_str() + tmp.size() || tmp.find_first_of("xXnN") != std::string::npos) return std::nullopt;
  return v;
}

}  // namespace gb
