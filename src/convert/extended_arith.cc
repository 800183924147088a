// The rule's arithmetic. Faults are found by looking at the operands and the
// result of each operation, which does not depend on how the compiler orders
// the arithmetic around the floating-point flags.
//
// A quiet NaN passes through both operations as a NaN, without a fault, as
// the hardware gives it. An infinity divided by zero stays an infinity (its
// sign the product of the two signs), without a fault, as IEEE 754 gives it.
#include "convert/extended_arith.h"

#include <cmath>

#include "convert/fault.h"

namespace {

// Rounds an extended result once to a double. Ends the program when two
// finite operands gave a result beyond the largest double.
double round_result(long double result, bool finite_operands) {
  double rounded = static_cast<double>(result);
  if (finite_operands && std::isinf(rounded)) report_fault(FAULT_OVERFLOW);
  return rounded;
}

}  // namespace

// No fault gives a finite double: a result that rounds to one is the
// result, and only the others are looked at for the fault they may be.

double multiply_extended(double value, long double factor) {
  long double product = value * factor;
  double rounded = static_cast<double>(product);
  if (std::isfinite(rounded)) return rounded;
  // Out of two numbers, a NaN only comes from zero times an infinity.
  if (std::isnan(product) && !std::isnan(value) && !std::isnan(factor)) {
    report_fault(FAULT_INVALID);
  }
  return round_result(product, std::isfinite(value) && std::isfinite(factor));
}

double divide_extended(double value, long double factor) {
  long double quotient = value / factor;
  double rounded = static_cast<double>(quotient);
  if (std::isfinite(rounded)) return rounded;
  if (factor == 0 && std::isfinite(value)) {
    report_fault(value == 0 ? FAULT_INVALID : FAULT_ZERO_DIVIDE);
  }
  // Out of two numbers, any other NaN comes from an infinity divided by an
  // infinity.
  if (std::isnan(quotient) && !std::isnan(value) && !std::isnan(factor)) {
    report_fault(FAULT_INVALID);
  }
  return round_result(quotient, std::isfinite(value) && std::isfinite(factor));
}
