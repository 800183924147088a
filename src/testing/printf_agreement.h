// Where print_number and the C library's printf must print the same bytes:
// the cases in which only the ordinary printf rules apply. Shared by the
// differential test and the print_number fuzz target.
#pragma once

// Whether a conversion `conversion` (one of "eEfgG") with `precision` (after
// the defaults: 6 when absent, 1 for 'g' given 0) of `value` falls under the
// ordinary rules alone: a finite value, at most 18 significant digits shown,
// at most 40 digits shown, a fixed value below 1e40.
bool ordinary_printf_rules_apply(char conversion, int precision, double value);
