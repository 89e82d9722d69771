// Writer: writes components as a binary component stream, through the class registry.
//
// For each object: every published property in index order (base classes first) that is
// stored, can be set (object properties need not) and differs from its default (integers,
// characters, enumerations and sets: the declared default, when there is one; floats: 0;
// strings and methods: empty; variants: Empty; objects: nullptr), then the defined
// properties in definition order whose has-data answer is true. Integers take the smallest
// tag (or an identifier of their type's name table), Booleans and enumerations
// False/True/Nil or an identifier, strings String below 256 characters and LString from
// there, sub-objects their own properties under "Name." prefixes, collections their items,
// components a reference by name ("Owner.Name" when owned by another than the root; not
// written when unnamed). Short strings longer than 255 characters are cut to 255.
//
// Writes go through a buffer: FlushBuffer (which WriteRootComponent calls) hands them to
// the stream and raises EWriteError "Stream write error" when the stream refuses them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "valdrune/object/Classes.h"
#include "valdrune/object/Streams.h"
#include "valdrune/stream/Filer.h"

namespace vd {

// Writes component data to `stream` (WriteRootComponent for a whole stream), which it does
// not own and which must outlive it.
class TWriter : public TFiler {
 public:
  // Bytes gathered before they go to the stream; longer writes go straight to it.
  static constexpr int kBufferSize = 4096;

  // Writes at `stream`'s current position; the stream is not owned and must outlive the
  // writer.
  explicit TWriter(TStream& stream);
  // Flushes what is left; errors are lost there, so call FlushBuffer to see them.
  ~TWriter() override;
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  // "TPF0", then the record of `root` (not null, not owned) and its children; flushes.
  // csWriting is set on each component while it is written.
  void WriteRootComponent(TComponent* root);
  // The 4 bytes "TPF0".
  void WriteSignature();
  // One component record without prefix: class name, name, properties, Null, children
  // (those the component enumerates with GetChildren), Null. Outside WriteRootComponent
  // the component is its own root. Nesting deeper than 64 raises EWriteError "Objects nest
  // too deeply to be written".
  void WriteComponent(TComponent* component);
  // The published and defined properties of `instance`, each name after the current
  // prefix (empty for components and collection items); no end marker.
  void WriteProperties(TPersistent& instance);
  // A prefix byte 0xF0 | flags (their low 4 bits; nothing when those are 0), then the
  // child position as an integer when ffChildPos is set.
  void WritePrefix(uint8_t flags, int32_t childPos);

  // The root being written (nullptr outside WriteRootComponent).
  TComponent* Root() const { return root_; }

  // --- Values: a tag and its payload. WriteValue writes the tag byte alone.
  void WriteValue(ValueTag tag);
  // Int8, Int16 or Int32, the smallest that holds the value; values from 2^31 to 2^32 - 1
  // (unsigned 32-bit properties) as Int32 with the same bits. Others raise EWriteError
  // "Integer %d does not fit the stream".
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);  // False or True
  void WriteChar(char value);     // a String of one character
  void WriteFloat(double value);  // Extended, exact
  void WriteSingle(float value);  // Single, the same bits
  // Currency; `amount` is already the value x 10000 (1.5 is 15000).
  void WriteCurrency(int64_t amount);
  void WriteDate(double value);              // Date, the same bits
  void WriteString(std::string_view value);  // String, or LString from 256 characters
  // LString and WString (UTF-16 code units), whatever the length; a length whose byte
  // count does not fit 32 bits raises EWriteError "Stream write error".
  void WriteLString(std::string_view value);
  void WriteWideString(std::u16string_view value);
  // False, True and Nil for "False", "True" and "nil" (ASCII case ignored), else Ident.
  void WriteIdent(std::string_view ident);
  // Binary: the 4-byte length, then `size` bytes of `data`; more than 2^32 - 1 bytes raise
  // EWriteError "Stream write error".
  void WriteBinary(const void* data, size_t size);
  // Set: the names in the order given (empty ones left out, each cut to 255), then "".
  void WriteSet(const std::vector<std::string>& members);
  // Empty as Nil, Null as Null, Int as an integer, Float as Extended, String, Bool,
  // Currency and Date as their own tags.
  void WriteVariant(const TVariant& value);
  // Collection, then each item as List, its properties (no prefix), Null; then Null.
  // Nesting deeper than 64 raises EWriteError "Objects nest too deeply to be written".
  void WriteCollection(TCollection& collection);
  // The List tag that opens a list and the Null that closes it.
  void WriteListBegin() { WriteValue(ValueTag::List); }
  void WriteListEnd() { WriteValue(ValueTag::Null); }
  // The current prefix and `name`, as a short string.
  void WritePropName(std::string_view name);

  // --- Raw bytes, integers little-endian, through the buffer (a write of kBufferSize
  // bytes or more flushes it and goes straight to the stream).
  void Write(const void* data, size_t size);
  void WriteByte(uint8_t b) { Write(&b, 1); }
  void WriteUInt16(uint16_t v);
  void WriteUInt32(uint32_t v);
  void WriteUInt64(uint64_t v);
  void WriteStr(std::string_view s);  // short string, cut to 255
  // Hands the buffered bytes to the stream; EWriteError "Stream write error" when it takes
  // fewer (the buffer is emptied either way).
  void FlushBuffer();

  // TFiler: writes the defined property (its name after the current prefix, then what
  // writeData writes) when hasData is true and writeData is set; a binary one as a Binary
  // value of the bytes writeData puts in a memory stream.
  void DefineProperty(const std::string& name, std::function<void(TReader&)> readData,
                      std::function<void(TWriter&)> writeData, bool hasData) override;
  void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                            std::function<void(TStream&)> writeData, bool hasData) override;

 private:
  void WriteProperty(TPersistent& instance, const TPropInfo& prop);
  void WriteObjectProperty(TPersistent& instance, const TPropInfo& prop);
  std::string ReferenceName(TComponent* component) const;

  TStream& stream_;
  uint8_t buffer_[kBufferSize];
  int bufPos_ = 0;
  TComponent* root_ = nullptr;
  std::string prefix_;
  int depth_ = 0;
};

}  // namespace vd
