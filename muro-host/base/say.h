// Every line that muro-host writes for people goes through here: one line on
// standard error, HOST_LINE_PREFIX first. Errors always speak; a note (what
// a run did, not what went wrong) is left out when the user asked for quiet.
#pragma once

#include <string>

constexpr const char HOST_LINE_PREFIX[] = "muro-host: ";

void say_error(const std::string& text);
void say_note(const std::string& text, bool quiet);

// A message about a file: "PATH: WHAT".
inline std::string about_file(const char* path, const char* what) { return std::string(path) + ": " + what; }
