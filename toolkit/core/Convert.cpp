/*
 * Parses a whole string as a signed base-10 integer of 32 bits, throwing EConvertError for
 * anything else.
 */
#include "toolkit/core/Convert.h"

#include <charconv>

#include "palettra/toolkit/core/Exception.h"

int32_t StrToInt(const std::string& Text) {
  const char* first = Text.data();
  const char* last = Text.data() + Text.size();
  // from_chars takes a minus sign but not a plus sign.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, 10);
  // Empty text, trailing characters or a value past 32 bits all throw.
  if (error != std::errc() || end != last || first == last)
    throw EConvertError("'" + Text + "' is not a valid integer value");
  return value;
}
