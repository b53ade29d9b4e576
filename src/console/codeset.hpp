// The character set that the terminal shows text in.
#pragma once

namespace console {

// The name the platform gives it (on POSIX the locale's, as iconv spells it).
const char* terminal_codeset();

}  // namespace console
