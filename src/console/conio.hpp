// The console text layer: coloured text written straight into the cells of
// the terminal's screen, at 1-based positions, never through standard output.
#pragma once

namespace console {
class Backend;
class Screen;

// Puts the layer on `backend` instead of the platform's terminal and measures
// it; the tests' way in. Returns the model, or nullptr when there is no screen.
Screen* attach(Backend& backend);
// Lets go of the backend; the next call opens the platform's terminal again.
void detach();
}  // namespace console

// Sets the foreground and bit 7 of the current attribute; the background stays.
void textcolor(int color);
// Moves the cursor to column x, row y; a position outside the window is ignored.
void gotoxy(int x, int y);
// Formats like printf and writes each character as one cell at the cursor.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
