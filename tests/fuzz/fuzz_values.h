// The numbers the parameter fuzz targets draw from their input.  Most byte
// codes give the small values that the targets' seeds spell; a few escape
// codes take the next bytes as a number from the whole range of its type,
// so that any count, handle or real a script or a network peer could send
// is tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  bool More() const { return pos_ < size_; }
  // The next byte; 0 past the end.
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  // A signed byte; the code -128 takes the next 4 bytes as a 32-bit
  // integer, -127 the next 8 as a 64-bit one (little-endian).
  long Int() {
    int8_t code = static_cast<int8_t>(Byte());
    if (code == -128)
      return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(Bytes(4))));
    if (code == -127)
      return static_cast<long>(static_cast<int64_t>(Bytes(8)));
    return code;
  }

  // (code - 128) / 32: values in [-4, 4) in steps of 1/32, 0 included.
  // Escapes: 248 the next 8 bytes as an IEEE double (any value: huge, tiny,
  // subnormal, infinite, NaN), 249 the next 4 as a 32-bit integer, 250 +inf,
  // 251 -inf, 252 NaN, 253 1e300, 254 -1e-300.
  double Real() {
    uint8_t code = Byte();
    switch (code) {
      case 248: {
        uint64_t bits = Bytes(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      }
      case 249:
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(Bytes(4))));
      case 250:
        return std::numeric_limits<double>::infinity();
      case 251:
        return -std::numeric_limits<double>::infinity();
      case 252:
        return std::numeric_limits<double>::quiet_NaN();
      case 253:
        return 1e300;
      case 254:
        return -1e-300;
      default:
        return (static_cast<int>(code) - 128) / 32.0;
    }
  }

 private:
  // n bytes as a little-endian number.
  uint64_t Bytes(int n) {
    uint64_t v = 0;
    for (int k = 0; k < n; k++)
      v |= static_cast<uint64_t>(Byte()) << (8 * k);
    return v;
  }

  const uint8_t *data_;
  size_t size_, pos_ = 0;
};
