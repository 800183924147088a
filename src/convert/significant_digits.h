// How many significant digits a number keeps between reading and printing.
#pragma once

// Significant digits the reader takes into account; later digits count as 0.
// The printer produces at most this many significant digits too.
constexpr int SIGNIFICANT_DIGITS = 18;
