// The cores this process may run on: its affinity mask (taskset), else the machine's.
#include "Threads.h"

#include <sched.h>

namespace qrun {

unsigned int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned int>(CPU_COUNT(&set));
  const unsigned int cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

} // namespace qrun
