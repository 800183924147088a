// Writing the text as it now stands to a descriptor, without a second copy
// of the whole text: its pieces go to the kernel as they lie.
#pragma once

#include "muro-host/text/host_text.h"

// Writes the bytes text_bytes(text) would give to `fd`; false with errno set
// when a write fails.
bool write_text(int fd, const HostText& text);
