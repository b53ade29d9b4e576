#include "console/conio.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "console/platform.hpp"
#include "console/screen.hpp"

namespace console {
namespace {

// The window is measured once, when the first call opens the layer.
struct Console {
  Backend* backend = nullptr;
  std::optional<Screen> screen;

  Screen* open(Backend& b) {
    screen.reset();
    backend = &b;
    if (std::optional<Start> start = b.open()) screen.emplace(*start, b);
    return screen ? &*screen : nullptr;
  }
};

Console& the_console() {
  static Console console;
  return console;
}

Screen* screen() {
  Console& console = the_console();
  if (console.backend == nullptr) console.open(platform_backend());
  return console.screen ? &*console.screen : nullptr;
}

}  // namespace

Screen* attach(Backend& backend) {
  return the_console().open(backend);
}

void detach() {
  the_console().screen.reset();
  the_console().backend = nullptr;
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

  // The animation's texts are mostly plain, a single "%d" or a single "%s":
  // those need no formatting pass.
  if (std::strchr(format, '%') == nullptr) {
    std::string_view text(format);
    screen->write(text);
    return static_cast<int>(text.size());
  }
  std::va_list args;
  va_start(args, format);
  if (std::strcmp(format, "%d") == 0) {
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
  if (std::strcmp(format, "%s") == 0) {
    const char* text = va_arg(args, const char*);
    va_end(args);
    std::string_view view(text != nullptr ? text : "(null)");
    screen->write(view);
    return static_cast<int>(view.size());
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
