// Memory freed on a thread that has ended leaves the resident size: the C
// library would keep it in that thread's arena, as it kept what every
// conversion of a long queue had used.
#include "app/freed_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBREL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OMBREL_OWN_ALLOCATOR 1
#endif
#endif

namespace ombrel {
namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr size_t kPageBytes = 4096;

// The process's resident memory that no file backs (heap, arenas, stacks).
int64_t ResidentAnonymousBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    int64_t kilobytes = 0;
    if (key == "RssAnon:" && status >> kilobytes) return kilobytes * 1024;
  }
  ADD_FAILURE() << "no RssAnon in /proc/self/status";
  return 0;
}

// A block of the heap with every page written, so that it is resident.
void* TouchedBlock(size_t bytes) {
  auto* block = static_cast<volatile char*>(std::malloc(bytes));
  if (block == nullptr) throw std::bad_alloc();
  for (size_t offset = 0; offset < bytes; offset += kPageBytes) block[offset] = 1;
  return const_cast<char*>(block);
}

// On a thread of its own, as a conversion's worker: blocks of blockBytes,
// totalBytes in all, freed before the thread ends but one in keepEvery (the
// last one among them), which is answered. What stays allocated between the
// freed blocks keeps their space from going back at the arena's end.
std::vector<void*> AllocateAndFreeOnAThread(size_t blockBytes, size_t totalBytes,
                                            size_t keepEvery) {
  std::vector<void*> kept;
  std::thread worker([&] {
    std::vector<void*> blocks;
    for (size_t allocated = 0; allocated < totalBytes; allocated += blockBytes) {
      blocks.push_back(TouchedBlock(blockBytes));
    }
    for (size_t index = 0; index < blocks.size(); ++index) {
      if (index % keepEvery == keepEvery - 1) {
        kept.push_back(blocks[index]);
      } else {
        std::free(blocks[index]);
      }
    }
  });
  worker.join();
  return kept;
}

void FreeAll(const std::vector<void*>& blocks) {
  for (void* block : blocks) std::free(block);
}

class FreedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef OMBREL_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps and returns memory in its own way";
#endif
  }
};

TEST_F(FreedMemoryTest, SmallBlocksFreedOnAnEndedThreadGoBackWhenAsked) {
  const int64_t before = ResidentAnonymousBytes();
  // 64 MiB in blocks of 16 KiB (what the libraries take from the arenas),
  // one in 64 kept.
  const std::vector<void*> kept = AllocateAndFreeOnAThread(16 * 1024, 64 * kMiB, 64);
  const int64_t freedButKept = ResidentAnonymousBytes() - before;
  if (freedButKept < 48 * kMiB) {
    FreeAll(kept);
    GTEST_SKIP() << "the C library gave the space back on its own";
  }
  ReturnFreedMemory();
  EXPECT_LT(ResidentAnonymousBytes() - before, 16 * kMiB) << "before: " << freedButKept;
  FreeAll(kept);
}

TEST_F(FreedMemoryTest, LargeBlocksGoBackAsTheyAreFreedAfterOthersWere) {
  KeepLargeBlocksReturnable();
  const int64_t before = ResidentAnonymousBytes();
  // A first large block freed, as a conversion's first picture: without
  // the fixed thresholds the C library would take the next ones from the
  // arena and keep their space when they are freed.
  std::free(TouchedBlock(kMiB));
  const std::vector<void*> kept = AllocateAndFreeOnAThread(kMiB, 64 * kMiB, 16);
  EXPECT_LT(ResidentAnonymousBytes() - before, 16 * kMiB);
  FreeAll(kept);
}

}  // namespace
}  // namespace ombrel
