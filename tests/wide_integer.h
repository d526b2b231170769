// tests/wide_integer.h: TestUint128, an unsigned 128-bit integer for the
// exact oracles of the real arithmetic's tests: unsigned __int128 where
// the compiler has it, else a plain two-halves class with the operators
// the oracles use, kept apart from the product's own wide arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SIZEOF_INT128__)
// __extension__ keeps GCC and Clang from warning about the non-standard type in pedantic builds.
__extension__ typedef unsigned __int128 TestUint128;
#else
// The value is high_ * 2^64 + low_, and arithmetic wraps modulo 2^128 like the built-in type.
// Operators take their operands by value, so the compound forms can assign over *this.
class TestUint128 {
 public:
  TestUint128() = default;
  // Implicit, so that plain integers mix into expressions such as *this + 1 below; high_ stays
  // zero.
  TestUint128(uint64_t low) : low_(low) {}  // NOLINT: as a built-in
  explicit operator uint64_t() const { return low_; }
  explicit operator int() const { return static_cast<int>(low_); }
  // Rounded once: the top 64 bits with a sticky bit for the rest.
  explicit operator double() const {
    if (high_ == 0) return static_cast<double>(low_);
    // Finds the top set bit of high_. With high_ = 5 the loop stops at 66, and 66 - 63 = 3 matches
    // a bit length of 67 less 64.
    int shift = 64;
    while ((high_ >> (shift - 64)) > 1 && shift < 128) ++shift;
    shift -= 63;  // the number's bit length less 64
    TestUint128 top = *this >> shift;
    bool rest = (top << shift) != *this;
    // The top bit of top.low_ is set, so bit 0 lies well below a double's 53 bits. Setting it only
    // tells a value just above a halfway point from an exact tie; ldexp then scales without
    // rounding again.
    return std::ldexp(static_cast<double>(top.low_ | (rest ? 1 : 0)), shift);
  }

  friend TestUint128 operator+(TestUint128 a, TestUint128 b) {
    TestUint128 x;
    x.low_ = a.low_ + b.low_;
    // An unsigned sum that wrapped is smaller than either operand, which gives the carry.
    x.high_ = a.high_ + b.high_ + (x.low_ < a.low_ ? 1 : 0);
    return x;
  }
  friend TestUint128 operator-(TestUint128 a, TestUint128 b) {
    TestUint128 x;
    x.low_ = a.low_ - b.low_;
    x.high_ = a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0);
    return x;
  }
  // Schoolbook, in 32-bit limbs, modulo 2^128.
  friend TestUint128 operator*(TestUint128 a, TestUint128 b) {
    uint64_t x[4] = {}, p[4], q[4];
    a.Limbs(p);
    b.Limbs(q);
    for (int i = 0; i < 4; ++i) {
      uint64_t carry = 0;
      // Stopping at i + j = 3 drops the limbs worth 2^128 or more.
      for (int j = 0; i + j < 4; ++j) {
        uint64_t product = p[i] * q[j];  // below 2^64
        uint64_t low = (product & 0xFFFFFFFFu) + x[i + j] + carry;
        // The product plus two 32-bit values is at most 2^64 - 1, so the carry fits in 32 bits
        // again.
        carry = (product >> 32) + (low >> 32);
        x[i + j] = low & 0xFFFFFFFFu;
      }
    }
    TestUint128 r;
    r.high_ = (x[3] << 32) | x[2];
    r.low_ = (x[1] << 32) | x[0];
    return r;
  }
  friend TestUint128 operator/(TestUint128 n, TestUint128 d) {
    TestUint128 q, r;
    DivMod(n, d, &q, &r);
    return q;
  }
  friend TestUint128 operator%(TestUint128 n, TestUint128 d) {
    TestUint128 q, r;
    DivMod(n, d, &q, &r);
    return r;
  }
  friend TestUint128 operator<<(TestUint128 a, int bits) {
    TestUint128 x;
    // Must come first: a zero count would reach the shift by 64 - bits below, which is undefined
    // for a 64-bit operand.
    if (bits == 0) return a;
    if (bits >= 128) return x;
    if (bits >= 64) {
      x.high_ = a.low_ << (bits - 64);
    } else {
      x.high_ = (a.high_ << bits) | (a.low_ >> (64 - bits));
      x.low_ = a.low_ << bits;
    }
    return x;
  }
  friend TestUint128 operator>>(TestUint128 a, int bits) {
    TestUint128 x;
    if (bits == 0) return a;
    // x is still zero from its member initializers.
    if (bits >= 128) return x;
    if (bits >= 64) {
      x.low_ = a.high_ >> (bits - 64);
    } else {
      x.low_ = (a.low_ >> bits) | (a.high_ << (64 - bits));
      x.high_ = a.high_ >> bits;
    }
    return x;
  }
  friend bool operator==(TestUint128 a, TestUint128 b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend bool operator!=(TestUint128 a, TestUint128 b) { return !(a == b); }
  friend bool operator<(TestUint128 a, TestUint128 b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend bool operator>(TestUint128 a, TestUint128 b) { return b < a; }
  friend bool operator<=(TestUint128 a, TestUint128 b) { return !(b < a); }
  friend bool operator>=(TestUint128 a, TestUint128 b) { return !(a < b); }
  TestUint128& operator*=(TestUint128 b) { return *this = *this * b; }
  TestUint128& operator/=(TestUint128 b) { return *this = *this / b; }
  TestUint128& operator<<=(int bits) { return *this = *this << bits; }
  TestUint128& operator>>=(int bits) { return *this = *this >> bits; }
  TestUint128& operator++() { return *this = *this + 1; }

 private:
  bool Bit(int i) const {
    return ((i >= 64 ? high_ >> (i - 64) : low_ >> i) & 1) != 0;
  }
  void Limbs(uint64_t* limbs) const {
    limbs[0] = low_ & 0xFFFFFFFFu;
    limbs[1] = low_ >> 32;
    limbs[2] = high_ & 0xFFFFFFFFu;
    limbs[3] = high_ >> 32;
  }
  // Long division: in 64 bits when both fit, else a bit at a time.
  static void DivMod(TestUint128 n, TestUint128 d, TestUint128* q,
                     TestUint128* r) {
    if (n.high_ == 0 && d.high_ == 0) {
      *q = n.low_ / d.low_;
      *r = n.low_ % d.low_;
      return;
    }
    *q = 0;
    *r = 0;
    // Brings down the bits of n from the top, with r as the running remainder. For 2^64 / 3, r
    // goes 1, 2, then 4, which leaves 1 and sets quotient bit 62; the pattern repeats on every
    // even bit down to 0, leaving remainder 1.
    for (int i = 127; i >= 0; --i) {
      *r = (*r << 1) + (n.Bit(i) ? 1 : 0);
      if (*r >= d) {
        *r = *r - d;
        *q = *q + (TestUint128(1) << i);
      }
    }
  }

  // The operators rely on these zero initializers when they fill only one half.
  uint64_t high_ = 0;
  uint64_t low_ = 0;
};
#endif
