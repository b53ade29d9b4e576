#include "console/conio.hpp"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.hpp"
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
  if (std::optional<Start> start = backend.open()) g_screen = &g_storage.emplace(*start, backend);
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

  // The animation's texts are a single "%d", a single "%s" or plain text:
  // those need no formatting pass, nor a call into the C library to be told apart.
  std::va_list args;
  va_start(args, format);
  if (format[0] == '%' && format[1] == 'd' && format[2] == '\0') {
    // The digits of the rain: printf's whole machinery, and the locale it
    // reads, for one number would cost more than the drawing of its cell.
    int value = va_arg(args, int);
    va_end(args);
    char digits[12];
    char* end = digits + sizeof digits;
    char* at = end;
    unsigned magnitude =
        value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      *--at = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) *--at = '-';
    screen->write({at, static_cast<std::size_t>(end - at)});
    return static_cast<int>(end - at);
  }
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
    const char* text = va_arg(args, const char*);
    va_end(args);
    std::string_view view(text != nullptr ? text : "(null)");
    screen->write(view);
    return static_cast<int>(view.size());
  }
  const char* end = format;
  while (*end != '\0' && *end != '%')
    ++end;
  if (*end == '\0') {
    va_end(args);
    screen->write({format, static_cast<std::size_t>(end - format)});
    return static_cast<int>(end - format);
  }

  // Everything else the animation writes fits here; longer text is formatted
  // again into a buffer of its own size.
  char buffer[512];
  std::va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) < sizeof buffer) {
    va_end(again);
    if (length > 0) screen->write({buffer, static_cast<std::size_t>(length)});
    return length;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  screen->write({text.data(), static_cast<std::size_t>(length)});
  return length;
}
