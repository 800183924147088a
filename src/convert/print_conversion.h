// The text of one floating conversion: the value through a parsed
// specification, finite or not. print_number and a prepared format both
// print their value through it.
#pragma once

#include "convert/format_spec.h"
#include "convert/number_layout.h"

// Writes `value` as `spec` asks into `out`; bytes past its end are dropped.
// Infinities and NaNs print as "+INF", "-INF", "+NAN", "-NAN".
void print_conversion(const ConversionSpec& spec, double value, TextOutput* out);
