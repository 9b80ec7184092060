// Threads for the work around a plug-in: the cores a run may use, and one task per thread.
#ifndef QUARN_SUPPORT_THREADS_H
#define QUARN_SUPPORT_THREADS_H

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace qrun {

/// The cores this process may run on (taskset), at least 1: the threads a reader or the
/// host uses when told 0.
unsigned int availableCores();

namespace detail {

/// Runs task(work, i) for every i < count: on the caller's thread and on up to count - 1
/// threads of the process's pool, which are started the first time so many are asked for
/// and kept for later calls. task must not throw. The caller's thread takes tasks until none
/// is left, so a call from inside a task, or a pool that could not grow, still finishes.
void runOnPool(std::size_t count, void (*task)(const void *work, std::size_t i), const void *work);

} // namespace detail

/// The threads of the pool started so far: for tests and benchmarks.
std::size_t pooledThreads();

/// Runs work(i) for i < count, each on a thread of its own but the first, which runs on the
/// caller's; an exception (running out of memory) passes on to the caller once all are done.
/// The threads are the process's pool, started once, so that a run that calls this many
/// times starts no more threads than its largest call asks for. Where no more threads can be
/// started, the caller's thread does the rest.
template <typename Work> void onThreads(std::size_t count, const Work &work) {
  if (count == 0)
    return;
  std::vector<std::exception_ptr> failures(count);
  const auto guarded = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  using Guarded = decltype(guarded);
  if (count == 1)
    guarded(0);
  else
    detail::runOnPool(
        count, [](const void *g, std::size_t i) { (*static_cast<const Guarded *>(g))(i); },
        &guarded);
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

} // namespace qrun

#endif // QUARN_SUPPORT_THREADS_H
