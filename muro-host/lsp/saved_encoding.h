// A rule file's document as the bytes its file holds once saved. Clients
// send every document in UTF-8, while vizuzi reads the file's own bytes:
// a label's length in a Shift-JIS file is its Shift-JIS bytes, so the
// checker is given the document in the encoding of the file on disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "muro-host/rules/rule_check.h"
#include "muro-host/text/rule_encoding.h"

// The encoding the file at `path` is written in: SHIFT_JIS when its bytes
// read as Shift-JIS and are not taken as UTF-8; UTF8 for any other file,
// and when there is none yet or it cannot be read.
TextEncoding saved_encoding(const std::string& path);

struct SavedText {
  std::string bytes;              // the document in the file's encoding
  std::vector<RuleProblem> lost;  // a line whose characters the encoding lacks, one problem each
};

// `utf8`, a document's text, as a file in `encoding` holds it. A
// character that Shift-JIS lacks is a '?' in `bytes`, and its line has a
// problem in `lost`: saving the file would lose it. UTF8: the text as it is.
SavedText text_as_saved(std::string_view utf8, TextEncoding encoding);
