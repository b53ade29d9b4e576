// The program's caption as it stores it: "Digital rain: a screen saver of 2003", in Windows-1251.
#pragma once

constexpr char kCaption1251[] =
    "\xD6\xE8\xF4\xF0\xEE\xE2\xEE\xE9 \xE4\xEE\xE6\xE4\xFC: "
    "\xE7\xE0\xF1\xF2\xE0\xE2\xEA\xE0 2003 \xE3\xEE\xE4\xE0";
