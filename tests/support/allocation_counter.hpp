// Counts every operator new of the process while counting is on: linking
// allocation_counter.cpp replaces the global allocation functions.
#pragma once

namespace allocation_counter {

void start();  // from 0
long stop();   // how many since start()

}  // namespace allocation_counter
