#include "console/utf8_decoder.hpp"

#include <cstddef>

namespace console {
namespace {

// How many continuation bytes a UTF-8 lead byte announces; -1 if it is no lead.
int continuation_bytes(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
bool valid_second(unsigned char lead, unsigned char b) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return b >= low && b <= high;
}

}  // namespace

Utf8Decoder::Step Utf8Decoder::begin(unsigned char lead) {
  const int more = continuation_bytes(lead);
  if (more < 0) {
    glyph_ = kReplacement;
    return Step::broken;
  }
  bytes_[0] = static_cast<char>(lead);
  length_ = 1;
  needed_ = more + 1;
  return Step::more;
}

Utf8Decoder::Step Utf8Decoder::add(unsigned char b) {
  const bool fits =
      length_ == 1 ? valid_second(static_cast<unsigned char>(bytes_[0]), b) : (b & 0xC0) == 0x80;
  if (!fits) {
    length_ = 0;
    glyph_ = kReplacement;
    return Step::broken;
  }
  bytes_[length_++] = static_cast<char>(b);
  if (length_ < needed_) return Step::more;
  glyph_ = Glyph::from_bytes({bytes_, static_cast<std::size_t>(length_)});
  length_ = 0;
  return Step::complete;
}

}  // namespace console
