/*
 * Formats MURO_HOST_VERSION and LINK_VERSION as one line, break included.
 */
#include "muro-host/cli/version.h"

#include "host/link_protocol.h"

std::string host_version() {
  return std::string("muro-host ") + MURO_HOST_VERSION + " (link protocol version " +
         std::to_string(LINK_VERSION) + ")\n";
}
