// Text to number conversions of the toolkit, with its conversion error.
#pragma once

#include <cstdint>
#include <string>

// A decimal integer with an optional sign and nothing else around it, within
// 32 bits; otherwise EConvertError "'TEXT' is not a valid integer value".
int32_t StrToInt(const std::string& Text);
