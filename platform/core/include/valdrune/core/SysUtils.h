// SysUtils: the runtime core every subsystem leans on.
//
// - The exception hierarchy: one `Exception` base holding the message text, and a class
//   for each family of failure, each with its fixed message texts below.
// - `Format`, a small printf-like formatter with the directives the engine uses.
// - `Trunc` and `Round` (nearest, halves to even) and checked integer helpers for the game
//   shell, which raise `EIntOverflow` and `ERangeError`.
// - 8-bit Windows-1252 text: case folding and case-insensitive comparison by that code
//   page's rules, independent of the machine's locale; conversion to UTF-8 for rendering.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

namespace vd {

// ---------------------------------------------------------------------------------------
// Exceptions

// Base of every error the engine raises. `Message` is the full text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

#define VD_EXCEPTION(Name, Base)                  \
  class Name : public Base {                      \
   public:                                        \
    using Base::Base;                             \
  }

VD_EXCEPTION(EStreamError, Exception);
VD_EXCEPTION(EFCreateError, EStreamError);
VD_EXCEPTION(EFOpenError, EStreamError);
VD_EXCEPTION(EFilerError, EStreamError);
VD_EXCEPTION(EReadError, EFilerError);
VD_EXCEPTION(EWriteError, EFilerError);
VD_EXCEPTION(EClassNotFound, EFilerError);
VD_EXCEPTION(EMethodNotFound, EFilerError);
VD_EXCEPTION(EInvalidImage, EFilerError);
VD_EXCEPTION(EListError, Exception);
VD_EXCEPTION(EComponentError, Exception);
VD_EXCEPTION(EIntError, Exception);
VD_EXCEPTION(EIntOverflow, EIntError);
VD_EXCEPTION(ERangeError, EIntError);
VD_EXCEPTION(EDivByZero, EIntError);
VD_EXCEPTION(EConvertError, Exception);
VD_EXCEPTION(EOutOfMemory, Exception);
VD_EXCEPTION(EOutOfResources, EOutOfMemory);
VD_EXCEPTION(EInvalidGraphic, Exception);
VD_EXCEPTION(EInvalidGraphicOperation, Exception);
VD_EXCEPTION(EInvalidOperation, Exception);
// A shared library or its entry point is missing ("%s not loaded").
VD_EXCEPTION(ELibraryLoadError, Exception);

// The engine families' own classes.
VD_EXCEPTION(ESpriteError, Exception);
VD_EXCEPTION(EPictureCollectionError, Exception);
VD_EXCEPTION(EWaveCollectionError, Exception);
VD_EXCEPTION(EWaveStreamError, Exception);
VD_EXCEPTION(EDXInputError, Exception);
VD_EXCEPTION(EDirectXError, Exception);
VD_EXCEPTION(EDirectDrawError, EDirectXError);
VD_EXCEPTION(EDirectDrawSurfaceError, EDirectXError);
VD_EXCEPTION(EDirectSoundError, EDirectXError);
VD_EXCEPTION(EDirectSoundBufferError, EDirectXError);
VD_EXCEPTION(EDXSoundError, Exception);
// The display's mode error ("Display mode cannot be changed (%dx%d %dbit)").
VD_EXCEPTION(EDXDrawError, Exception);
// The MIDI player's device error (the text says why the device failed).
VD_EXCEPTION(EMCIDeviceError, Exception);

#undef VD_EXCEPTION

// Fixed message texts, filled with `Format` where they carry placeholders.
namespace msg {
inline constexpr const char* ReadError = "Stream read error";
inline constexpr const char* WriteError = "Stream write error";
inline constexpr const char* InvalidImage = "Invalid stream format";
inline constexpr const char* FOpenError = "Cannot open file %s";
inline constexpr const char* FCreateError = "Cannot create file %s";
inline constexpr const char* ClassNotFound = "Class %s not found";
inline constexpr const char* ListIndexError = "List index out of bounds (%d)";
inline constexpr const char* IntOverflow = "Integer overflow";
inline constexpr const char* RangeError = "Range check error";
inline constexpr const char* DivByZero = "Division by zero";
inline constexpr const char* AssignError = "Cannot assign a %s to a %s";
inline constexpr const char* OutOfMemory = "Out of memory";
inline constexpr const char* InvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* InvalidName = "'%s' is not a valid component name";
inline constexpr const char* DuplicateName = "A component named %s already exists";
}  // namespace msg

// ---------------------------------------------------------------------------------------
// Format

// One argument of `Format`: a whole number (signed or unsigned, up to 64 bits) or text.
class TFormatArg {
 public:
  enum class Kind { Int, UInt, Text };
  TFormatArg(int v) : kind_(Kind::Int), int_(v) {}
  TFormatArg(long v) : kind_(Kind::Int), int_(v) {}
  TFormatArg(long long v) : kind_(Kind::Int), int_(v) {}
  TFormatArg(unsigned v) : kind_(Kind::UInt), uint_(v) {}
  TFormatArg(unsigned long v) : kind_(Kind::UInt), uint_(v) {}
  TFormatArg(unsigned long long v) : kind_(Kind::UInt), uint_(v) {}
  TFormatArg(bool) = delete;  // say 0 or 1 explicitly
  TFormatArg(const char* v) : kind_(Kind::Text), text_(v) {}
  TFormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
  TFormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}

