// Each fault ends a real process: the tests fork a child, catch its standard
// error through a pipe and check the exact bytes and the exit status.
#include "convert/fault.h"

#include <fpu_control.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <cfloat>
#include <cstdlib>
#include <string>

#include "convert/extended_arith.h"
#include "convert/read_number.h"

namespace {

// Runs operations in forked children and checks what each leaves behind: the bytes on standard
// error and the exit status. run_in_child sets the environment, calls the body and collects the
// outcome; FAULT_CASES pairs each faulting operation with the word that report puts into the
// expected text. A body that returns gives status 0, so the same helper also proves that an
// operation does not fault. The starting values, not exited and status -1, remain when no pipe
// could be made or a signal killed the child, and match neither 0 nor FAULT_EXIT_STATUS.
struct ChildOutcome {
  bool exited = false;
  int status = -1;
  std::string standard_error;
};

// Runs `body` in a child process under the program's floating-point
// environment; a body that returns ends the child with status 0.
template <typename Body>
ChildOutcome run_in_child(Body body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    // report_fault writes straight to STDERR_FILENO, so replacing that descriptor is enough to
    // catch its text.
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[1]);
    set_fp_environment();
    body();
    // _exit skips the atexit handlers and unflushed stdio buffers copied from the parent, which
    // would otherwise run or print a second time.
    _exit(0);
  }
  // The parent has to drop its own write end, or read would never see the end of the pipe and the
  // loop below would not finish.
  close(pipe_ends[1]);
  ChildOutcome outcome;
  char chunk[256];
  // Reads to the end before waitpid, so a child cannot block on a full pipe while the parent waits
  // for it. A read that returns -1, as when a signal interrupts it, adds nothing and is tried
  // again.
  for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
    if (n > 0) outcome.standard_error.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  outcome.exited = WIFEXITED(wait_status);
  if (outcome.exited) outcome.status = WEXITSTATUS(wait_status);
  return outcome;
}

// The text is spelled out here instead of built from FAULT_LINE_PREFIX, so a change to that
// constant makes these tests fail.
std::string report(const char* word) {
  return std::string("Floating point error: ") + word + ".\r\nAbnormal program termination\r\n";
}

// Keeps the arithmetic from being folded away when the operands are known.
volatile double sink;

// `cause` is a plain function pointer, so a lambda stored here cannot capture anything; the
// operation runs only when the child calls it.
struct FaultCase {
  const char* name;
  void (*cause)();
  const char* word;
};

// In the "reading" cases the cast to double reports nothing by itself, so the expected lines must
// come from read_number. In the arithmetic overflows, such as 1e10 * 1e300, the product 1e310
// still fits a long double and becomes infinite only when rounded to a double.
const FaultCase FAULT_CASES[] = {
    {"5 / 0", [] { sink = divide_extended(5, read_number("0")); }, "Divide by 0"},
    {"5 / -0", [] { sink = divide_extended(5, read_number("-0")); }, "Divide by 0"},
    {"-1e-300 / 0", [] { sink = divide_extended(-1e-300, 0.0L); }, "Divide by 0"},
    {"subnormal / 0", [] { sink = divide_extended(DBL_TRUE_MIN, 0.0L); }, "Divide by 0"},
    {"0 / 0", [] { sink = divide_extended(0, read_number("0")); }, "Domain"},
    {"-0 / 0", [] { sink = divide_extended(-0.0, read_number("0")); }, "Domain"},
    {"0 / -0", [] { sink = divide_extended(0, read_number("-")); }, "Domain"},
    {"0 * INF", [] { sink = multiply_extended(0, read_number("+INF")); }, "Domain"},
    {"-INF * 0", [] {
       sink = multiply_extended(static_cast<double>(read_number("-INF")), read_number("0"));
     }, "Domain"},
    {"INF / -INF", [] {
       sink = divide_extended(static_cast<double>(read_number("+INF")), read_number("-INF"));
     }, "Domain"},
    {"1e10 * 1e300", [] { sink = multiply_extended(1e10, read_number("1e300")); }, "Overflow"},
    {"-1e300 * 1e10", [] { sink = multiply_extended(-1e300, read_number("1e10")); }, "Overflow"},
    {"DBL_MAX / 0.5", [] { sink = divide_extended(DBL_MAX, read_number("0.5")); }, "Overflow"},
    {"1e300 / 1e-300", [] { sink = divide_extended(1e300, read_number("1e-300")); }, "Overflow"},
    {"DBL_MAX * (1 + 2^-53)", [] {
       // An excess of about 5.6e-17 is enough to carry DBL_MAX to infinity on rounding. This one
       // is 1.11e-16; the 1e-17 used in NearTheLimitsNothingFaults stays below it.
       sink = multiply_extended(DBL_MAX, read_number("1.000000000000000111"));
     }, "Overflow"},
    {"reading 2e4932", [] { sink = static_cast<double>(read_number("2e4932")); }, "Overflow"},
    {"reading -2e4932", [] { sink = static_cast<double>(read_number("-2e4932")); }, "Overflow"},
    {"reading 1.18973149535723177e4932", [] {
       // The largest long double is about 1.189731495357231765e4932, so a last digit of 7 lies
       // above it and the 6 used in NearTheLimitsNothingFaults lies below.
       sink = static_cast<double>(read_number("1.18973149535723177e4932"));
     }, "Overflow"},
    {"reading 4933 digits", [] {
       static const std::string digits = "1" + std::string(4933, '0');
       sink = static_cast<double>(read_number(digits.c_str()));
     }, "Overflow"},
    {"reading 2,000e4929", [] { sink = static_cast<double>(read_number("2,000e4929")); },
     "Overflow"},
};

