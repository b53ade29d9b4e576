// The calendar clock, which seeds the generator.
#pragma once

#include <ctime>

namespace runtime {

std::time_t time(std::time_t* out);

}  // namespace runtime
