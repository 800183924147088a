// Stands in for the program's report_fault in the fuzz targets. The static
// library's fault.o defines nothing else, so with this object linked the
// linker never pulls it in.
#include "fault_catch.h"

#include <cstdio>
#include <cstdlib>

FaultCatch fault_catch;

void report_fault(ArithmeticFault kind) {
  if (!fault_catch.armed) {
    std::fprintf(stderr, "arithmetic fault %d outside fault_caught()\n", static_cast<int>(kind));
    std::abort();
  }
  fault_catch.kind = kind;
  std::longjmp(fault_catch.landing, 1);
}
