/*
 * Runs the animation and makes its result the exit status.
 */
#include "rain.hpp"

int main() {
  return rain();
}
