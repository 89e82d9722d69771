/*
 * Turns components and their properties into the binary stream, with a tag byte in front of each
 * property value. Output collects in buffer_ and reaches the stream when there is no more room or
 * on FlushBuffer. WriteRootComponent sets root_ and calls WriteComponent, which writes class, name
 * and properties and then the children by recursion. Properties that a class defines by hand come
 * back in through DefineProperty and DefineBinaryProperty. The nesting state in prefix_ and depth_
 * is restored also when an exception passes through.
 */
#include "valdrune/stream/Writer.h"

#include <cstring>

#include "valdrune/stream/Extended.h"

namespace vd {

TWriter::TWriter(TStream& stream) : stream_(stream) {}

// Destructors are noexcept by default, so an exception leaving this one would end the program.
TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // Reported only to callers who flush themselves.
  }
}

// ---------------------------------------------------------------------------------------
// Raw bytes

void TWriter::Write(const void* data, size_t size) {
  if (size == 0) return;
  auto* p = static_cast<const uint8_t*>(data);
  // A block that would fill the buffer goes straight to the stream, but only after the bytes
  // already waiting, to keep the order.
  if (size >= static_cast<size_t>(kBufferSize)) {
    FlushBuffer();
    stream_.WriteBuffer(p, static_cast<int64_t>(size));
    return;
  }
  if (bufPos_ + size > static_cast<size_t>(kBufferSize)) FlushBuffer();
  std::memcpy(buffer_ + bufPos_, p, size);
  bufPos_ += static_cast<int>(size);
}

void TWriter::FlushBuffer() {
  int n = bufPos_;
  // Cleared before the write, so that if it throws, the destructor does not send the same bytes
  // again.
  bufPos_ = 0;
  if (n > 0) stream_.WriteBuffer(buffer_, n);
}

// Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12.
void TWriter::WriteUInt16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Write(b, 2);
}

void TWriter::WriteUInt32(uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  Write(b, 4);
}

void TWriter::WriteUInt64(uint64_t v) {
  WriteUInt32(static_cast<uint32_t>(v));
  WriteUInt32(static_cast<uint32_t>(v >> 32));
}

// One length byte precedes the characters, so anything past 255 bytes is cut without notice.
// TextToBinary checks its names beforehand for this reason.
void TWriter::WriteStr(std::string_view s) {
  if (s.size() > 255) s = s.substr(0, 255);
  WriteByte(static_cast<uint8_t>(s.size()));
  Write(s.data(), s.size());
}

// ---------------------------------------------------------------------------------------
// Values

void TWriter::WriteValue(ValueTag tag) {
  WriteByte(static_cast<uint8_t>(tag));
}

