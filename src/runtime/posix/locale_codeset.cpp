/*
 * Takes LC_CTYPE from the environment on the first call, before asking for the codeset, and keeps
 * that answer.
 */
#include "runtime/posix/locale_codeset.hpp"

#include <langinfo.h>

#include <clocale>

namespace runtime {

const char* locale_codeset() {
  static const char* const codeset = [] {
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
  }();
  return codeset;
}

}  // namespace runtime
