// The floating-point environment on x86: the x87 unit computes every long
// double, SSE every double.
#include <fpu_control.h>

#include <cfenv>

#include "convert/fault.h"

void set_fp_environment() {
  // SSE: round to nearest even, all exceptions masked, flags clear.
  std::fesetenv(FE_DFL_ENV);
  // x87: 64-bit significand for every intermediate result, round to nearest
  // even. Exceptions stay masked: the arithmetic that may fault looks at its
  // operands and result and reports the fault itself, so nothing traps, and
  // underflow, inexact results and subnormal operands pass silently.
  // Infinities are always affine on this unit.
  fpu_control_t control = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM | _FPU_MASK_DM |
                          _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(control);
}
