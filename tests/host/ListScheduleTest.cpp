// List scheduling on N workers, against a simulation step by step and cases known by hand.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"
#include "Schedule.h"

namespace {

using qrn::test::WeightedEdge;

class ListSchedule : public ::testing::Test {
protected:
  void SetUp() override { qrn::test::loadVessom(); }

  static qrun::Schedule scheduled(unsigned int nodes, const std::vector<WeightedEdge> &edges,
                                  const std::vector<double> &durations, unsigned int workers) {
    qrn::test::SmallGraph g(nodes, edges, durations);
    qrun::Schedule schedule;
    std::string message;
    EXPECT_TRUE(qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom,
                                      schedule, message))
        << message;
    qrun::listSchedule(*g.graph, *g.dist, workers, schedule);
    return schedule;
  }
};

struct Simulated {
  std::vector<double> start, finish;
  std::vector<unsigned int> worker;
  double makespan = 0;
};

/// The rule done the plain way: the remaining chains by recursion, and time moving from
/// event to event, with every step looked at anew at each.
Simulated simulate(unsigned int nodes, const std::vector<WeightedEdge> &edges,
                   const std::vector<double> &duration, unsigned int workers) {
  std::vector<double> remaining(nodes, -1);
  const std::function<double(unsigned int)> chain = [&](unsigned int n) {
    if (remaining[n] >= 0)
      return remaining[n];
    double after = 0;
    for (const WeightedEdge &e : edges)
      if (e.source == n)
        after = std::max(after, e.weight + chain(e.target));
    return remaining[n] = duration[n] + after;
  };
  Simulated s;
  s.start.assign(nodes, -1);
  s.finish.assign(nodes, -1);
  s.worker.assign(nodes, 0);
  std::vector<double> busyUntil(workers + 1, 0);
  std::vector<bool> busy(workers + 1, false);
  double now = 0;
  unsigned int started = 0;
  while (started < nodes) {
    for (;;) {
      for (unsigned int w = 1; w <= workers; ++w)
        if (busy[w] && busyUntil[w] <= now)
          busy[w] = false;
      int best = -1;
      for (unsigned int n = 0; n < nodes; ++n) {
        if (s.start[n] >= 0)
          continue;
        bool ready = true;
        for (const WeightedEdge &e : edges)
          if (e.target == n && (s.start[e.source] < 0 || s.finish[e.source] + e.weight > now))
            ready = false;
        if (ready && (best < 0 || chain(n) > chain(static_cast<unsigned int>(best))))
          best = static_cast<int>(n);
      }
      unsigned int w = 1;
      while (w <= workers && busy[w])
        ++w;
      if (best < 0 || w > workers)
        break;
      s.start[best] = now;
      s.finish[best] = now + duration[best];
      s.worker[best] = w;
      busy[w] = true;
      busyUntil[w] = s.finish[best];
      s.makespan = std::max(s.makespan, s.finish[best]);
      ++started;
    }
    // The next moment something finishes or becomes due.
    double next = -1;
    const auto consider = [&](double t) {
      if (t > now && (next < 0 || t < next))
        next = t;
    };
    for (unsigned int n = 0; n < nodes; ++n)
      if (s.start[n] >= 0)
        consider(s.finish[n]);
    for (const WeightedEdge &e : edges)
      if (s.start[e.source] >= 0)
        consider(s.finish[e.source] + e.weight);
    if (next < 0)
      break;
    now = next;
  }
  return s;
}

TEST_F(ListSchedule, RandomGraphsAgreeWithASimulation) {
  std::mt19937 random(21);
  std::uniform_int_distribution<int> whole(0, 6);
  for (int round = 0; round < 60; ++round) {
    const unsigned int nodes = 1 + round;
    const unsigned int workers = 1 + round % 4;
    // Whole numbers make ties in priority and in time likely; lags 0 to 5.
    const std::vector<WeightedEdge> edges =
        qrn::test::randomDag(nodes, nodes * 3 / 2, random, true);
    std::vector<double> durations(nodes);
    for (double &d : durations)
      d = whole(random);
    const qrun::Schedule s = scheduled(nodes, edges, durations, workers);
    const Simulated expected = simulate(nodes, edges, durations, workers);
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(s.workerStart, expected.start) << where;
    EXPECT_EQ(s.workerFinish, expected.finish) << where;
    EXPECT_EQ(s.worker, expected.worker) << where;
    EXPECT_EQ(s.makespan, expected.makespan) << where;
    EXPECT_GE(s.makespan, s.totalDuration) << where;
  }
}

