// Reading the text from a file or standard input, and writing it back
// without ever leaving a file half-written.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole of `path` ("-": standard input) into *bytes. On failure
// (missing, unreadable, a directory) returns false with *err set to one line
// naming the file.
bool read_text_source(const char* path, std::string* bytes, std::string* err);

// Replaces the file at `path` with `bytes`: they go to a temporary file in
// the same folder, are flushed to disk and renamed over the file, which
// keeps its mode. With `backup`, `original` is kept as PATH~ the same way.
// A symbolic link is followed, so the file it names is replaced. On failure
// the file is as it was, no temporary file is left, and *err says why.
bool save_text_file(const char* path, const std::string& bytes, bool backup,
                    const std::string& original, std::string* err);

// Writes all of `bytes` to descriptor `fd`; false with errno set on failure.
bool write_all(int fd, const char* bytes, std::size_t size);
