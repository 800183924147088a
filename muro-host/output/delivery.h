// What an output reports back once it has taken a run's outcome.
#pragma once

#include "muro-host/base/exit_status.h"

struct Delivery {
  int status = HOST_ERROR_STATUS;  // muro-host's exit status
  // The run ended by itself with status 0 or after a fault and the output
  // took its result, so the end-of-run line tells what it did.
  bool result_taken = false;
  bool saved = false;  // the file was rewritten
};
