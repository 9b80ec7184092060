// Threads for the work around a plug-in: the cores a run may use, and one task per thread.
#ifndef QUARN_SUPPORT_THREADS_H
#define QUARN_SUPPORT_THREADS_H

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace qrun {

/// The cores this process may run on (taskset), at least 1: the threads a reader or the
/// host uses when told 0.
unsigned int availableCores();

/// Runs work(i) for i < count, each on a thread of its own but the first, which runs on the
/// caller's; an exception (running out of memory) passes on to the caller once all are done.
/// Where no more threads can be started, the caller's thread does the rest.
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
  std::vector<std::thread> threads;
  threads.reserve(count);
  std::size_t started = 1;
  try {
    for (; started < count; ++started)
      threads.emplace_back(guarded, started);
  } catch (const std::system_error &) {
  }
  guarded(0);
  for (std::size_t i = started; i < count; ++i)
    guarded(i);
  for (std::thread &t : threads)
    t.join();
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

} // namespace qrun

#endif // QUARN_SUPPORT_THREADS_H
