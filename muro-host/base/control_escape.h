// Texts from files and programs shown to people: a rule's label or format,
// a preview, a file name. Such a text may hold control bytes that a terminal
// takes as commands (ESC ] 2 ; ... BEL retitles the window, ESC [ 2 J clears
// it), so wherever muro-host shows one, on the pick-list, in a muro-host:
// line or in --list, its control bytes are written as escapes instead.
#pragma once

#include <string>
#include <string_view>

// Whether a backslash is written as "\\" too, so that the escapes can be
// read back (--list), or left as it is (messages for people).
enum class Backslash { AS_IS, ESCAPED };

// `text`, in UTF-8, with each control written as an escape: a tab as
// "\t", every other C0 control byte (0x00-0x1F) and DEL (0x7F) as "\xNN",
// and a C1 control (U+0080-U+009F, the bytes C2 80 to C2 9F) as
// "\xC2\xNN". Every other byte stands as it is, so every other character
// shows unchanged. A Shift-JIS text goes through text_to_utf8 first: read
// raw, a half-width katakana 0xC2 before a lead byte would pass for a C1
// control.
std::string escape_controls(std::string_view text, Backslash backslash = Backslash::AS_IS);

// True when escape_controls would write an escape other than for a tab or
// a backslash: the text holds a control that is no tab.
bool holds_controls(std::string_view text);
