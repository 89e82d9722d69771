#include "valdrune/stream/Filer.h"

namespace vd {

std::string WideToAnsi(std::u16string_view text) {
  // The code page's letters and signs at 0x80-0x9F; 0 where it defines none.
  static constexpr char16_t k80[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // a pair: one character outside the code page
      out += '?';
      continue;
    }
    char mapped = '?';
    if (c >= 0x80 && c <= 0x9F) {
      // The five bytes the code page leaves undefined map to themselves.
      if (k80[c - 0x80] == 0) mapped = static_cast<char>(c);
    } else {
      for (int k = 0; k < 32; ++k)
        if (k80[k] == c) {
          mapped = static_cast<char>(0x80 + k);
          break;
        }
    }
    out += mapped;
  }
  return out;
}

}  // namespace vd