// Picks the smallest size that fits: 100 takes Int8, 200 Int16 and 40000 Int32. The last range
// runs up to UINT32_MAX, so 4294967295 is stored as the same four bytes as -1.
void TWriter::WriteInteger(int64_t value) {
  if (value >= -128 && value <= 127) {
    WriteValue(ValueTag::Int8);
    WriteByte(static_cast<uint8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    WriteValue(ValueTag::Int16);
    WriteUInt16(static_cast<uint16_t>(value));
  } else if (value >= INT32_MIN && value <= UINT32_MAX) {
    WriteValue(ValueTag::Int32);
    WriteUInt32(static_cast<uint32_t>(value));
  } else {
    throw EWriteError(
        Format("Integer %d does not fit the stream", {static_cast<long long>(value)}));
  }
}

void TWriter::WriteBoolean(bool value) {
  WriteValue(value ? ValueTag::True : ValueTag::False);
}

void TWriter::WriteChar(char value) {
  WriteString(std::string_view(&value, 1));
}

void TWriter::WriteFloat(double value) {
  WriteValue(ValueTag::Extended);
  TExtended80 x = DoubleToExtended(value);
  Write(x.data(), x.size());
}

void TWriter::WriteSingle(float value) {
  WriteValue(ValueTag::Single);
  uint32_t bits;
  // Copies the bits; a cast would convert the value to an integer.
  std::memcpy(&bits, &value, 4);
  WriteUInt32(bits);
}

void TWriter::WriteCurrency(int64_t amount) {
  WriteValue(ValueTag::Currency);
  WriteUInt64(static_cast<uint64_t>(amount));
}

void TWriter::WriteDate(double value) {
  WriteValue(ValueTag::Date);
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteUInt64(bits);
}

void TWriter::WriteString(std::string_view value) {
  // String has a single length byte, so 256 bytes or more go to LString with its four, and
  // WriteStr has nothing to cut.
  if (value.size() >= 256) return WriteLString(value);
  WriteValue(ValueTag::String);
  WriteStr(value);
}

void TWriter::WriteLString(std::string_view value) {
  if (value.size() > UINT32_MAX) throw EWriteError(msg::WriteError);
  WriteValue(ValueTag::LString);
  WriteUInt32(static_cast<uint32_t>(value.size()));
  Write(value.data(), value.size());
}

void TWriter::WriteWideString(std::u16string_view value) {
  // The count is in units of two bytes, so half the range keeps the byte length within 32 bits
  // too.
  if (value.size() > UINT32_MAX / 2) throw EWriteError(msg::WriteError);
  WriteValue(ValueTag::WString);
  WriteUInt32(static_cast<uint32_t>(value.size()));
  for (char16_t c : value) WriteUInt16(c);
}

// Three names have tags of their own, whatever their case. A caller that needs the name stored as
// text writes the Ident tag itself, as WriteProperty does for methods.
void TWriter::WriteIdent(std::string_view ident) {
  if (SameText(ident, "False")) return WriteValue(ValueTag::False);
  if (SameText(ident, "True")) return WriteValue(ValueTag::True);
  if (SameText(ident, "nil")) return WriteValue(ValueTag::Nil);
  WriteValue(ValueTag::Ident);
  WriteStr(ident);
}

void TWriter::WriteBinary(const void* data, size_t size) {
  if (size > UINT32_MAX) throw EWriteError(msg::WriteError);
  WriteValue(ValueTag::Binary);
  WriteUInt32(static_cast<uint32_t>(size));
  Write(data, size);
}

void TWriter::WriteSet(const std::vector<std::string>& members) {
  // Names follow one another up to a zero byte. An empty member would look like that end, so it is
  // left out.
  WriteValue(ValueTag::Set);
  for (const std::string& m : members)
    if (!m.empty()) WriteStr(m);
  WriteByte(0);
}

void TWriter::WriteVariant(const TVariant& value) {
  // Bool and Currency share the Int field and Date shares Float, so only kind tells how to read
  // them.
  switch (value.kind) {
    case TVariant::Kind::Empty:
      return WriteValue(ValueTag::Nil);
    case TVariant::Kind::Null:
      return WriteValue(ValueTag::Null);
    case TVariant::Kind::Int:
      return WriteInteger(value.Int);
    case TVariant::Kind::Float:
      return WriteFloat(value.Float);
    case TVariant::Kind::String:
      return WriteString(value.Str);
    case TVariant::Kind::Bool:
      return WriteBoolean(value.Int != 0);
    case TVariant::Kind::Currency:
      return WriteCurrency(value.Int);
    case TVariant::Kind::Date:
      return WriteDate(value.Float);
  }
}

void TWriter::WriteCollection(TCollection& collection) {
  if (++depth_ > kMaxNesting) {
    // Undone by hand, as the try block that restores depth_ has not been entered yet.
    --depth_;
    throw EWriteError("Objects nest too deeply to be written");
  }
  // Items name their properties relative to themselves, so the enclosing prefix is put aside: in
  // Grid.Columns an item writes Width, not Grid.Width.
  std::string saved = std::move(prefix_);
  prefix_.clear();
  try {
    WriteValue(ValueTag::Collection);
    for (int32_t i = 0; i < collection.Count(); ++i) {
      WriteListBegin();
      WriteProperties(*collection.Items(i));
      WriteListEnd();
    }
    WriteListEnd();
  } catch (...) {
    prefix_ = std::move(saved);
    --depth_;
    throw;
  }
  prefix_ = std::move(saved);
  --depth_;
}

void TWriter::WritePropName(std::string_view name) {
  if (prefix_.empty()) return WriteStr(name);
  WriteStr(prefix_ + std::string(name));
}

// ---------------------------------------------------------------------------------------
// Components and properties

void TWriter::WriteSignature() {
  Write(kFilerSignature, 4);
}

// Without flags no prefix is written and the record begins with the class name. Otherwise the
// upper four bits are set, which tells this byte from a name length below 0xF0.
void TWriter::WritePrefix(uint8_t flags, int32_t childPos) {
  flags &= 0x0F;
  if (flags == 0) return;
  WriteByte(static_cast<uint8_t>(0xF0 | flags));
  if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteRootComponent(TComponent* root) {
  // With root_ set, WriteComponent does not take the component for its own root and leaves the
  // reset to this method.
  root_ = root;
  root->IncludeState(csWriting);
  try {
    WriteSignature();
    WriteComponent(root);
    FlushBuffer();
  } catch (...) {
    root->ExcludeState(csWriting);
    root_ = nullptr;
    throw;
  }
  root->ExcludeState(csWriting);
  root_ = nullptr;
}

// The two list ends close the properties and the children. Both are written even if there are no
// children, since ConvertObject reads two lists.
void TWriter::WriteComponent(TComponent* component) {
  if (++depth_ > kMaxNesting) {
    --depth_;
    throw EWriteError("Objects nest too deeply to be written");
  }
  bool isRoot = !root_;  // written on its own: the component is its own root
  if (isRoot) root_ = component;
  component->IncludeState(csWriting);
  try {
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    WriteProperties(*component);
    WriteListEnd();
    component->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    WriteListEnd();
  } catch (...) {
    component->ExcludeState(csWriting);
    if (isRoot) root_ = nullptr;
    --depth_;
    throw;
  }
  component->ExcludeState(csWriting);
  if (isRoot) root_ = nullptr;
  --depth_;
}

void TWriter::WriteProperties(TPersistent& instance) {
  for (const TPropInfo* p : ClassInfoOf(instance).AllProps()) {
    // A value that could not be set again would only make the stream unreadable; object
    // properties are read into the object they hold and need no setter.
    if (p->Kind != TTypeKind::Class && !p->Writable()) continue;
    if (p->IsStored(instance)) WriteProperty(instance, *p);
  }
  instance.DefineProperties(*this);
}

// A value equal to its default, a zero float or an empty value is left out. This is decided before
// the name is written, as a name without a value would make the rest of the stream unreadable.
void TWriter::WriteProperty(TPersistent& obj, const TPropInfo& p) {
  switch (p.Kind) {
    case TTypeKind::Integer: {
      int64_t v = p.GetOrd(obj);
      if (p.Default && v == *p.Default) return;
      WritePropName(p.Name);
      if (p.Idents)
        if (const char* ident = IntToIdent(*p.Idents, v)) {
          WriteValue(ValueTag::Ident);
          return WriteStr(ident);
        }
      return WriteInteger(v);
    }
    case TTypeKind::Char: {
      int64_t v = p.GetOrd(obj);
      if (p.Default && v == *p.Default) return;
      WritePropName(p.Name);
      return WriteChar(static_cast<char>(v));
    }
    case TTypeKind::Enumeration: {
      int64_t v = p.GetOrd(obj);
      if (p.Default && v == *p.Default) return;
      if (v < 0 || static_cast<uint64_t>(v) >= p.Members.size())
        throw EWriteError(
            Format("Property %s has no member %d", {p.Name, static_cast<long long>(v)}));
      WritePropName(p.Name);
      // Members called False and True become plain tags in WriteIdent.
      return WriteIdent(p.Members[static_cast<size_t>(v)]);
    }
    case TTypeKind::Set: {
      int64_t v = p.GetOrd(obj);
      if (p.Default && v == *p.Default) return;
      std::vector<std::string> members;
      // Bit i stands for Members[i], so 5 gives members 0 and 2. The bound of 64 keeps the shift
      // within the width of the value.
      for (size_t i = 0; i < p.Members.size() && i < 64; ++i)
        if ((static_cast<uint64_t>(v) >> i) & 1) members.push_back(p.Members[i]);
      WritePropName(p.Name);
      return WriteSet(members);
    }
    case TTypeKind::Float: {
      double v = p.GetFloat(obj);
      // NaN is unequal to zero and is written; -0.0 equals zero and is not.
      if (v == 0) return;
      WritePropName(p.Name);
      return WriteFloat(v);
    }
    case TTypeKind::String: {
      std::string v = p.GetStr(obj);
      if (v.empty()) return;
      WritePropName(p.Name);
      return WriteString(v);
    }
    case TTypeKind::Variant: {
      TVariant v = p.GetVariant(obj);
      if (v.kind == TVariant::Kind::Empty) return;
      WritePropName(p.Name);
      return WriteVariant(v);
    }
    case TTypeKind::Method: {
      std::string v = p.GetMethod ? p.GetMethod(obj) : std::string();
      if (v.empty()) return;
      WritePropName(p.Name);
      WriteValue(ValueTag::Ident);
      return WriteStr(v);
    }
    case TTypeKind::Class:
      return WriteObjectProperty(obj, p);
  }
}

// A component that is the root, belongs to it or has no owner goes by its own name. Others get a
// named owner in front, as in Module1.Table1.
std::string TWriter::ReferenceName(TComponent* component) const {
  if (component == root_ || component->Owner() == root_ || !component->Owner())
    return component->Name();
  if (component->Owner()->Name().empty()) return component->Name();
  return component->Owner()->Name() + "." + component->Name();
}

// What the property holds decides the form: a collection is written in place and a component as a
// reference by name. Another object gets no value of its own; its properties follow under longer
// names such as Font.Size.
void TWriter::WriteObjectProperty(TPersistent& obj, const TPropInfo& p) {
  TPersistent* held = p.GetObj ? p.GetObj(obj) : nullptr;
  if (!held) return;
  if (auto* collection = dynamic_cast<TCollection*>(held)) {
    WritePropName(p.Name);
    return WriteCollection(*collection);
  }
  if (auto* component = dynamic_cast<TComponent*>(held)) {
    if (component->Name().empty()) return;  // nothing to find it by
    WritePropName(p.Name);
    WriteValue(ValueTag::Ident);
    return WriteStr(ReferenceName(component));
  }
  if (++depth_ > kMaxNesting) {
    --depth_;
    throw EWriteError("Objects nest too deeply to be written");
  }
  // Copied, not moved, because the prefix is extended: Font inside Panel gives Panel.Font.
  std::string saved = prefix_;
  prefix_ += p.Name;
  prefix_ += '.';
  try {
    WriteProperties(*held);
  } catch (...) {
    prefix_ = std::move(saved);
    --depth_;
    throw;
  }
  prefix_ = std::move(saved);
  --depth_;
}

// ---------------------------------------------------------------------------------------
// TFiler

void TWriter::DefineProperty(const std::string& name, std::function<void(TReader&)>,
                             std::function<void(TWriter&)> writeData, bool hasData) {
  // The reading callback plays no part here. The writing one has to produce exactly one value,
  // since ConvertProperty takes one value per name.
  if (!hasData || !writeData) return;
  WritePropName(name);
  writeData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& name, std::function<void(TStream&)>,
                                   std::function<void(TStream&)> writeData, bool hasData) {
  if (!hasData || !writeData) return;
  // The length precedes the bytes, so the data is gathered in memory first. As this happens before
  // the name is written, an exception from writeData leaves no name without a value.
  TMemoryStream data;
  writeData(data);
  WritePropName(name);
  WriteBinary(data.Bytes().data(), data.Bytes().size());
}

}  // namespace vd
