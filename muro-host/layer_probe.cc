// Built only by the layer tests (muro-host/CMakeLists.txt), as part of the
// link layer: with LAYER_PROBE_UPWARD it includes a header of run, a layer
// above link, and must not build; without, one of text, below it, and must.
#ifdef LAYER_PROBE_UPWARD
#include "muro-host/run/host_run.h"
#else
#include "muro-host/text/host_text.h"
#endif
