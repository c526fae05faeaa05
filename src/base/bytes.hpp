// Little-endian byte writing and a bounds-checked reader, shared by the world file,
// the WAV writer and the network protocol. A reader never reads past its end: a short
// read sets `failed` and yields zeros, so a decoder checks once at the end.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/assert.hpp"

namespace base::bytes {

struct Writer {
  std::vector<uint8_t>& out;

  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
  void u64(uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
  void raw(std::span<const uint8_t> data) { out.insert(out.end(), data.begin(), data.end()); }
  void raw(std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
};

// A u32 written over four bytes already there: a length or a count known only once what
// follows it has been written.
inline void put_u32(std::span<uint8_t> at, uint32_t v) {
  QV_ASSERT(at.size() >= 4 && "a u32 needs four bytes");
  for (int shift = 0; shift < 32; shift += 8) at[static_cast<size_t>(shift / 8)] = static_cast<uint8_t>(v >> shift);
}

struct Reader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  bool failed = false;

  size_t left() const { return failed ? 0 : bytes.size() - pos; }
  // True when n more bytes are there; marks the reader failed otherwise.
  bool need(size_t n) {
    if (failed || bytes.size() - pos < n) {
      failed = true;
      return false;
    }
    return true;
  }
  // True when `count` records of `size` bytes fit in what is left, without overflow.
  bool fits(uint64_t count, size_t size) const {
    return size == 0 || count <= left() / size;
  }
  uint8_t u8() { return need(1) ? bytes[pos++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
    pos += 4;
    return v;
  }
  uint64_t u64() {
    if (!need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes[pos + i]) << (8 * i);
    pos += 8;
    return v;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  float f32() { return std::bit_cast<float>(u32()); }
  // The next n bytes, or an empty span (and failed) when fewer are left.
  std::span<const uint8_t> raw(size_t n) {
    if (!need(n)) return {};
    auto part = bytes.subspan(pos, n);
    pos += n;
    return part;
  }
};

}  // namespace base::bytes
