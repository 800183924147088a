// Positions at the edge of the server: a client counts a line's columns in
// UTF-16 code units (the protocol's default) or in UTF-8 bytes, as the two
// sides agree at initialize; inside, a line is its bytes. Documents come as
// UTF-8, and their lines are split here once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class PositionEncoding { UTF16, UTF8 };

const char* position_encoding_name(PositionEncoding encoding);

// The column of byte `byte` of `line` (a UTF-8 text) in `encoding`; a byte
// past the line counts as its end.
long column_of_byte(std::string_view line, std::size_t byte, PositionEncoding encoding);

// The lines of a document, as the protocol counts them: split at each LF,
// a CR before it left out of the line; a text ending in a line break has
// an empty last line after it.
std::vector<std::string_view> document_lines(std::string_view text);
