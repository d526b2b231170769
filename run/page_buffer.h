// run/page_buffer.h: the buffers that whole pieces of a file are read
// into and written from.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// A buffer that starts on a page boundary. The kernel copies a read into
// a buffer, or a write out of one, several times faster when the buffer
// starts on a page (or at least a cache line) than at an odd offset such
// as the 16 bytes past a page that a plain new[] of 256 KiB gives: for
// a file of many pieces that copy is most of the run.
inline constexpr std::align_val_t PageAlignment{4096};

// An aligned new must be matched by the aligned delete: a plain delete[]
// of it is undefined (AddressSanitizer reports new-delete-type-mismatch).
struct PageBufferDelete {
  void operator()(char* bytes) const noexcept {
    ::operator delete[](bytes, PageAlignment);
  }
};
using PageBuffer = std::unique_ptr<char[], PageBufferDelete>;

// `size` bytes on a page boundary, uninitialised. Running out of memory
// takes the same way as any new: the new handler.
inline PageBuffer NewPageBuffer(size_t size) {
  return PageBuffer(static_cast<char*>(::operator new[](size, PageAlignment)));
}
