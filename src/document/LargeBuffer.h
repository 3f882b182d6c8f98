#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace quillory {

// The Windows C runtime has no aligned_alloc: its aligned memory comes from _aligned_malloc and
// must go back through _aligned_free, so every buffer is allocated that way there and freed to
// match.
struct FreeBuffer {
#if defined(_WIN32)
  void operator()(char* data) const { _aligned_free(data); }
#else
  void operator()(char* data) const { std::free(data); }
#endif
};
using BufferPtr = std::unique_ptr<char[], FreeBuffer>;

// Memory for `bytes` that will be written front to back: not filled first, and, for a buffer of
// many megabytes, backed by huge pages where the system offers them, which takes most of the cost
// out of touching it the first time. Throws std::bad_alloc when there is not enough memory.
BufferPtr AllocateBuffer(std::size_t bytes);

// Asks for huge pages for the whole 2 MiB pages inside [data, data + bytes), when that is many
// megabytes and the system offers them; for memory allocated but not yet written.
void AdviseHugePages(const void* data, std::size_t bytes);

}  // namespace quillory
