// Per-thread free lists of iterator blocks.
#include "IteratorPool.h"

#include <new>

namespace qrn {

namespace {

struct FreeBlock {
  FreeBlock *next;
};

/// One thread's free list. Trivially destructible, so that reaching it costs no
/// initialisation check; initial-exec, so that reaching it costs no call either (the
/// library is loaded with the program or with a plug-in, where static TLS has room for it).
struct FreeList {
  FreeBlock *head;
  unsigned int count;
  enum State : unsigned char { Unregistered, Registered, Released } state;
};
thread_local FreeList freeList
    [[gnu::tls_model("initial-exec")]] = {nullptr, 0, FreeList::Unregistered};

/// Enough for any nesting of loops; blocks beyond it go back to the heap.
constexpr unsigned int maxFreeBlocks = 4096;

/// Returns a thread's blocks to the heap when the thread ends.
struct ThreadRelease {
  ~ThreadRelease() {
    FreeList &list = freeList;
    while (list.head != nullptr) {
      FreeBlock *next = list.head->next;
      ::operator delete(list.head);
      list.head = next;
    }
    list.count = 0;
    list.state = FreeList::Released; // later releases on this thread go to the heap
  }
};

/// Builds the thread's ThreadRelease, the first time a block enters its free list.
[[gnu::noinline]] void registerRelease() {
  thread_local ThreadRelease release;
  (void)release;
  freeList.state = FreeList::Registered;
}

} // namespace

void *allocateIteratorBlock() {
  FreeList &list = freeList;
  FreeBlock *block = list.head;
  if (block == nullptr)
    return ::operator new(iteratorBlockSize);
  list.head = block->next;
  --list.count;
  return block;
}

void releaseIteratorBlock(void *block) noexcept {
  if (block == nullptr)
    return;
  FreeList &list = freeList;
  if (list.state != FreeList::Registered) {
    if (list.state == FreeList::Released) {
      ::operator delete(block);
      return;
    }
    registerRelease();
  }
  if (list.count == maxFreeBlocks) {
    ::operator delete(block);
    return;
  }
  FreeBlock *freed = static_cast<FreeBlock *>(block);
  freed->next = list.head;
  list.head = freed;
  ++list.count;
}

} // namespace qrn
