#include "console/conio.hpp"

#include <cstdarg>
#include <optional>

#include "console/backend.hpp"
#include "console/format_text.hpp"
#include "console/platform.hpp"
#include "console/screen.hpp"

namespace console {
namespace {

// The window is measured once, when the first call opens the layer; every
// call after that finds the screen with a plain load.
Backend* g_backend = nullptr;
Screen* g_screen = nullptr;  // in g_storage, while there is one
std::optional<Screen> g_storage;

Screen* open(Backend& backend) {
  g_screen = nullptr;
  g_storage.reset();
  g_backend = &backend;
  if (std::optional<InitialState> start = backend.open())
    g_screen = &g_storage.emplace(*start, backend);
  return g_screen;
}

Screen* screen() {
  if (g_backend == nullptr) open(platform_backend());
  return g_screen;
}

}  // namespace

Screen* attach(Backend& backend) {
  return open(backend);
}

void detach() {
  g_screen = nullptr;
  g_storage.reset();
  g_backend = nullptr;
}

}  // namespace console

void textcolor(int color) {
  if (console::Screen* screen = console::screen()) screen->textcolor(color);
}

void gotoxy(int x, int y) {
  if (console::Screen* screen = console::screen()) screen->gotoxy(x, y);
}

int cprintf(const char* format, ...) {
  console::Screen* screen = console::screen();
  if (screen == nullptr) return 0;
  console::FormatBuffer buffer;
  std::va_list args;
  va_start(args, format);
  const console::Formatted formatted = console::format_text(buffer, format, args);
  va_end(args);
  if (formatted.result >= 0) screen->write(formatted.text);
  return formatted.result;
}