  Kind kind() const { return kind_; }
  int64_t AsInt() const { return int_; }
  uint64_t AsUInt() const { return uint_; }
  std::string_view AsText() const { return text_; }

 private:
  Kind kind_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  std::string_view text_;
};

// Formats `fmt` with `args`. Directives: "%%", and "%[-][width][.precision]" followed by
// "d" (signed decimal), "u" (unsigned decimal), "x"/"X" (hexadecimal) or "s" (text).
// A precision on an integer gives the least number of digits, zero-filled, with the sign
// of a negative value before the zeros ("%.4d" of -5 is "-0005"); a width pads with
// spaces on the left ("-" pads on the right); a precision on "s" cuts the text.
// Raises EConvertError when a directive is malformed or an argument is missing or of the
// wrong kind.
std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args);

// ---------------------------------------------------------------------------------------
// Rounding and checked arithmetic

// Toward zero. Raises ERangeError when the value (or NaN) does not fit 64 bits.
int64_t Trunc(double v);
// To the nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
// Raises ERangeError when the value (or NaN) does not fit 64 bits.
int64_t Round(double v);

// Narrows a 64-bit value to the type T; raises ERangeError when it does not fit.
template <class T>
T RangeChecked(int64_t v) {
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      (std::numeric_limits<T>::max() <= std::numeric_limits<int64_t>::max() &&
       v > static_cast<int64_t>(std::numeric_limits<T>::max())))
    throw ERangeError(msg::RangeError);
  return static_cast<T>(v);
}

// Round, then narrow to 32 bits: the range error when it does not fit.
inline int32_t Round32(double v) { return RangeChecked<int32_t>(Round(v)); }

// Overflow-checked arithmetic of the game shell, on int32_t, uint32_t or int64_t:
// a result outside the type raises EIntOverflow ("Integer overflow").
template <class T>
T CheckedAdd(T a, T b) {
  T r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow(msg::IntOverflow);
  return r;
}
template <class T>
T CheckedSub(T a, T b) {
  T r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow(msg::IntOverflow);
  return r;
}
template <class T>
T CheckedMul(T a, T b) {
  T r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow(msg::IntOverflow);
  return r;
}
// Truncating division; division by zero raises EDivByZero, the one overflowing case
// (the type's minimum divided by -1) EIntOverflow.
template <class T>
T CheckedDiv(T a, T b) {
  if (b == 0) throw EDivByZero(msg::DivByZero);
  if constexpr (std::numeric_limits<T>::is_signed) {
    if (a == std::numeric_limits<T>::min() && b == -1) throw EIntOverflow(msg::IntOverflow);
  }
  return a / b;
}

// ---------------------------------------------------------------------------------------
// Windows-1252 text

// Lower/upper case of one byte by Windows-1252 rules: A-Z, the accented capitals
// 0xC0-0xDE (but 0xD7, the multiplication sign), and 0x8A/0x8C/0x8E <-> 0x9A/0x9C/0x9E,
// 0x9F <-> 0xFF.
char AnsiLowerChar(char c);
char AnsiUpperChar(char c);
std::string AnsiLowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
// Compares by the lower-cased bytes: <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// ASCII-only case rules (identifiers, property names of the component stream).
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// True for a Pascal-style identifier: a letter or '_' then letters, digits or '_'.
bool IsValidIdent(std::string_view s);

// Windows-1252 bytes to UTF-8 (0x80-0x9F are the code page's own letters and signs).
std::string Cp1252ToUtf8(std::string_view s);

// A file name as the game writes it ("SFX\Track3.mid") to one this system opens
// ("SFX/Track3.mid").
std::string NativePath(std::string_view name);

}  // namespace vd
