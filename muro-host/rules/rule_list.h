// --list: the rules a program would offer, without starting it.
#pragma once

// Prints one line per rule of the rule file beside `program`: its item
// number (from 1, as --pick takes it), a tab, and its label in the locale's
// encoding. Returns the exit status: 0, or 2 with one line on standard error
// when there is no rule file to read.
int list_rules(const char* given_program);
