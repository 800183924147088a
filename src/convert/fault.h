// The floating-point environment and the arithmetic faults that end a run.
#pragma once

enum ArithmeticFault { FAULT_INVALID, FAULT_ZERO_DIVIDE, FAULT_OVERFLOW };

// Exit status after an arithmetic fault.
constexpr int FAULT_EXIT_STATUS = 3;

// The start of report_fault's first line, before the fault's word; the
// editor side finds the word behind it.
constexpr char FAULT_LINE_PREFIX[] = "Floating point error: ";

// Sets the floating-point environment once, before any arithmetic: 64-bit
// significand, round to nearest even, faults for invalid operations,
// division by zero and overflow; underflow and inexact results pass.
// The hardware exceptions themselves stay masked: read_number,
// multiply_extended and divide_extended look at each operation's operands
// and result and call report_fault, so nothing traps.
void set_fp_environment();

// Writes "Floating point error: <word>." and "Abnormal program termination",
// each ending in CR LF, to the unbuffered standard error stream and ends the
// program with FAULT_EXIT_STATUS through std::exit, never _exit: the
// functions registered with atexit run after the two lines, and nothing else
// does. The editor link's host_flush_posts (host/host_call.h) is one, so the
// lines converted before the fault reach the editor.
[[noreturn]] void report_fault(ArithmeticFault kind);
