// A text's lines before and after the pass, each with its own ending, as
// the diff and the end-of-run line compare them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "muro-host/text/host_text.h"

// Each line as it was read, its ending included: views into text.original.
std::vector<std::string_view> lines_as_read(const HostText& text);

// Each line's text as it was read, without its ending: views into
// text.original.
std::vector<std::string_view> line_texts_as_read(const HostText& text);

// Each line as it now stands, its ending included: views into `bytes`,
// which must be text_bytes(text).
std::vector<std::string_view> lines_now(const HostText& text, const std::string& bytes);

// How many lines now read otherwise than they were read (a line rewritten
// and then given its old text back does not count).
std::size_t changed_line_count(const HostText& text);
