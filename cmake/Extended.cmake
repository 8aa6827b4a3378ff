# Decides the core's arithmetic (VANTOREL_EXTENDED) and finds GNU MPFR.
# Sets VANTOREL_X86 (the target's long double is x87 extended),
# VANTOREL_HAVE_MPFR (with the imported target MPFR::MPFR) and
# VANTOREL_EXTENDED_USED ("native" or "emulated").
include(CheckCXXSourceCompiles)

# The target's, not the build machine's: a cross compiler answers for the
# machine it builds for.
check_cxx_source_compiles([=[
#include <cfloat>
#if !(defined(__x86_64__) || defined(__i386__)) || LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384
#error "long double is not x87 extended"
#endif
int main() { return 0; }
]=] VANTOREL_X86)

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
find_package(MPFR)
set(VANTOREL_HAVE_MPFR ${MPFR_FOUND})

if(VANTOREL_EXTENDED STREQUAL "auto")
  if(VANTOREL_X86)
    set(VANTOREL_EXTENDED_USED native)
  else()
    set(VANTOREL_EXTENDED_USED emulated)
  endif()
elseif(VANTOREL_EXTENDED MATCHES "^(native|emulated)$")
  set(VANTOREL_EXTENDED_USED ${VANTOREL_EXTENDED})
else()
  message(FATAL_ERROR "VANTOREL_EXTENDED must be auto, native or emulated, not '${VANTOREL_EXTENDED}'")
endif()

if(VANTOREL_EXTENDED_USED STREQUAL "native" AND NOT VANTOREL_X86)
  message(FATAL_ERROR "VANTOREL_EXTENDED=native needs x86, whose long double is x87 extended; "
                      "elsewhere the arithmetic is emulated on GNU MPFR (auto or emulated)")
endif()
if(VANTOREL_EXTENDED_USED STREQUAL "emulated" AND NOT VANTOREL_HAVE_MPFR)
  message(FATAL_ERROR "The emulated x87 arithmetic needs GNU MPFR: install libmpfr-dev")
endif()
if(VANTOREL_X86 AND NOT VANTOREL_HAVE_MPFR)
  message(STATUS "GNU MPFR not found: the emulated arithmetic and the tests that compare it "
                 "with the native one are left out")
endif()
message(STATUS "Extended arithmetic: ${VANTOREL_EXTENDED_USED}")
