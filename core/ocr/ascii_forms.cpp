#include "core/ocr/ascii_forms.h"

namespace nuvrel::ocr {
namespace {

// Space and the printable ASCII characters, indexed by code point - 0x20.
constexpr std::string_view kPrintable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

std::string_view ascii_form(std::string_view character) {
  if (character.size() != 3) return character;
  const auto b0 = static_cast<unsigned char>(character[0]);
  const auto b1 = static_cast<unsigned char>(character[1]);
  const auto b2 = static_cast<unsigned char>(character[2]);
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return kPrintable.substr(0, 1);  // U+3000
  if (b0 != 0xEF || (b2 & 0xC0) != 0x80) return character;
  // U+FF00 + n is EF BC (80 + n) for n < 0x40 and EF BD (80 + n - 0x40) after.
  unsigned int n = 0;
  if (b1 == 0xBC) {
    n = b2 - 0x80u;
  } else if (b1 == 0xBD) {
    n = b2 - 0x80u + 0x40u;
  } else {
    return character;
  }
  if (n < 0x01 || n > 0x5E) return character;
  return kPrintable.substr(n, 1);  // U+FF00 + n stands for U+0020 + n
}

}  // namespace nuvrel::ocr
