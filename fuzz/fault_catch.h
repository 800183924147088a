// Arithmetic faults inside a fuzz target. The program ends on a fault
// (report_fault exits with status 3), which a fuzzer would count as a crash
// although it is the designed outcome. The fuzz targets link this file's
// report_fault instead of the program's: a fault raised while a body runs
// under fault_caught() jumps back there; a fault raised anywhere else aborts.
#pragma once

#include <csetjmp>

#include "convert/fault.h"

struct FaultCatch {
  std::jmp_buf landing;
  bool armed = false;
  ArithmeticFault kind = FAULT_INVALID;
};
extern FaultCatch fault_catch;

// Runs `body`; returns true and sets *kind when it raised an arithmetic
// fault. The body is left by a long jump, so nothing in it may own a
// resource (no object with a destructor may live across the call that faults).
template <typename Body>
bool fault_caught(Body body, ArithmeticFault* kind) {
  if (setjmp(fault_catch.landing) != 0) {
    fault_catch.armed = false;
    *kind = fault_catch.kind;
    return true;
  }
  fault_catch.armed = true;
  body();
  fault_catch.armed = false;
  return false;
}
