#include <langinfo.h>

#include <clocale>

#include "console/codeset.hpp"

namespace console {

// A terminal shows the character set of the locale it was started in.
const char* terminal_codeset() {
  static const char* const codeset = [] {
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
  }();
  return codeset;
}

}  // namespace console
