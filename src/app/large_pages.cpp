// Large buffers on huge pages.
//
// A save handles a few whole copies of the store: the text read from data.json, its parsed
// strings, the text written back, the composed hosts text. With a block list of tens of megabytes
// these are fresh memory each time, and faulting fresh memory in 4 KiB at a time costs more than
// the work done on it (on a virtual machine about 6 ms per megabyte, against 0.2 ms with 2 MiB
// pages). So every allocation of 4 MiB or more gets its own mapping, aligned to 2 MiB and marked
// for transparent huge pages. Small allocations are untouched: they go to malloc as before.
//
// This replaces the global operator new of the program it is linked into (never of a library),
// and only the plain form: the array and non-throwing forms of the standard library call it, and
// the default operator delete frees with free(), which suits memory from aligned_alloc.
// Under AddressSanitizer its own allocator stays in charge.
#if !defined(__SANITIZE_ADDRESS__)

#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLarge = std::size_t{4} << 20;

// Large blocks are mapped on their own and unmapped when freed, whatever sizes came before: without
// this malloc raises its threshold after the first large free and serves later ones from the heap,
// where their pages would be neither aligned nor advised.
const bool kThresholdSet = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLarge)) == 1;

void* allocate(std::size_t size) {
  if (size < kLarge) return std::malloc(size == 0 ? 1 : size);
  const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
  void* block = std::aligned_alloc(kHugePage, rounded);
  // Untouched yet, so every fault in it can bring in a whole huge page. Where the kernel offers
  // none this does nothing, and the block works the same.
  if (block != nullptr) (void)madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* operator new(std::size_t size) {
  (void)kThresholdSet;
  for (;;) {
    if (void* block = allocate(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

#endif
