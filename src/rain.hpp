// The animation: its entry function and the helpers that rain mode and reveal mode share.
#pragma once

// Plays the whole animation: the caption, then 10000 frames. Returns 0.
int rain();

// 0 to n - 1, from the runtime's generator.
int random_below(int n);
