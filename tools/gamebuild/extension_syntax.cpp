/*
 * Turns one tokenised line of an extension block into a record on the package. The first token
 * picks the handler, and a function joins the last file added, so lines must arrive in written
 * order. Records are built locally and appended last, so a line that throws leaves the package
 * unchanged.
 */
#include "gamebuild/extension_syntax.h"

#include "gamebuild/error.h"

namespace gb {

namespace {

// A quoted token is refused even if it holds digits.
int32_t number(const Token& t) {
  auto v = t.quoted ? std::nullopt : parse_int(t.text);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) throw Error("expected a number, found '" + t.text + "'");
  return int32_t(*v);
}

int32_t type(const Token& t) {
  if (!t.quoted && t.text == "string") return 1;
  if (!t.quoted && t.text == "real") return 2;
  return number(t);
}

void file(ExtensionPackage& package, const std::vector<Token>& t) {
  // Keyword and library make two tokens and options come in pairs, so an even count guarantees t[i
  // + 1] exists.
  if (t.size() < 2 || t.size() % 2) throw Error("usage: file LIBRARY [init NAME] [final NAME] [kind N]");
  ExtensionFile f;
  f.library = t[1].text;
  for (size_t i = 2; i < t.size(); i += 2) {
    const std::string& key = t[i].text;
    if (key == "init") f.init = t[i + 1].text;
    else if (key == "final") f.final = t[i + 1].text;
    else if (key == "kind") f.kind = number(t[i + 1]);
    else throw Error("unknown file option '" + key + "'");
  }
  package.files.push_back(std::move(f));
}

void function(ExtensionPackage& package, const std::vector<Token>& t) {
  if (t.size() < 5) throw Error("usage: function NAME EXTERNAL ID [stdcall] RESULT ARG...");
  if (package.files.empty()) throw Error("a function needs a file line before it");
  ExtensionFunction fn;
  fn.name = t[1].text;
  fn.external = t[2].text;
  fn.id = number(t[3]);
  size_t at = 4;
  if (!t[at].quoted && t[at].text == "stdcall") {
    fn.convention = 11;
    // `function f g 1 stdcall` passes the five-token check, but at becomes 5 here, leaving no
    // result type.
    if (++at == t.size()) throw Error("usage: function NAME EXTERNAL ID [stdcall] RESULT ARG...");
  }
  fn.result = type(t[at++]);
  for (; at < t.size(); ++at) fn.args.push_back(type(t[at]));
  package.files.back().functions.push_back(std::move(fn));
}

}  // namespace

// Needs at least one token.
void parse_extension_line(ExtensionPackage& package, const std::vector<Token>& tokens) {
  const std::string& k = tokens[0].text;
  if (k == "file") file(package, tokens);
  else if (k == "function") function(package, tokens);
  else throw Error("unknown extension statement '" + k + "'");
}

}  // namespace gb
