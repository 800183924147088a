// The two parts of a path that messages and file operations need.
#pragma once

#include <string>

// The folder a path names its entry in: "a/b" -> "a", "/b" -> "/", "b" -> ".".
std::string folder_of(const std::string& path);

// The last part of a path: "bin/vizuzi" -> "vizuzi", "vizuzi" -> "vizuzi".
std::string last_part(const std::string& path);
