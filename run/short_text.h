// run/short_text.h: the short string rule of every text in the system.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// A short string holds at most 255 bytes.
inline constexpr size_t ShortCapacity = 255;

// A short string assembled from pieces in place: joining keeps the first
// bytes up to the capacity, silently, so a line needs no allocation.
class ShortText {
 public:
  ShortText& operator+=(std::string_view piece) {
    size_t n = piece.size() < room() ? piece.size() : room();
    std::memcpy(bytes_ + size_, piece.data(), n);
    size_ += n;
    return *this;
  }
  ShortText& operator+=(char ch) { return Fill(1, ch); }
  ShortText& Fill(size_t count, char ch) {
    size_t n = count < room() ? count : room();
    std::memset(bytes_ + size_, ch, n);
    size_ += n;
    return *this;
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }
  void clear() { size_ = 0; }

 private:
  size_t room() const { return ShortCapacity - size_; }
  char bytes_[ShortCapacity];
  size_t size_ = 0;
};

// Storing a text keeps its first bytes up to the capacity, silently.
inline std::string_view KeepShort(std::string_view text) {
  return text.substr(0, ShortCapacity);
}
