// Test support: what muro-host's staging leaves in a staging root, where it
// keeps the entries of its cache folder `vizuzi` for later runs.
#pragma once

#include <set>
#include <string>

// The complete entries in the cache folder of `root`: folders named by 16
// hexadecimal digits holding a program and its rules and nothing else.
std::set<std::string> staging_entries(const std::string& root);

// Everything else staging left in `root`: names beside the cache folder
// ("vizuzi-XXXXXX"), and in it ("vizuzi/tmp-XXXXXX", "vizuzi/KEY" for an
// entry that is not complete). Empty when nothing is half-made or left over.
std::set<std::string> staging_leftovers(const std::string& root);

// Moves the modification time of everything in the cache folder of `root`
// `seconds` into the past: runs made one after the other are then told
// apart by it, however coarse the file system's clock.
void age_staging_cache(const std::string& root, int seconds);

// A folder on another file system than the built programs, whose programs
// may run: a staging root there copies the program rather than links it.
// "" where there is none.
std::string other_file_system_folder();
