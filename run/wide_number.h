// run/wide_number.h: the exact product of two 64-bit numbers and what
// RealText does with it (shifts, a test against 64 bits, decimal digits),
// in two forms of one interface: unsigned __int128 where the compiler has
// it, and a pair of 64-bit halves multiplied in 32-bit limbs where it does
// not (32-bit ARM). WideNumber is the form a build uses.
#pragma once

#include <cstdint>

// A number below 2^128 as its high and low 64 bits.
class HalvesWide {
 public:
  HalvesWide() = default;
  explicit HalvesWide(uint64_t low) : low_(low) {}

  static HalvesWide Product(uint64_t a, uint64_t b) {
    const uint64_t mask = 0xFFFFFFFFu;
    uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle 32-bit column and its carry: three terms below 2^32 each.
    uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    HalvesWide x;
    x.low_ = (middle << 32) | (p00 & mask);
    x.high_ = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return x;
  }
  // `bits` from 0 to 127.
  HalvesWide ShiftedRight(int bits) const {
    HalvesWide x;
    if (bits == 0) return *this;
    if (bits >= 64) {
      x.low_ = high_ >> (bits - 64);
    } else {
      x.low_ = (low_ >> bits) | (high_ << (64 - bits));
      x.high_ = high_ >> bits;
    }
    return x;
  }
  HalvesWide ShiftedLeft(int bits) const {
    HalvesWide x;
    if (bits == 0) return *this;
    if (bits >= 64) {
      x.high_ = low_ << (bits - 64);
    } else {
      x.high_ = (high_ << bits) | (low_ >> (64 - bits));
      x.low_ = low_ << bits;
    }
    return x;
  }
  bool FitsIn64() const { return high_ == 0; }
  uint64_t Low64() const { return low_; }
  bool IsZero() const { return high_ == 0 && low_ == 0; }
  // Divides by 10 in 32-bit limbs, from the top, and gives the remainder.
  int DivideBy10() {
    uint64_t limbs[4] = {high_ >> 32, high_ & 0xFFFFFFFFu, low_ >> 32,
                         low_ & 0xFFFFFFFFu};
    uint64_t rest = 0;
    for (uint64_t& limb : limbs) {
      uint64_t part = (rest << 32) | limb;
      limb = part / 10;
      rest = part % 10;
    }
    high_ = (limbs[0] << 32) | limbs[1];
    low_ = (limbs[2] << 32) | limbs[3];
    return static_cast<int>(rest);
  }

 private:
  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
// The same on the compiler's 128-bit integer.
class NativeWide {
 public:
  NativeWide() = default;
  explicit NativeWide(uint64_t low) : x_(low) {}

  static NativeWide Product(uint64_t a, uint64_t b) {
    NativeWide x;
    x.x_ = static_cast<Uint128>(a) * b;
    return x;
  }
  NativeWide ShiftedRight(int bits) const { return NativeWide(x_ >> bits); }
  NativeWide ShiftedLeft(int bits) const { return NativeWide(x_ << bits); }
  bool FitsIn64() const { return (x_ >> 64) == 0; }
  uint64_t Low64() const { return static_cast<uint64_t>(x_); }
  bool IsZero() const { return x_ == 0; }
  int DivideBy10() {
    int rest = static_cast<int>(x_ % 10);
    x_ /= 10;
    return rest;
  }

 private:
  __extension__ typedef unsigned __int128 Uint128;
  explicit NativeWide(Uint128 x) : x_(x) {}
  Uint128 x_ = 0;
};
typedef NativeWide WideNumber;
#else
typedef HalvesWide WideNumber;
#endif
