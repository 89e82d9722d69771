// SysUtils: the runtime core every subsystem leans on.
//
// - The exception hierarchy: one `Exception` base holding the message text, and a class
//   for each family of failure, each with its fixed message texts below.
// - `Format`, a small printf-like formatter with the directives the engine uses.
// - `Trunc` and `Round` (nearest, halves to even) and checked integer helpers for game
//   code, which raise `ERangeError`, `EIntOverflow` and `EDivByZero`.
// - 8-bit Windows-1252 text: case folding and case-insensitive comparison by that code
//   page's rules, independent of the machine's locale; conversion to UTF-8 for rendering.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vd {

// ---------------------------------------------------------------------------------------
// Exceptions

// Base of every error the engine raises; catching it catches them all.
class Exception : public std::exception {
 public:
  // Keeps `message` as the text.
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  // The full text; what() answers it, so a change shows there too.
  std::string Message;
};

// Declares the error class Name under Base, made from its message as Exception is.
#define VD_EXCEPTION(Name, Base)                  \
  class Name : public Base {                      \
   public:                                        \
    using Base::Base;                             \
  }

// A stream whose size cannot be set ("Stream size cannot be changed"; a file that cannot be
// resized gives "Stream write error"). Base of the file and filer errors.
VD_EXCEPTION(EStreamError, Exception);
// A file cannot be created or locked for writing (msg::FCreateError, with the file name).
VD_EXCEPTION(EFCreateError, EStreamError);
// A file cannot be opened or locked as asked (msg::FOpenError, with the file name).
VD_EXCEPTION(EFOpenError, EStreamError);
// Base of the stream reading and writing errors below; not raised itself.
VD_EXCEPTION(EFilerError, EStreamError);
// A read came short (msg::ReadError) or met bad data ("Invalid property value"...); an
// error in a property comes as "Error reading <name>.<property>: <its text>".
VD_EXCEPTION(EReadError, EFilerError);
// A write failed (msg::WriteError) or a value does not fit the stream format.
VD_EXCEPTION(EWriteError, EFilerError);
// A stored component's class is not registered or cannot be made (msg::ClassNotFound).
VD_EXCEPTION(EClassNotFound, EFilerError);
// Not raised: an event naming a method the root lacks gives EReadError instead.
VD_EXCEPTION(EMethodNotFound, EFilerError);
// A resource header is not the expected one (msg::InvalidImage).
VD_EXCEPTION(EInvalidImage, EFilerError);
// An index outside 0..Count()-1 of a list (msg::ListIndexError, with the index).
VD_EXCEPTION(EListError, Exception);
// A component name that is not an identifier (msg::InvalidName) or that another component
// of the same owner has, compared ignoring ASCII case (msg::DuplicateName).
VD_EXCEPTION(EComponentError, Exception);
// Base of the integer errors below; not raised itself.
VD_EXCEPTION(EIntError, Exception);
// An integer result outside its type (msg::IntOverflow): the Checked* helpers.
VD_EXCEPTION(EIntOverflow, EIntError);
// A value outside its target's range (msg::RangeError): Trunc, Round, RangeChecked, the
// sprites' position arithmetic.
VD_EXCEPTION(ERangeError, EIntError);
// A division by zero (msg::DivByZero): CheckedDiv.
VD_EXCEPTION(EDivByZero, EIntError);
// A malformed Format directive or argument (msg::InvalidFormat), or an assignment between
// classes that cannot take each other (msg::AssignError).
VD_EXCEPTION(EConvertError, Exception);
// A buffer over its size limit or that cannot be had (msg::OutOfMemory).
VD_EXCEPTION(EOutOfMemory, Exception);
// A window or drawable the system cannot make ("Error creating window", "DIB cannot be made").
VD_EXCEPTION(EOutOfResources, EOutOfMemory);
// Picture data that cannot be decoded ("Bitmap image is not valid", the JPEG decoder's text...).
VD_EXCEPTION(EInvalidGraphic, Exception);
// A bit count or pixel format a picture cannot be made in ("Bitcount in invalid (%d)").
VD_EXCEPTION(EInvalidGraphicOperation, Exception);
// No font file can be opened for a face ("Font '%s' cannot be opened").
VD_EXCEPTION(EInvalidOperation, Exception);
// Not raised: the engine links its libraries instead of loading them at run time.
VD_EXCEPTION(ELibraryLoadError, Exception);