TEST(Fault, EndsTheProcessWithTheTwoLinesAndStatus3) {
  for (const FaultCase& c : FAULT_CASES) {
    ChildOutcome outcome = run_in_child(c.cause);
    EXPECT_TRUE(outcome.exited) << c.name;
    EXPECT_EQ(outcome.status, FAULT_EXIT_STATUS) << c.name;
    EXPECT_EQ(outcome.standard_error, report(c.word)) << c.name;
  }
}

TEST(Fault, ReportWritesEachKindsWord) {
  EXPECT_EQ(run_in_child([] { report_fault(FAULT_INVALID); }).standard_error, report("Domain"));
  EXPECT_EQ(run_in_child([] { report_fault(FAULT_ZERO_DIVIDE); }).standard_error,
            report("Divide by 0"));
  EXPECT_EQ(run_in_child([] { report_fault(FAULT_OVERFLOW); }).standard_error, report("Overflow"));
}

TEST(Fault, ReportRunsAtexitHandlersAfterItsLines) {
  ChildOutcome outcome = run_in_child([] {
    // The handler's text can follow the report only if report_fault leaves through std::exit;
    // _exit would drop it.
    std::atexit([] { [[maybe_unused]] ssize_t n = write(STDERR_FILENO, "handler\n", 8); });
    report_fault(FAULT_OVERFLOW);
  });
  EXPECT_EQ(outcome.status, FAULT_EXIT_STATUS);
  EXPECT_EQ(outcome.standard_error, report("Overflow") + "handler\n");
}

TEST(Fault, NearTheLimitsNothingFaults) {
  ChildOutcome outcome = run_in_child([] {
    sink = static_cast<double>(read_number("1.18973149535723176e4932"));
    sink = static_cast<double>(read_number("1e4932"));
    // Must be read without a report, although 2e4932 faults; a change to read_number has to keep
    // both.
    sink = static_cast<double>(read_number("9e99999"));
    sink = multiply_extended(DBL_MAX, read_number("1.00000000000000001"));
    // The exact product, 1e-600, is an ordinary long double; it becomes 0 only on rounding to a
    // double, and a finite result is returned without looking for a fault.
    sink = multiply_extended(1e-300, read_number("1e-300"));
    sink = divide_extended(DBL_TRUE_MIN, read_number("1e300"));
    sink = multiply_extended(DBL_TRUE_MIN, read_number("1e-320"));
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.standard_error, "");
}

TEST(FpEnvironment, IsSetWhateverItWasBefore) {
  // Starts from a shorter significand and a rounding direction other than nearest, so the checks
  // pass only if set_fp_environment replaces both. This happens in the test process itself, not in
  // a child.
  fpu_control_t double_precision = _FPU_DOUBLE | _FPU_RC_ZERO | 0x3f;
  _FPU_SETCW(double_precision);
  std::fesetround(FE_UPWARD);
  set_fp_environment();

  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // volatile makes the sums happen at run time, under the control word just set, and not in the
  // compiler.
  volatile long double one = 1;
  volatile long double last_bit = LDBL_EPSILON;  // 2^-63
  EXPECT_NE(one + last_bit, one) << "the 64-bit significand is not in force";
  // Ties go to even in both formats.
  volatile long double half_bit = LDBL_EPSILON / 2;
  // 1 + 2^-64 is a tie and goes down to the even 1; the next sum, 1 + 2^-63 + 2^-64, is a tie that
  // goes up to 1 + 2^-62. Rounding always up would fail the first, and cutting off would fail the
  // second.
  EXPECT_EQ(one + half_bit, one);
  EXPECT_EQ(one + last_bit + half_bit, one + 2 * last_bit);
  volatile double d_one = 1;
  volatile double d_half_bit = DBL_EPSILON / 2;
  EXPECT_EQ(d_one + d_half_bit, 1.0);
}

TEST(FpEnvironment, UnderflowAndSubnormalOperandsPassSilently) {
  ChildOutcome outcome = run_in_child([] {
    // Already subnormal as a long double. If underflow or subnormal operands trapped, the signal
    // would kill the child and the status would stay -1.
    volatile long double tiny = 1e-4940L;
    volatile long double product = tiny * tiny;  // underflows to zero
    volatile double d_tiny = DBL_TRUE_MIN;
    volatile double d_product = d_tiny * 0.5;  // underflows to zero
    sink = static_cast<double>(product) + d_product;
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.standard_error, "");
}

}  // namespace
