// Folders that only we may change, as staging makes and checks them: the
// staging cache in a root, each entry in it, and a folder of one run's own.
#pragma once

#include <sys/types.h>

#include <string>

// Opens the folder `name` in the folder `parent_fd` as a private folder
// must be: a real folder (not a symbolic link), ours, that nobody else may
// enter, and gives it mode 0700. The descriptor (close-on-exec, above the
// standard three), or -1 with *why saying what is wrong.
int open_private_folder(int parent_fd, const char* name, std::string* why);

// `fd`, moved above the standard three where it took one of their numbers
// (muro-host started with one closed), so that a program started with
// other standard descriptors keeps it.
int above_standard_descriptors(int fd);

// A mode as messages show it: "0755".
std::string octal_mode(mode_t mode);