TEST_F(ListSchedule, LeadsAgreeWithASimulation) {
  // Negative lags: a step may start before the one it follows has finished (2 with 0, 3 at 5
  // while 1 runs to 6), not before it has started; 1, due at 2, waits for a worker until 4.
  const std::vector<WeightedEdge> edges{{0, 1, -3}, {0, 2, -10}, {1, 3, -1}};
  const std::vector<double> durations{5, 2, 4, 1};
  const qrun::Schedule s = scheduled(4, edges, durations, 2);
  EXPECT_EQ(s.workerStart, simulate(4, edges, durations, 2).start);
  EXPECT_EQ(s.workerStart, (std::vector<double>{0, 4, 0, 5}));
}

TEST_F(ListSchedule, AChainTakesItsLengthOnAnyNumberOfWorkers) {
  for (unsigned int workers : {1u, 3u}) {
    const qrun::Schedule s = scheduled(3, {{0, 1, 1}, {1, 2, 0}}, {2, 3, 4}, workers);
    EXPECT_EQ(s.workerStart, (std::vector<double>{0, 3, 6}));
    EXPECT_EQ(s.worker, (std::vector<unsigned int>{1, 1, 1}));
    EXPECT_EQ(s.makespan, 10);
    EXPECT_EQ(s.makespan, s.totalDuration);
  }
}

TEST_F(ListSchedule, IndependentStepsLongestFirstOnTheFreeWorker) {
  // On 2 workers: 5 and 4 at 0, then the two 3s (the lower id first) as workers free, then 1.
  const qrun::Schedule s = scheduled(5, {}, {3, 5, 1, 4, 3}, 2);
  EXPECT_EQ(s.workerStart, (std::vector<double>{4, 0, 7, 0, 5}));
  EXPECT_EQ(s.worker, (std::vector<unsigned int>{2, 1, 2, 2, 1}));
  EXPECT_EQ(s.makespan, 8);
  EXPECT_EQ(s.totalDuration, 5);
  // One worker: in order of duration, ties by id.
  EXPECT_EQ(scheduled(5, {}, {3, 5, 1, 4, 3}, 1).workerStart,
            (std::vector<double>{9, 0, 15, 5, 12}));
}

TEST_F(ListSchedule, AZeroDurationStepFreesItsWorkerAtOnce) {
  // 0 -> 1: the milestone 0 finishes as it starts, so 1 starts at 0 on the same worker.
  const qrun::Schedule s = scheduled(3, {{0, 1, 0}}, {0, 4, 3}, 1);
  EXPECT_EQ(s.workerStart, (std::vector<double>{0, 0, 4}));
  EXPECT_EQ(s.makespan, 7);
}

TEST_F(ListSchedule, OneMoreWorkerCanMakeItLonger) {
  // Graham's anomaly, found by a search over small graphs: with a third worker the steps 2
  // and 6 (8 each) both start at 0, and the chain 0 -> 3 -> 7 with its lags ends later.
  const std::vector<WeightedEdge> edges{{3, 7, 5}, {6, 7, 0}, {5, 7, 0},
                                        {0, 3, 4}, {1, 5, 0}, {1, 7, 0}};
  const std::vector<double> durations{2, 4, 8, 6, 4, 3, 8, 3};
  const qrun::Schedule two = scheduled(8, edges, durations, 2);
  const qrun::Schedule three = scheduled(8, edges, durations, 3);
  EXPECT_EQ(two.makespan, 20);
  EXPECT_EQ(three.makespan, 21);
  EXPECT_EQ(three.workerStart, simulate(8, edges, durations, 3).start);
  EXPECT_EQ(two.totalDuration, three.totalDuration);
}

} // namespace
