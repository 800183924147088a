# The number reader and the rule arithmetic compute in the x87 80-bit
# extended format. Refuse to build where long double is anything else,
# rather than compute silently in another precision.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <cfloat>
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384, \"\");
int main() { return 0; }
" VIZUZI_HAVE_X87_LONG_DOUBLE)
if(NOT VIZUZI_HAVE_X87_LONG_DOUBLE)
  message(FATAL_ERROR
    "long double is not the x87 80-bit extended format on this platform; "
    "Vizuzi reads and converts numbers in that format and cannot be built here "
    "(build on x86 or x86-64 Linux)")
endif()
