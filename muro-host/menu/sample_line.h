// The line the pick-list's previews are made on.
#pragma once

#include "muro-host/link/request_server.h"
#include "muro-host/menu/preview_feed.h"
#include "muro-host/text/host_text.h"

// The cursor's line when it is numeric and among the lines the pass walks
// (the block, or the whole text), else the first numeric line of those;
// none when they hold no numeric line. The range and the numeric-line test
// are the program's own (convert/line_range.h), which decides in the end:
// the preview runs it.
PreviewSample choose_sample(const HostText& text, const EditorView& view, int cursor_line);
