// run/short_text.h: the short string rule of every text in korvel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

// A short string holds at most 255 bytes.
inline constexpr size_t ShortCapacity = 255;

// memcpy for the short pieces lines are made of: fixed-size copies that
// overlap within the n bytes, so that no library call is made for a name,
// a title or a number. Neither side is touched beyond its n bytes.
inline void CopyBytes(char* to, const char* from, size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {  // 1 to 3 bytes: first, middle and last
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  } else if (n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n <= 64) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else {
    std::memcpy(to, from, n);
  }
}

// A short string assembled from pieces in place: joining keeps the first
// bytes up to the capacity, silently, so a line needs no allocation.
class ShortText {
 public:
  ShortText& operator+=(std::string_view piece) {
    size_t n = piece.size() < room() ? piece.size() : room();
    CopyBytes(bytes_ + size_, piece.data(), n);
    size_ += n;
    return *this;
  }
  ShortText& operator+=(char ch) {
    if (size_ < ShortCapacity) bytes_[size_++] = ch;
    return *this;
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }
  void clear() { size_ = 0; }

 private:
  size_t room() const { return ShortCapacity - size_; }
  char bytes_[ShortCapacity];
  size_t size_ = 0;
};

// Storing a text keeps its first bytes up to the capacity, silently. The
// view is of the argument's bytes; a temporary string gets a string of its
// own instead (below), so no caller can keep a view of a text that is gone.
inline std::string_view KeepShort(std::string_view text) {
  return text.substr(0, ShortCapacity);
}
inline std::string_view KeepShort(const char* text) {
  return KeepShort(std::string_view(text));
}
inline std::string KeepShort(std::string&& text) {
  if (text.size() > ShortCapacity) text.resize(ShortCapacity);
  return std::move(text);
}
