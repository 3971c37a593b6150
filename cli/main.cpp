#include <cstdlib>  // for __GLIBC__
#include <cstring>

#include "cli/cli.h"
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace {

// The commands work through a few MiB of buffers (a BIOS image and its new
// copy, unpacked modules, pictures). Fresh pages are what that costs most
// where page faults are dear (some virtual machines take ten microseconds
// for each of a few hundred), so with glibc:
// - buffers up to 32 MiB come from the heap and stay there when freed, so
//   the next one reuses pages already touched;
// - the heap grows once by some MiB and asks for transparent huge pages
//   there (where the kernel offers them on request), and the next blocks
//   start on the first huge page: one fault then serves 2 MiB.
// Nothing here changes what any command does; without glibc, or where the
// heap is not where this expects it (under a sanitizer, say), it does
// nothing.
void PrepareHeap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  constexpr std::size_t kGrowth = std::size_t{6} << 20;
  // One block larger than the heap holds: the heap grows to hold it, and
  // nothing inside it is touched (only the header below it).
  void* volatile grow = std::malloc(kGrowth);
  const auto from = reinterpret_cast<std::uintptr_t>(grow);
  const auto heapEnd = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const bool onHeapTop = grow != nullptr && heapEnd >= from + kGrowth && heapEnd - (from + kGrowth) < (1u << 20);
  const std::uintptr_t start = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (from + kGrowth) & ~(kHugePage - 1);
  const bool huge = onHeapTop && end > start &&
                    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
  std::free(grow);  // back into the heap's top, still untouched
  if (huge) {
    // The bytes below the first huge page go to a block that is never freed
    // or touched (address space only): the next blocks start on that page.
    void* volatile below = std::malloc(start - from);
    (void)below;
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const bool printsOnly = argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "--help") == 0 ||
                                        std::strcmp(argv[1], "-h") == 0);
  if (!printsOnly) PrepareHeap();
  return vexillor::cli::Run(argc, argv);
}
