#include "LargeBuffer.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quillory {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this, huge pages save too little to be worth asking for.
constexpr std::size_t kLargeBuffer = std::size_t{8} << 20;

}  // namespace

BufferPtr AllocateBuffer(std::size_t bytes) {
  void* data = nullptr;
  if (bytes >= kLargeBuffer) {
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
#if defined(_WIN32)
    data = _aligned_malloc(rounded, kHugePage);
#else
    data = std::aligned_alloc(kHugePage, rounded);
#endif
    if (data) AdviseHugePages(data, rounded);
  } else {
#if defined(_WIN32)
    // Alignment of a pointer, as malloc gives it: the one deleter frees both kinds.
    data = _aligned_malloc(bytes == 0 ? 1 : bytes, alignof(std::max_align_t));
#else
    data = std::malloc(bytes == 0 ? 1 : bytes);
#endif
  }
  if (!data) throw std::bad_alloc();
  return BufferPtr(static_cast<char*>(data));
}

void AdviseHugePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kLargeBuffer) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (start + bytes) / kHugePage * kHugePage;
  // Only advice: where the system has no huge pages to give, the memory stays as it is.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace quillory
