// What muro-host --version prints.
#pragma once

#include <string>

// "muro-host 1.0 (link protocol version 2)" and a line break: the project's
// version, and the version of the link's frames that this muro-host speaks.
std::string host_version();
