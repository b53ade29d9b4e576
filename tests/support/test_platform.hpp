// The few things a test must know of the platform it runs on.
#pragma once

#include <cstdlib>

#include "console/backend.hpp"

// The character set the caption is converted to, as the console layer reads it:
// UTF-8 on POSIX (the tests' locale), the OEM code page on Windows.
inline console::Charset use_test_locale() {
#ifdef _WIN32
  return console::Charset::single_byte;
#else
  setenv("LC_ALL", "C.UTF-8", 1);
  return console::Charset::utf8;
#endif
}
