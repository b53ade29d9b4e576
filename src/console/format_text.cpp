#include "console/format_text.hpp"

#include <cstdio>

namespace console {
namespace {

// The digits of the rain: printf's whole machinery, and the locale it reads,
// for one number would cost more than the drawing of its cell.
std::string_view decimal(int value, char* end) {
  char* at = end;
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) *--at = '-';
  return {at, static_cast<std::size_t>(end - at)};
}

Formatted formatted(std::string_view text) {
  return {text, static_cast<int>(text.size())};
}

}  // namespace

Formatted format_text(FormatBuffer& buffer, const char* format, std::va_list args) {
  // The animation's texts are a single "%d", a single "%s" or plain text:
  // those need no formatting pass, nor a call into the C library to be told apart.
  if (format[0] == '%' && format[1] == 'd' && format[2] == '\0') {
    return formatted(decimal(va_arg(args, int), buffer.text + sizeof buffer.text));
  }
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
    const char* text = va_arg(args, const char*);
    return formatted(text != nullptr ? text : "(null)");
  }
  const char* end = format;
  while (*end != '\0' && *end != '%')
    ++end;
  if (*end == '\0') return formatted({format, static_cast<std::size_t>(end - format)});

  // Longer text than the buffer holds is formatted again into a string of its size.
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer.text, sizeof buffer.text, format, args);
  if (length < 0 || static_cast<std::size_t>(length) < sizeof buffer.text) {
    va_end(again);
    return {{buffer.text, length > 0 ? static_cast<std::size_t>(length) : 0}, length};
  }
  buffer.longer.assign(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(buffer.longer.data(), buffer.longer.size(), format, again);
  va_end(again);
  return {{buffer.longer.data(), static_cast<std::size_t>(length)}, length};
}

}  // namespace console
