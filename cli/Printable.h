// Text bound for the terminal, made safe to print. File names may hold any
// byte but '/' and NUL: a newline would split a message in two and an escape
// sequence would reach the terminal as a command.
#pragma once

#include <string>
#include <string_view>

// Text as given when it holds no control character. Otherwise written as
// "ls -b" and GNU's escape quoting write it: backslash escapes for the C
// control characters (\n, \t, ...), three octal digits for the others
// (\033 for ESC), and every backslash doubled so the result reads back
// unambiguously. The result never holds a control character.
std::string Printable(std::string_view Text);
