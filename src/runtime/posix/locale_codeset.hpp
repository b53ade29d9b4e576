// The character set of the locale that the process was started in, which is
// the one its terminal shows text in.
#pragma once

namespace runtime {

// As iconv and nl_langinfo spell it: "UTF-8", "KOI8-R", "ANSI_X3.4-1968".
const char* locale_codeset();

}  // namespace runtime
