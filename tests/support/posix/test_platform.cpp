/*
 * Sets LC_ALL for the test process, replacing any inherited value.
 */
#include <cstdlib>

#include "test_platform.hpp"

console::Charset use_test_locale() {
  setenv("LC_ALL", "C.UTF-8", 1);
  return console::Charset::utf8;
}
