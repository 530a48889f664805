// The words the converter uses for pixel formats and methods: the values
// accepted on the command line and the plain-English names it prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "palettra/LuConversion.h"
#include "palettra/LuPixelFormat.h"

// "1", "4", "4rle", "8", "8rle", "24", "32", "halftone", "halftone-bw" (any case).
std::optional<TLuPixelFormat> FormatFromArgument(std::string_view Text);
// "normal", "fine", "exact", "auto", "best" (any case).
std::optional<TLuMethod> MethodFromArgument(std::string_view Text);

// "1-bit", "4-bit", "4-bit RLE", "8-bit", "8-bit RLE", "24-bit", "32-bit RGBA" for the
// storage formats; the two conversion-only targets are named after what they
// produce ("8-bit halftone", "1-bit halftone").
std::string FormatName(TLuPixelFormat Format);
