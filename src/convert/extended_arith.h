// The rule's arithmetic: one operation in the extended format, rounded once
// to a double, with its faults.
//
// Neither operation faults on a NaN: a quiet NaN operand gives a NaN. An
// infinity divided by zero gives an infinity, its sign the product of the
// two signs, without a fault. Underflow and subnormal operands never fault:
// a result too small for a double becomes a subnormal or zero.
#pragma once

// value × factor, computed in the extended format and rounded once to a
// double. Zero times an infinity faults with FAULT_INVALID; a finite result
// beyond the largest double faults with FAULT_OVERFLOW.
double multiply_extended(double value, long double factor);

// value ÷ factor, likewise. A finite nonzero value divided by zero faults
// with FAULT_ZERO_DIVIDE; 0/0 and inf/inf with FAULT_INVALID; a finite result
// beyond the largest double with FAULT_OVERFLOW.
double divide_extended(double value, long double factor);
