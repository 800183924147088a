// --list: the rules a program would offer, without converting anything.
#pragma once

// Prints one line per rule of the rule file beside `program`, in UTF-8,
// fields separated by a tab: its item number (from 1, as --pick takes it),
// its label, its operation field as written (empty when it has none) and
// the format it prints with ("%f" when it gives none). With a `sample`
// (one line of at most 2047 bytes, in UTF-8), one more field: what the
// real program makes of that line with the rule (muro-host/preview/), the
// fault word when the rule faults on it, or the line itself when it is not
// numeric. Inside a field a tab is written \t and a backslash \\. Returns
// the exit status: 0, or 2 with one line on standard error when there is
// no rule file to read.
int list_rules(const char* given_program, const char* sample);