// Errors of the sprite, picture, sound, input and display components.
// A child asked of a sprite that has none ("Index of the list exceeds the range. (%d)").
VD_EXCEPTION(ESpriteError, Exception);
// A picture name not found ("Image '%s' not found"), or Initialize with no ready display
// ("%s cannot be initialized", the collection's class name).
VD_EXCEPTION(EPictureCollectionError, Exception);
// A wave name not found in the collection ("Wave '%s' not found").
VD_EXCEPTION(EWaveCollectionError, Exception);
// A wave stream misused or not RIFF/WAVE data ("Wave is invalid", "Stream not opend"...).
VD_EXCEPTION(EWaveStreamError, Exception);
// An input component with no form in its owner chain ("Form not found").
VD_EXCEPTION(EDXInputError, Exception);
// Base of the surface and sound device errors below; not raised itself.
VD_EXCEPTION(EDirectXError, Exception);
// Not raised by the engine; surface errors come as EDirectDrawSurfaceError.
VD_EXCEPTION(EDirectDrawError, EDirectXError);
// A surface whose pixel buffer cannot be made ("Surface cannot be made").
VD_EXCEPTION(EDirectDrawSurfaceError, EDirectXError);
// No audio driver starts ("DirectSound cannot be initialized").
VD_EXCEPTION(EDirectSoundError, EDirectXError);
// A sound buffer cannot be made ("Sound Buffer cannot be made") or is used before it is
// ("IDirectSoundBuffer not made").
VD_EXCEPTION(EDirectSoundBufferError, EDirectXError);
// A sound component with no owning form ("Form not found") or no audio device ("Primary
// Buffer cannot be made").
VD_EXCEPTION(EDXSoundError, Exception);
// The display cannot take its mode or open its window
// ("Display mode cannot be changed (%dx%d %dbit)": width, height, bits per pixel).
VD_EXCEPTION(EDXDrawError, Exception);
// The MIDI player cannot open or use its device; the text says why.
VD_EXCEPTION(EMCIDeviceError, Exception);

#undef VD_EXCEPTION

// Fixed message texts, filled with `Format` where they carry placeholders.
namespace msg {
// Streams: a short read or write; a bad stream signature or resource header (EReadError,
// EInvalidImage); a file that cannot be opened or created (%s: the file name as given).
inline constexpr const char* ReadError = "Stream read error";
inline constexpr const char* WriteError = "Stream write error";
inline constexpr const char* InvalidImage = "Invalid stream format";
inline constexpr const char* FOpenError = "Cannot open file %s";
inline constexpr const char* FCreateError = "Cannot create file %s";
// %s: the class name the stream gives.
inline constexpr const char* ClassNotFound = "Class %s not found";
// %d: the index asked for.
inline constexpr const char* ListIndexError = "List index out of bounds (%d)";
// The integer errors (EIntOverflow, ERangeError, EDivByZero).
inline constexpr const char* IntOverflow = "Integer overflow";
inline constexpr const char* RangeError = "Range check error";
inline constexpr const char* DivByZero = "Division by zero";
// The source's class name ("nil" for none), then the destination's.
inline constexpr const char* AssignError = "Cannot assign a %s to a %s";
inline constexpr const char* OutOfMemory = "Out of memory";  // EOutOfMemory
// %s: the whole format string Format was given.
inline constexpr const char* InvalidFormat = "Format '%s' invalid or incompatible with argument";
// %s: the component name refused.
inline constexpr const char* InvalidName = "'%s' is not a valid component name";
inline constexpr const char* DuplicateName = "A component named %s already exists";
}  // namespace msg

// ---------------------------------------------------------------------------------------
// Format

// One argument of `Format`: a whole number (signed or unsigned, up to 64 bits) or text.
// Text is viewed, not copied: it must live until Format returns.
class TFormatArg {
 public:
  // What the argument holds: a signed number (AsInt), an unsigned one (AsUInt) or text.
  enum class Kind { Int, UInt, Text };
  // Signed numbers (char and short arrive as int): Kind::Int.
  TFormatArg(int v) : kind_(Kind::Int), int_(v) {}
  TFormatArg(long v) : kind_(Kind::Int), int_(v) {}
  TFormatArg(long long v) : kind_(Kind::Int), int_(v) {}
  // Unsigned numbers: Kind::UInt.
  TFormatArg(unsigned v) : kind_(Kind::UInt), uint_(v) {}
  TFormatArg(unsigned long v) : kind_(Kind::UInt), uint_(v) {}
  TFormatArg(unsigned long long v) : kind_(Kind::UInt), uint_(v) {}
  TFormatArg(bool) = delete;  // say 0 or 1 explicitly
  // Text: Kind::Text, a view of the caller's characters (a char pointer must not be null).
  TFormatArg(const char* v) : kind_(Kind::Text), text_(v) {}
  TFormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
  TFormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}

  // The kind the constructor chose.
  Kind kind() const { return kind_; }
  // The value of an Int argument; 0 for the other kinds.
  int64_t AsInt() const { return int_; }
  // The value of a UInt argument; 0 for the other kinds.
  uint64_t AsUInt() const { return uint_; }
  // The text of a Text argument; empty for the other kinds.
  std::string_view AsText() const { return text_; }

 private:
  Kind kind_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  std::string_view text_;
};

