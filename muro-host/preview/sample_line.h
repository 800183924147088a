// The line the pick-list's previews are made on.
#pragma once

#include <cstddef>
#include <string>

#include "muro-host/link/request_server.h"
#include "muro-host/preview/rule_preview.h"
#include "muro-host/text/host_text.h"

// True for a line the program converts: its first byte after leading
// spaces is a digit or '-' (the program's own test, which decides in the
// end: the preview runs it).
bool is_numeric_text(const char* text, std::size_t length);

// The cursor's line when it is numeric and among the lines the pass walks
// (the block, or the whole text), else the first numeric line of those;
// none when they hold no numeric line.
PreviewSample choose_sample(const HostText& text, const EditorView& view, int cursor_line);
