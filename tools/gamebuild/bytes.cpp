/*
 * Writes and reads numbers and text in little-endian order, whatever the byte order of the host.
 * The wider writers are built from the narrower ones, and floats travel as their raw bits. The
 * writer appends, except for patching a word already there; the reader checks each range before
 * touching it and throws when it does not fit.
 */
#include "gamebuild/bytes.h"

#include <cstring>

#include "gamebuild/error.h"

namespace gb {

void ByteWriter::u16(uint16_t v) {
  u8(uint8_t(v));
  u8(uint8_t(v >> 8));
}

// Lowest byte first: 0x11223344 is stored as 44 33 22 11.
void ByteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; i++) u8(uint8_t(v >> (8 * i)));
}

void ByteWriter::u64(uint64_t v) {
  u32(uint32_t(v));
  u32(uint32_t(v >> 32));
}

// memcpy takes the bits unchanged; reading the float through an integer pointer would be
// undefined.
void ByteWriter::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  u32(bits);
}

void ByteWriter::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  u64(bits);
}

void ByteWriter::bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  data_.insert(data_.end(), b, b + n);
}

void ByteWriter::text(std::string_view s) {
  bytes(s.data(), s.size());
  u8(0);
}

// Pads with zeros, counted from the start of this buffer: align(4) takes 10 bytes to 12. n must
// not be 0.
void ByteWriter::align(uint32_t n) {
  while (data_.size() % n) data_.push_back(0);
}

// Overwrites four bytes that already exist and never grows the buffer.
void ByteWriter::patch32(uint32_t at, uint32_t v) {
  if (at + 4 > data_.size()) throw Error("internal: patch outside the buffer");
  for (int i = 0; i < 4; i++) data_[at + i] = uint8_t(v >> (8 * i));
}

uint32_t ByteWriter::get32(uint32_t at) const {
  if (at + 4 > data_.size()) throw Error("internal: read outside the buffer");
  return uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8 | uint32_t(data_[at + 2]) << 16 |
         uint32_t(data_[at + 3]) << 24;
}

void ByteReader::require(uint64_t at, uint64_t n, const char* what) const {
  if (!contains(at, n))
    throw Error(std::string(what) + " at offset " + std::to_string(at) + " (" + std::to_string(n) +
                " bytes) lies outside the file of " + std::to_string(size_) + " bytes");
}

uint8_t ByteReader::u8(uint64_t at) const {
  require(at, 1, "byte");
  return data_[at];
}

uint16_t ByteReader::u16(uint64_t at) const {
  require(at, 2, "16-bit word");
  return uint16_t(data_[at] | data_[at + 1] << 8);
}

uint32_t ByteReader::u32(uint64_t at) const {
  require(at, 4, "32-bit word");
  // The casts come before the shifts because a byte promoted to int could overflow when shifted by
  // 24.
  return uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8 | uint32_t(data_[at + 2]) << 16 |
         uint32_t(data_[at + 3]) << 24;
}

uint64_t ByteReader::u64(uint64_t at) const {
  require(at, 8, "64-bit word");
  return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32;
}

float ByteReader::f32(uint64_t at) const {
  uint32_t bits = u32(at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

double ByteReader::f64(uint64_t at) const {
  uint64_t bits = u64(at);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The view points into the reader's data without the closing zero, so it must not outlive that
// data. The first check also keeps size_ - at from wrapping.
std::string_view ByteReader::text(uint64_t at) const {
  require(at, 1, "text");
  const void* end = std::memchr(data_ + at, 0, size_ - at);
  if (!end) throw Error("text at offset " + std::to_string(at) + " is not terminated inside the file");
  return std::string_view(reinterpret_cast<const char*>(data_ + at),
                          static_cast<const uint8_t*>(end) - (data_ + at));
}

}  // namespace gb
