// The software extended real (see Extended.h): a binary float of 64
// significant bits and the x87's exponent range, rounding to nearest even.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>

using TSoftExtended = boost::multiprecision::cpp_bin_float_double_extended;
