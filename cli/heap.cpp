#include "cli/heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qor::cli {

void prepareHeap() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Only the first step gets huge pages, so it spans all a large
    // conversion touches (about 100 MiB for a million-cell workbook);
    // untouched, it costs address space alone.
    constexpr std::size_t kStep = std::size_t{256} << 20;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    // Part bytes and tree arenas come from the heap too, instead of mappings
    // of their own that would fault page by page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // No fast bins: freeing a large IR would otherwise consolidate them over
    // and over; the per-thread cache still serves small blocks.
    mallopt(M_MXFAST, 0);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kStep));
    mallopt(M_TOP_PAD, static_cast<int>(kStep));
    // One allocation larger than what is left makes the heap grow by the pad.
    void* probe = std::malloc(1 << 20);
    if (!probe) return;
    auto from = (reinterpret_cast<std::uintptr_t>(probe) + kHugePage - 1) & ~(kHugePage - 1);
    auto to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(probe);
#endif
}

}  // namespace qor::cli
