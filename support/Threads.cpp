// The cores this process may run on, and the pool of threads that onThreads hands tasks to.
#include "Threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace qrun {

unsigned int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned int>(CPU_COUNT(&set));
  const unsigned int cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

namespace {

/// One call of runOnPool: its tasks are taken in turn, each once, by whichever thread asks.
struct Batch {
  void (*task)(const void *, std::size_t);
  const void *work;
  std::size_t count;
  std::size_t next = 0;     // the first task not taken yet
  std::size_t finished = 0; // tasks done; the caller returns once all are
};

/// Threads that wait for batches. Every field is guarded by mutex; a batch is touched only
/// under it, and its caller returns only when the last task is counted, so no thread holds a
/// batch that is gone.
class Pool {
public:
  void run(Batch &batch) {
    std::unique_lock<std::mutex> lock(mutex);
    grow(batch.count - 1);
    queue.push_back(&batch);
    lock.unlock();
    wake.notify_all();
    lock.lock();
    while (batch.next < batch.count)
      runOne(batch, lock);
    done.wait(lock, [&] { return batch.finished == batch.count; });
  }

  std::size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return threads;
  }

private:
  /// Starts threads until there are wanted; fewer where the system refuses more. They block
  /// the signals sent to the process (an interrupt, a CPU limit), as they start with the
  /// mask of the thread that starts them: the handler that removes a half-written output
  /// then runs on the thread that writes it, as it did before the pool outlived the work.
  /// The signals of a fault stay open, so that a crash in a task is handled there.
  void grow(std::size_t wanted) {
    if (threads >= wanted)
      return;
    sigset_t all, kept;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
      sigdelset(&all, fault);
    const bool masked = ::pthread_sigmask(SIG_BLOCK, &all, &kept) == 0;
    try {
      for (; threads < wanted; ++threads)
        std::thread([this] { serve(); }).detach(); // the pool lives as long as the process
    } catch (...) {
      // No more threads (a limit on processes or address space): those there do the work.
    }
    if (masked)
      ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  }

  /// Takes the next task of batch and runs it with the lock released; takes the batch off
  /// the queue once its last task is taken.
  void runOne(Batch &batch, std::unique_lock<std::mutex> &lock) {
    const std::size_t i = batch.next++;
    if (batch.next == batch.count)
      for (auto it = queue.begin(); it != queue.end(); ++it)
        if (*it == &batch) {
          queue.erase(it);
          break;
        }
    lock.unlock();
    batch.task(batch.work, i);
    lock.lock();
    if (++batch.finished == batch.count)
      done.notify_all();
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return !queue.empty(); });
      runOne(*queue.front(), lock);
    }
  }

  std::mutex mutex;
  std::condition_variable wake, done;
  std::deque<Batch *> queue;
  std::size_t threads = 0; // started
};

/// Never destroyed: a thread may still wait on it while the process exits.
Pool *shared = nullptr;
std::once_flag sharedMade;

Pool &pool() {
  std::call_once(sharedMade, [] {
    shared = new Pool;
    // A child of fork() (Python's multiprocessing) has none of the threads, and maybe a
    // mutex one of them held: it starts a pool of its own, the parent's left as it is.
    ::pthread_atfork(nullptr, nullptr, [] { shared = new Pool; });
  });
  return *shared;
}

} // namespace

namespace detail {

void runOnPool(std::size_t count, void (*task)(const void *, std::size_t), const void *work) {
  Batch batch{task, work, count};
  pool().run(batch);
}

} // namespace detail

std::size_t pooledThreads() {
  return pool().size();
}

} // namespace qrun
