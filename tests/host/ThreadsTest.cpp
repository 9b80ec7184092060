// Tests of onThreads: each task once, failures passed on, calls inside tasks, one pool.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Threads.h"

namespace {

using qrun::onThreads;

TEST(ThreadsTest, RunsEveryTaskOnce) {
  // 1 runs on the caller alone; 2 and 15 ask for a thread each; 100 for more than the cores.
  for (const std::size_t count :
       {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(15), std::size_t(100)}) {
    std::vector<std::atomic<int>> runs(count);
    onThreads(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
  }
}

TEST(ThreadsTest, TasksRunAtOnce) {
  // Each task waits until all four have started: only threads of their own get there.
  std::atomic<int> started{0};
  std::atomic<bool> together{true};
  onThreads(4, [&](std::size_t) {
    ++started;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started.load() < 4)
      if (std::chrono::steady_clock::now() > until) {
        together = false;
        return;
      }
  });
  EXPECT_TRUE(together.load());
}

TEST(ThreadsTest, AFailurePassesOnOnceAllAreDone) {
  std::atomic<int> done{0};
  EXPECT_THROW(onThreads(8,
                         [&](std::size_t i) {
                           if (i == 3)
                             throw std::runtime_error("task 3");
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                           ++done;
                         }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 7);
  // The pool serves the next call as before.
  std::atomic<int> again{0};
  onThreads(8, [&](std::size_t) { ++again; });
  EXPECT_EQ(again.load(), 8);
}

TEST(ThreadsTest, CallsInsideTasksFinish) {
  // Every pooled thread busy with an outer task that itself waits for inner ones: the
  // callers' threads take their own tasks, so nothing waits for a thread that never comes.
  std::atomic<int> inner{0};
  onThreads(6, [&](std::size_t) { onThreads(6, [&](std::size_t) { ++inner; }); });
  EXPECT_EQ(inner.load(), 36);
}

TEST(ThreadsTest, ManyCallsShareOnePool) {
  onThreads(8, [](std::size_t) {});
  const std::size_t before = qrun::pooledThreads();
  std::mutex mutex;
  std::set<std::thread::id> seen;
  for (int call = 0; call < 200; ++call)
    onThreads(8, [&](std::size_t) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.insert(std::this_thread::get_id());
    });
  EXPECT_EQ(qrun::pooledThreads(), before);
  EXPECT_GE(before, 7u);
  // The pool's threads and the caller's, however the tasks fell to them.
  EXPECT_LE(seen.size(), before + 1);
}

TEST(ThreadsTest, AChildOfForkHasAPoolOfItsOwn) {
  onThreads(4, [](std::size_t) {});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent's pooled threads are not in the child: the tasks must run all the same,
    // and at once, as in TasksRunAtOnce.
    std::atomic<int> started{0};
    onThreads(4, [&](std::size_t) {
      ++started;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (started.load() < 4 && std::chrono::steady_clock::now() < until) {
      }
    });
    _exit(started.load() == 4 && qrun::pooledThreads() >= 3 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
