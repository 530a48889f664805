/*
 * Escapes control characters for terminal output. A fast path returns the text unchanged when it
 * holds none; otherwise each byte is copied, with backslashes doubled and control bytes written as
 * a letter escape or as three octal digits.
 */
#include "cli/Printable.h"

#include <algorithm>

namespace {

bool IsControl(unsigned char C) { return C < 0x20 || C == 0x7F; }

char LetterOf(unsigned char C) {
  switch (C) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

}  // namespace

std::string Printable(std::string_view Text) {
  if (std::none_of(Text.begin(), Text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return std::string(Text);
  std::string out;
  out.reserve(Text.size() + 8);
  for (const char ch : Text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (!IsControl(c)) {
      out += ch;
    } else if (const char letter = LetterOf(c)) {
      out += '\\';
      out += letter;
    } else {
      out += '\\';
      // ESC (27) gives the digits 0, 3, 3, so \033; DEL (127) gives \177.
      out += char('0' + (c >> 6));
      out += char('0' + ((c >> 3) & 7));
      out += char('0' + (c & 7));
    }
  }
  return out;
}
