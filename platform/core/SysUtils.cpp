#include "valdrune/core/SysUtils.h"

#include <cmath>

namespace vd {

// ---------------------------------------------------------------------------------------
// Format

namespace {

[[noreturn]] void BadFormat(std::string_view fmt) {
  // The message is itself built by Format, so msg::InvalidFormat must be a valid pattern for one
  // text argument; otherwise this would call itself without end.
  throw EConvertError(Format(msg::InvalidFormat, {fmt}));
}

std::string Digits(uint64_t v, int base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  // The test comes last so that 0 still yields one digit. The lowest digit is found first and
  // later ones go in front: 26 in base 16 gives "a", then "1a".
  do {
    out.insert(out.begin(), set[v % base]);
    v /= base;
  } while (v != 0);
  return out;
}

void Pad(std::string& out, std::string field, int width, bool left) {
  if (width > 0 && static_cast<int>(field.size()) < width) {
    std::string pad(width - field.size(), ' ');
    field = left ? field + pad : pad + field;
  }
  out += field;
}

}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) BadFormat(fmt);
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (fmt[i] == '-') {
      left = true;
      if (++i >= fmt.size()) BadFormat(fmt);
    }
    int width = 0, precision = -1;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      width = width * 10 + (fmt[i++] - '0');
      // Checked after each digit, so the value never exceeds 40969 and a long run of digits cannot
      // overflow the int.
      if (width > 4096) BadFormat(fmt);
    }
    if (i < fmt.size() && fmt[i] == '.') {
      precision = 0;
      ++i;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        precision = precision * 10 + (fmt[i++] - '0');
        if (precision > 4096) BadFormat(fmt);
      }
    }
    // Catches a pattern that ends before its conversion letter, such as "%5", and one that needs
    // more arguments than were given. Arguments left over are ignored.
    if (i >= fmt.size() || next == args.end()) BadFormat(fmt);
    const TFormatArg& arg = *next++;
    char conv = fmt[i];
    std::string field;
    if (conv == 's') {
      if (arg.kind() != TFormatArg::Kind::Text) BadFormat(fmt);
      std::string_view t = arg.AsText();
      // For text the precision is a maximum length: "%.3s" of "Mixer" gives "Mix".
      if (precision >= 0 && static_cast<size_t>(precision) < t.size()) t = t.substr(0, precision);
      field = std::string(t);
    } else if (conv == 'd' || conv == 'u' || conv == 'x' || conv == 'X') {
      if (arg.kind() == TFormatArg::Kind::Text) BadFormat(fmt);
      bool negative = false;
      uint64_t magnitude;
      if (arg.kind() == TFormatArg::Kind::UInt) {
        magnitude = arg.AsUInt();
      } else if (conv == 'd') {
        int64_t v = arg.AsInt();
        negative = v < 0;
        // Negating in unsigned arithmetic gives the right magnitude even for INT64_MIN, whose
        // negation does not fit int64_t.
        magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      } else {
        // "%u" and "%x" of a signed value show its 32-bit pattern when it fits 32 bits.
        int64_t v = arg.AsInt();
        // With "%x", -1 shows as ffffffff, while -2147483649 is outside the range and shows all
        // sixteen digits.
        magnitude = (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<uint32_t>(v)
                                                      : static_cast<uint64_t>(v);
      }
      std::string digits =
          Digits(magnitude, conv == 'd' || conv == 'u' ? 10 : 16, conv == 'X');
      // For numbers the precision is a minimum count of digits, filled with zeros before the sign
      // is added: "%.3d" of -7 gives "-007".
      if (precision > static_cast<int>(digits.size()))
        digits.insert(0, precision - digits.size(), '0');
      field = negative ? "-" + digits : digits;
    } else {
      BadFormat(fmt);
    }
    Pad(out, std::move(field), width, left);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Rounding

namespace {
// The doubles that convert to int64_t without overflow lie in [-2^63, 2^63).
constexpr double kTwo63 = 9223372036854775808.0;
int64_t ToInt64(double v) {
  // The range test is negated so that NaN, which fails both comparisons, throws too.
  if (!(v >= -kTwo63 && v < kTwo63)) throw ERangeError(msg::RangeError);
  return static_cast<int64_t>(v);
}
}  // namespace

int64_t Trunc(double v) { return ToInt64(std::trunc(v)); }

int64_t Round(double v) {
  // nearbyint follows the current rounding mode, which is round-half-even by default;
  // compute it explicitly so that no caller's mode can change the result.
  double r = std::floor(v);
  double diff = v - r;
  // On a tie an odd floor moves up to its even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has
  // the floor -3 and gives -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return ToInt64(r);
}

// ---------------------------------------------------------------------------------------
// Windows-1252 text

char AnsiLowerChar(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  // 0xD7 is the multiplication sign, which lies among the capitals and has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);
  // These letters lie 16 below their lower case, unlike the 32 elsewhere; 0x9F fits neither
  // distance and pairs with 0xFF.
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<char>(c + 16);
  if (c == 0x9F) return static_cast<char>(0xFF);
  return ch;
}

char AnsiUpperChar(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 16);
  if (c == 0xFF) return static_cast<char>(0x9F);
  return ch;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AnsiLowerChar(c);
  return out;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    unsigned char x = static_cast<unsigned char>(AnsiLowerChar(a[i]));
    unsigned char y = static_cast<unsigned char>(AnsiLowerChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

namespace {
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string FileExtension(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(fileName.substr(dot + 1));
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsValidIdent(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

namespace {
// Code points of 0x80-0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes the character at s[i]: its code point, and its length in `len` (0 when the bytes
// there are not well-formed UTF-8).
uint32_t DecodeUtf8(std::string_view s, size_t i, size_t& len) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = at(0);
  len = 0;
  uint32_t cp = 0, min = 0;
  size_t n = 0;
  if (lead < 0x80) {
    len = 1;
    return lead;
  } else if ((lead >> 5) == 0x06) {
    n = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead >> 4) == 0x0E) {
    n = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead >> 3) == 0x1E) {
    n = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (at(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  len = n;
  return cp;
}
}  // namespace

size_t Utf8ValidLength(std::string_view s) {
  size_t i = 0, len = 0;
  while (i < s.size() && (DecodeUtf8(s, i, len), len > 0)) i += len;
  return i;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0, len = 0; i < utf8.size(); i += len) {
    const uint32_t cp = DecodeUtf8(utf8, i, len);
    if (len == 0) return std::nullopt;
    int byte = -1;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      byte = static_cast<int>(cp);
    } else {
      for (int b = 0; b < 32 && byte < 0; ++b)
        if (k80[b] ? k80[b] == cp : cp == static_cast<uint32_t>(0x80 + b)) byte = 0x80 + b;
    }
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view s) {
  // The five bytes the code page leaves undefined are shown as U+FFFD.
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F) cp = k80[c - 0x80] ? k80[c - 0x80] : 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Only backslashes change; drive letters, case and doubled separators stay as they are.
std::string NativePath(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace vd
