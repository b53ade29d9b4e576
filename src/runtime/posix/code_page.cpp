#include <iconv.h>

#include <cwchar>

#include "runtime/code_page.hpp"
#include "runtime/convert_by_character.hpp"
#include "runtime/posix/convert_1251.hpp"
#include "runtime/posix/locale_codeset.hpp"

namespace runtime {
namespace {

// Whether the locale draws the character wider than one cell, as the CJK
// character sets (EUC-JP, GB18030) draw Cyrillic letters. Bytes that the
// locale cannot read are some other character set's, and are left as they are.
bool wider_than_one_cell(const char* bytes, std::size_t size) {
  std::mbstate_t state{};
  wchar_t character = 0;
  if (std::mbrtowc(&character, bytes, size, &state) != size) return false;
  return wcwidth(character) > 1;
}

}  // namespace

void convert_to_console(const char* source, char* destination, std::size_t capacity) {
  convert_1251(source, locale_codeset(), destination, capacity);
}

void convert_1251(const char* source, const char* codeset, char* destination,
                  std::size_t capacity) {
  iconv_t converter = iconv_open(codeset, "CP1251");
  const bool open = converter != reinterpret_cast<iconv_t>(-1);
  convert_by_character(source, destination, capacity, [&](const char* c, char* out) {
    if (!open) return std::size_t{0};
    char* in = const_cast<char*>(c);
    std::size_t in_left = 1;
    std::size_t out_left = 8;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
      return std::size_t{0};
    }
    const std::size_t size = 8 - out_left;
    return wider_than_one_cell(out - size, size) ? 0 : size;
  });
  if (open) iconv_close(converter);
}

}  // namespace runtime
