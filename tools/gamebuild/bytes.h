// Little-endian byte buffers: a growable writer with in-place patching, and a bounds-checked
// reader that turns every out-of-range access into a gb::Error instead of a crash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gb {

class ByteWriter {
 public:
  uint32_t size() const { return uint32_t(data_.size()); }
  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t>& data() { return data_; }

  void u8(uint8_t v) { data_.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void i32(int32_t v) { u32(uint32_t(v)); }
  void u64(uint64_t v);
  void f32(float v);
  void f64(double v);
  void bytes(const void* p, size_t n);
  void text(std::string_view s);  // the characters and a terminating NUL
  void zeros(uint32_t n) { data_.resize(data_.size() + n, 0); }
  void align(uint32_t n = 4);
  // Reserves a 32-bit word for later patching and returns its position.
  uint32_t reserve32() { uint32_t at = size(); u32(0); return at; }
  void patch32(uint32_t at, uint32_t v);
  uint32_t get32(uint32_t at) const;

 private:
  std::vector<uint8_t> data_;
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool contains(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }

  uint8_t u8(uint64_t at) const;
  uint16_t u16(uint64_t at) const;
  uint32_t u32(uint64_t at) const;
  int32_t i32(uint64_t at) const { return int32_t(u32(at)); }
  uint64_t u64(uint64_t at) const;
  float f32(uint64_t at) const;
  double f64(uint64_t at) const;
  // A NUL-terminated text starting at an absolute offset; the NUL must lie inside the data.
  std::string_view text(uint64_t at) const;
  void require(uint64_t at, uint64_t n, const char* what) const;

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace gb
