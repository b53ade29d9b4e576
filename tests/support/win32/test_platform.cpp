#include "test_platform.hpp"

// The console's own code page, whatever the locale: wine's follows LC_ALL.
console::Charset use_test_locale() {
  return console::Charset::single_byte;
}
