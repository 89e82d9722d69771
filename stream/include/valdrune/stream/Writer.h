// Writer: writes components as a binary component stream, through the class registry.
//
// For each object: every published property in index order (base classes first) that is
// stored, can be set (object properties need not) and differs from its declared default, then the
// defined properties in definition order whose has-data answer is true. Integers take the smallest
// tag (or an identifier of their type's name table), Booleans and enumerations False/True/Nil or an
// identifier, strings String below 256 characters and LString from there, sub-objects
// their own properties under "Name." prefixes, collections their items, components a
// reference by name. Short strings longer than 255 characters are cut to 255.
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

class TWriter : public TFiler {
 public:
  static constexpr int kBufferSize = 4096;

  // Writes at `stream`'s current position; the stream is not owned.
  explicit TWriter(TStream& stream);
  // Flushes what is left; errors are lost there, so call FlushBuffer to see them.
  ~TWriter() override;
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  // "TPF0", then the record of `root` and its children; flushes.
  void WriteRootComponent(TComponent* root);
  void WriteSignature();
  // One component record without prefix: class name, name, properties, children (those
  // the component enumerates with GetChildren).
  void WriteComponent(TComponent* component);
  // The published and defined properties of `instance`, each name after the current
  // prefix (empty for components and collection items); no end marker.
  void WriteProperties(TPersistent& instance);
  // A prefix byte 0xF0 | flags (nothing when the flags are 0), then the child position
  // when ffChildPos is set.
  void WritePrefix(uint8_t flags, int32_t childPos);

  // The root being written (nullptr outside WriteRootComponent).
  TComponent* Root() const { return root_; }

  // --- Values: a tag and its payload.
  void WriteValue(ValueTag tag);
  // Int8, Int16 or Int32, the smallest that holds the value; values from 2^31 to 2^32 - 1
  // (unsigned 32-bit properties) as Int32 with the same bits. Others raise EWriteError.
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);
  void WriteChar(char value);     // a String of one character
  void WriteFloat(double value);  // Extended
  void WriteSingle(float value);
  void WriteCurrency(int64_t amount);  // amount x 10000
  void WriteDate(double value);
  void WriteString(std::string_view value);  // String, or LString from 256 characters
  void WriteLString(std::string_view value);
  void WriteWideString(std::u16string_view value);
  // False, True and Nil for "False", "True" and "nil" (ASCII case ignored), else Ident.
  void WriteIdent(std::string_view ident);
  void WriteBinary(const void* data, size_t size);
  void WriteSet(const std::vector<std::string>& members);
  void WriteVariant(const TVariant& value);
  void WriteCollection(TCollection& collection);
  void WriteListBegin() { WriteValue(ValueTag::List); }
  void WriteListEnd() { WriteValue(ValueTag::Null); }
  // The current prefix and `name`, as a short string.
  void WritePropName(std::string_view name);

  // --- Raw bytes.
  void Write(const void* data, size_t size);
  void WriteByte(uint8_t b) { Write(&b, 1); }
  void WriteUInt16(uint16_t v);
  void WriteUInt32(uint32_t v);
  void WriteUInt64(uint64_t v);
  void WriteStr(std::string_view s);  // short string, cut to 255
  void FlushBuffer();

  // TFiler: writes the defined property when it has data.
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
