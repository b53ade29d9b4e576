#include <iconv.h>

#include <cstring>
#include <cwchar>

#include "runtime/code_page.hpp"
#include "runtime/latin_stand_in.hpp"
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
  if (capacity == 0) return;
  iconv_t converter = iconv_open(codeset, "CP1251");
  std::size_t used = 0;
  for (const char* c = source; *c != '\0'; ++c) {
    // One character at a time, so that one the target lacks costs only itself.
    char converted[8];
    std::size_t converted_size = 0;
    if (converter != reinterpret_cast<iconv_t>(-1)) {
      char* in = const_cast<char*>(c);
      std::size_t in_left = 1;
      char* out = converted;
      std::size_t out_left = sizeof converted;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) &&
          in_left == 0) {
        converted_size = sizeof converted - out_left;
      }
    }
    if (converted_size == 0 || wider_than_one_cell(converted, converted_size)) {
      converted[0] = latin_stand_in(static_cast<unsigned char>(*c));
      converted_size = 1;
    }
    if (used + converted_size >= capacity) break;  // whole characters only
    std::memcpy(destination + used, converted, converted_size);
    used += converted_size;
  }
  destination[used] = '\0';
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
}

}  // namespace runtime
