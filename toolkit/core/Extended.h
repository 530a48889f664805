// The extended real: a 64-bit significand with every operation rounded to
// nearest, ties to even, as the x87 unit computes with its default precision.
// The palette builder's choices and the picture control's scale factors are
// defined in that arithmetic, so their results must not depend on the host.
//
// x86 has it in hardware as long double. Elsewhere long double is a 128-bit
// quad (arm64, s390x, ppc64el) or a plain double (armhf), so the same
// arithmetic comes from Boost.Multiprecision's cpp_bin_float with the same
// significand: it rounds every operation, conversion and comparison as the
// x87 does (tests/toolkit/extended_test.cpp compares the two on x86).
// PALETTRA_SOFT_EXTENDED (the CMake option of that name) forces the software
// type on x86 too, to show that both give the same bytes.
//
// Only the four basic operations, conversions from integers, comparisons,
// floor, trunc, fabs, frexp and ldexp are used: these are exact or correctly
// rounded in both types. Other functions of the C library are not,
// and must not be used on it.
#pragma once

#include "toolkit/core/ExtendedChoice.h"

#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64 && !defined(PALETTRA_SOFT_EXTENDED)
#define PALETTRA_HARDWARE_EXTENDED 1
using TExtended = long double;
#else
#include "toolkit/core/SoftExtended.h"
using TExtended = TSoftExtended;
#endif
