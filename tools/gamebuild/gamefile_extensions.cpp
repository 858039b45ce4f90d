// Decoding the EXTN chunk back into records (gamefile.h).
#include "gamebuild/error.h"
#include "gamebuild/gamefile.h"

namespace gb {

namespace {

// A list {count, offsets} anywhere in the file.
std::vector<uint32_t> offsets(const GameFile& f, uint64_t at, const char* what) {
  // The offsets come back as stored, zeros included, and the caller settles what a zero means:
  // function() throws on it, file() answers an absent record.
  const ByteReader& r = f.r();
  r.require(at, 4, what);
  const int32_t n = r.i32(at);
  // A negative count has to stop here: widened to uint64_t, -1 would turn the size in the next
  // check into 2^64 - 4.
  if (n < 0) throw Error(std::string(what) + " count " + std::to_string(n) + " is negative");
  r.require(at + 4, uint64_t(n) * 4, what);
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < n; i++) out.push_back(r.u32(at + 4 + 4 * uint64_t(i)));
  return out;
}

// Reads the fixed 24 bytes first, whose last word is the argument count, then the type words right
// behind them; with 3 arguments the record spans 24 + 12 = 36 bytes.
FileExtensionFunction function(const GameFile& f, uint32_t at) {
  const ByteReader& r = f.r();
  if (!at) throw Error("an extension function record has offset 0");
  r.require(at, 24, "extension function record");
  FileExtensionFunction fn;
  fn.name = f.text(r.u32(at));
  fn.id = r.i32(at + 4);
  fn.convention = r.i32(at + 8);
  fn.result = r.i32(at + 12);
  fn.external = f.text(r.u32(at + 16));
  const int32_t n = r.i32(at + 20);
  if (n < 0 || n > 16) throw Error("extension function " + fn.name + ": argument count " + std::to_string(n) + " is outside 0..16");
  r.require(at + 24, uint64_t(n) * 4, "extension function argument types");
  for (int32_t i = 0; i < n; i++) fn.args.push_back(r.i32(at + 24 + 4 * uint64_t(i)));
  return fn;
}

FileExtensionFile file(const GameFile& f, uint32_t at) {
  FileExtensionFile file;
  // Unlike in function(), offset 0 is no error: the default record is returned, so the files after
  // it keep their positions.
  if (!at) return file;
  const ByteReader& r = f.r();
  r.require(at, 20, "extension file record");
  file.present = true;
  file.library = f.text(r.u32(at));
  file.final = f.text(r.u32(at + 4));
  file.init = f.text(r.u32(at + 8));
  file.kind = r.i32(at + 12);
  // The function list sits inline: its count is the last word of the 20-byte record.
  for (uint32_t fn : offsets(f, uint64_t(at) + 16, "extension function")) file.functions.push_back(function(f, fn));
  return file;
}

}  // namespace

std::vector<FileExtensionPackage> read_extensions(const GameFile& f) {
  std::vector<FileExtensionPackage> out;
  const ChunkInfo* c = f.find("EXTN");
  if (!c) return out;
  const ByteReader& r = f.r();
  for (uint32_t at : read_pointer_list(f, *c, c->payload, "extension package")) {
    FileExtensionPackage p;
    if (at) {
      r.require(at, 16, "extension package record");
      p.present = true;
      p.name = f.text(r.u32(at));
      f.text(r.u32(at + 4));
      f.text(r.u32(at + 8));
      for (uint32_t file_at : offsets(f, uint64_t(at) + 12, "extension file")) p.files.push_back(file(f, file_at));
    }
    // Pushed for a zero offset too, so an index into the result matches the index in the pointer
    // list.
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace gb
