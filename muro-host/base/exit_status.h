// muro-host's exit statuses. Apart from its own errors it ends with the
// status its program ended with, so vizuzi's statuses are named from
// vizuzi's own headers.
#pragma once

#include "convert/fault.h"

constexpr int HOST_DONE_STATUS = 0;
// muro-host's own errors: a bad option, a text it cannot take or save, a
// program that could not start, died or broke the link, a pick-list that
// nothing answered.
constexpr int HOST_ERROR_STATUS = 2;
// vizuzi's: an arithmetic fault ended the pass; the lines before it are
// converted.
constexpr int PROGRAM_FAULT_STATUS = FAULT_EXIT_STATUS;