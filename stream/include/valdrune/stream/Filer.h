// Filer: what the component stream reader, writer and text converter share: the value
// tags of the binary component stream, the reader's messages, the nesting limit, and the
// conversion of wide strings to 8-bit text.
//
// Binary component stream, in short (all integers little-endian; a short string is a
// length byte and that many 8-bit characters):
//   "TPF0", then one component record:
//   [prefix 0xF0 | flags, child position value if flag bit 1] class name, instance name,
//   property entries (name, value) until a zero byte, child records until a zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vd {

// The tag byte that starts every value. Bytes 19 to 255 are not values.
enum class ValueTag : uint8_t {
  Null = 0,         // ends a list, a collection, an item, a property list or a child list
  List = 1,         // values, then Null
  Int8 = 2,         // 1-byte signed integer
  Int16 = 3,        // 2-byte signed integer
  Int32 = 4,        // 4-byte signed integer (the writer also puts 2^31..2^32-1 here)
  Extended = 5,     // 80-bit IEEE extended precision
  String = 6,       // short string
  Ident = 7,        // short string: enumeration member, constant, component or method name
  False = 8,        // no payload
  True = 9,         // no payload
  Binary = 10,      // 4-byte length, bytes
  Set = 11,         // member names (short strings), then an empty one
  LString = 12,     // 4-byte length, 8-bit characters
  Nil = 13,         // no payload: no object, no method, an empty variant
  Collection = 14,  // items ([order value] List properties Null), then Null
  Single = 15,      // 4-byte IEEE single
  Currency = 16,    // signed 64-bit amount x 10000
  Date = 17,        // 8-byte IEEE double
  WString = 18,     // 4-byte count, UTF-16LE code units
};

// The prefix flags of a component record (the low 4 bits of its prefix byte). The reader
// reads an inherited component into the root's component of that name instead of creating
// one, and reads the child position without using it; only the text form shows ffInline.
inline constexpr uint8_t ffInherited = 0x01;  // the component exists in the ancestor
inline constexpr uint8_t ffChildPos = 0x02;   // a child-position integer follows the prefix
inline constexpr uint8_t ffInline = 0x04;     // a frame placed inline

// Lists, collections, sub-objects and child records nest at most this deep: deeper input is
// refused by the reader and the text converter, deeper objects by the writer (EWriteError
// "Objects nest too deeply to be written").
inline constexpr int kMaxNesting = 64;

// The signature that starts every binary component stream.
inline constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};

// The EReadError messages of the reader. InvalidPropertyPath: a part of a dotted name is
// no object property that holds an object. UnknownProperty: no published or defined
// property takes the name. ReadOnlyProperty: the property has no setter.
// InvalidPropertyValue: a tag or member that does not fit the property, or nesting too
// deep (also raised by the text converter). PropertyException wraps any of them: object
// name (its class name when unnamed), ".", property name, inner message.
namespace msg {
inline constexpr const char* InvalidPropertyPath = "Invalid property path";
inline constexpr const char* UnknownProperty = "Property does not exist";
inline constexpr const char* ReadOnlyProperty = "Property is read-only";
inline constexpr const char* InvalidPropertyValue = "Invalid property value";
inline constexpr const char* PropertyException = "Error reading %s%s%s: %s";
}  // namespace msg

// UTF-16 code units to Windows-1252 text, one byte per character; a character the code
// page lacks becomes '?' (a surrogate pair one '?', an unpaired surrogate too). U+0081,
// U+008D, U+008F, U+0090 and U+009D, which the code page leaves undefined, keep their byte.
std::string WideToAnsi(std::u16string_view text);

}  // namespace vd
