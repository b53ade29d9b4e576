// The backend that shows the console on this platform's own terminal.
#pragma once

#include "console/backend.hpp"

namespace console {

// Lives for the whole process; the same one on every call.
Backend& platform_backend();

}  // namespace console
