// The text of muro-host --help, made from the option table.
#pragma once

#include <string>

// The usage lines (one for each mode-choosing option, with the options that
// go with it), what muro-host does, one entry per option, then the notes on
// the pick-list, saving and exit statuses.
std::string host_usage();