// Formats `fmt` with `args`, taken in order. Directives: "%%", and
// "%[-][width][.precision]" followed by "d" (signed decimal), "u" (unsigned decimal),
// "x"/"X" (hexadecimal, lower/upper case) or "s" (text). "u", "x" and "X" show a signed
// argument that fits 32 bits as its 32-bit pattern ("%x" of -1 is "ffffffff"), a wider one
// as its 64-bit pattern; "d" shows an unsigned argument as it is.
// A precision on an integer gives the least number of digits, zero-filled, with the sign
// of a negative value before the zeros ("%.4d" of -5 is "-0005"); a width pads with
// spaces on the left ("-" pads on the right; there is no zero flag: "%05d" pads with
// spaces); a precision on "s" cuts the text. Width and precision go up to 4096.
// Arguments left over are ignored. Raises EConvertError msg::InvalidFormat (with `fmt`)
// when a directive is malformed or unknown, or an argument is missing or of the wrong kind.
std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args);

// ---------------------------------------------------------------------------------------
// Rounding and checked arithmetic

// `v` rounded toward zero. Raises ERangeError "Range check error" when the result is
// outside -2^63..2^63-1, for NaN and for infinities.
int64_t Trunc(double v);
// To the nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2),
// whatever the floating-point rounding mode. Raises ERangeError "Range check error" when
// the result is outside -2^63..2^63-1, for NaN and for infinities.
int64_t Round(double v);

// `v` as the integer type T; raises ERangeError "Range check error" when it is outside T's
// range (for an unsigned T, when it is negative or too big).
template <class T>
T RangeChecked(int64_t v) {
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      (std::numeric_limits<T>::max() <= std::numeric_limits<int64_t>::max() &&
       v > static_cast<int64_t>(std::numeric_limits<T>::max())))
    throw ERangeError(msg::RangeError);
  return static_cast<T>(v);
}

// Round, then narrow to int32_t; ERangeError "Range check error" when it does not fit.
inline int32_t Round32(double v) { return RangeChecked<int32_t>(Round(v)); }

// a + b, a - b and a * b on an integer type T (game code uses int32_t, uint32_t, int64_t);
// a result outside T raises EIntOverflow "Integer overflow" (for an unsigned T, a - b
// with b > a too) instead of wrapping.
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
// a / b rounded toward zero; b == 0 raises EDivByZero "Division by zero", the one
// overflowing case (the signed type's minimum divided by -1) EIntOverflow "Integer overflow".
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

// Lower/upper case of one byte by Windows-1252 rules: A-Z <-> a-z, the accented capitals
// 0xC0-0xDE (but 0xD7, the multiplication sign) <-> 0xE0-0xFE (but 0xF7), and
// 0x8A/0x8C/0x8E <-> 0x9A/0x9C/0x9E, 0x9F <-> 0xFF; every other byte is kept. The
// ...Case forms answer a copy of `s` with each byte changed so.
char AnsiLowerChar(char c);
char AnsiUpperChar(char c);
std::string AnsiLowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
// Compares the lower-cased bytes as unsigned values, a prefix before the longer text:
// -1, 0 or 1.
int AnsiCompareText(std::string_view a, std::string_view b);
// True when `a` and `b` are equal under those case rules.
bool AnsiSameText(std::string_view a, std::string_view b);

// ASCII-only case rules (identifiers, property names of the component stream): only A-Z
// and a-z change; LowerCase/UpperCase answer a changed copy, SameText compares ignoring case.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// The extension of a file name without its dot ("png" for "art/hero.png"): what follows the
// last '.' after the last '/' or '\\'; empty when there is none.
std::string FileExtension(std::string_view fileName);

// True for a Pascal-style identifier: an ASCII letter or '_' then ASCII letters, digits or
// '_'; false for the empty text.
bool IsValidIdent(std::string_view s);

// Windows-1252 bytes to UTF-8 (0x80-0x9F are the code page's own letters and signs; the
// five bytes it leaves undefined, 0x81/0x8D/0x8F/0x90/0x9D, become U+FFFD).
std::string Cp1252ToUtf8(std::string_view s);

// The length of the longest prefix of `s` that is well-formed UTF-8 (no overlong forms,
// surrogates or code points past U+10FFFF); s.size() when all of it is.
size_t Utf8ValidLength(std::string_view s);
// UTF-8 text as Windows-1252 bytes: each character to the byte that holds it, and
// U+0081, U+008D, U+008F, U+0090 and U+009D to the five bytes the code page leaves
// undefined (so that every byte has a character of its own). std::nullopt when a
// character has no byte or `utf8` is not well-formed.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

// A file name as the game writes it ("SFX\Track3.mid") to one this system opens
// ("SFX/Track3.mid"): every backslash becomes a slash, nothing else changes.
std::string NativePath(std::string_view name);

}  // namespace vd
