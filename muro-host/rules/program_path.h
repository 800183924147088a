// Which program muro-host starts, and where its rule file is.
#pragma once

#include <string>


// The program's name as it was built.
constexpr const char PROGRAM_NAME[] = "vizuzi";

// `given` (--program as given; nullptr: none), or the vizuzi in muro-host's
// own folder. False with *err when muro-host cannot find its own folder.
bool find_program(const char* given, std::string* program, std::string* err);

// The last part of a path, for messages: "bin/vizuzi" -> "vizuzi".
std::string program_label(const std::string& program);
