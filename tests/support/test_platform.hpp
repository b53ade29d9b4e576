// The few things a test must know of the platform it runs on.
#pragma once

#include "console/backend.hpp"

// Sets the locale the tests run in, and says in which character set the
// console layer will then take the caption: UTF-8 on POSIX, the OEM code page
// on Windows.
console::Charset use_test_locale();
