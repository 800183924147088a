// How either end of the link waits for the other: by trying again for a
// short while before it sleeps. The other end's next frame usually comes
// within that time, and a process asleep takes longer than that to wake,
// most of all on a virtual machine that halts its idle CPUs (up to a
// millisecond when its host is busy). Both programs wait this way.
#pragma once

#include <sched.h>
#include <time.h>

// How long an end tries before it sleeps: longer than the gaps between
// the runs of posts of a pass.
constexpr long LINK_SPIN_NANOSECONDS = 500'000;
// How long the editor side tries for a program's first frame: the exec
// and the program's own start take longer than the gaps between frames,
// and a sleep at their end would add the time to wake.
constexpr long LINK_START_SPIN_NANOSECONDS = 2'000'000;

// Calls `ready()` until it returns true or `spin_nanoseconds` have passed,
// giving the CPU away between tries (to the other end, when both share
// it). Returns whether it became ready.
template <typename Ready>
bool ready_before_sleeping(Ready ready, long spin_nanoseconds = LINK_SPIN_NANOSECONDS) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (ready()) return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec);
    if (spent > spin_nanoseconds) return false;
    sched_yield();
  }
}
