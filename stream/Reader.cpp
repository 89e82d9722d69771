/*
 * Turns a binary component stream into live objects, filling a root the caller supplies and
 * constructing children as needed. Control runs from the root entry through nested property lists
 * and child lists, and each property value is decoded according to the kind its property metadata
 * declares. Bytes pass through a single buffer, so the underlying stream usually stands ahead of
 * the logical position until the buffer is flushed. Object references are only recorded while
 * reading, because their targets may come later in the stream; they are resolved once the whole
 * tree exists, and then the components are told they are loaded.
 */
#include "valdrune/stream/Reader.h"

#include <algorithm>
#include <cstring>

#include "valdrune/stream/Extended.h"

namespace vd {

namespace {
[[noreturn]] void ReadError() {
  throw EReadError(msg::ReadError);
}
// Being noreturn, this can end a value-returning function or a switch default without a dummy
// return after it.
[[noreturn]] void PropValueError() {
  throw EReadError(msg::InvalidPropertyValue);
}

bool IsIntegerTag(ValueTag t) {
  return t == ValueTag::Int8 || t == ValueTag::Int16 || t == ValueTag::Int32;
}
}  // namespace

// Counts one level of nesting for as long as it lives; too deep input is refused with
// `message` before it can exhaust the call stack.
class TReader::Nesting {
 public:
  // The check comes before the increment: a throwing constructor gets no destructor call, so
  // depth_ must still be unchanged at that point. Components, collections and skipped lists share
  // this one counter.
  Nesting(TReader& reader, const char* message) : reader_(reader) {
    if (reader_.depth_ >= kMaxNesting) throw EReadError(message);
    ++reader_.depth_;
  }
  ~Nesting() { --reader_.depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  TReader& reader_;
};

// Reading starts wherever the stream stands now. The size is taken once here, and later length
// checks are made against that recorded value.
TReader::TReader(TStream& stream) : stream_(stream) {
  streamPos_ = stream_.Position();
  streamSize_ = stream_.Size();
}

// Gives unread buffered bytes back, so the stream is left just after the last byte consumed. An
// exception escaping a destructor would terminate the program, hence the catch.
TReader::~TReader() {
  try {
    FlushBuffer();
  } catch (...) {
    // Nothing sensible is left to do with a stream that cannot seek.
  }
}

// ---------------------------------------------------------------------------------------
// Raw bytes

bool TReader::Fill() {
  // Overwrites the buffer, so it may be called only when everything in it has been consumed. A
  // short read is fine; zero or a negative result counts as the end.
  bufPos_ = 0;
  int64_t n = stream_.Read(buffer_, kBufferSize);
  bufEnd_ = n > 0 ? static_cast<int>(n) : 0;
  streamPos_ += bufEnd_;
  return bufEnd_ > 0;
}

uint8_t TReader::PeekByte() {
  if (bufPos_ == bufEnd_ && !Fill()) ReadError();
  return buffer_[bufPos_];
}

// Takes what is buffered first, then either reads a large remainder directly or refills until the
// count is met. Input that ends early throws, though part of the caller's buffer may already be
// written.
void TReader::Read(void* buffer, int64_t count) {
  if (count < 0) ReadError();
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t avail = bufEnd_ - bufPos_;
  if (count <= avail) {
    if (count > 0) std::memcpy(out, buffer_ + bufPos_, static_cast<size_t>(count));
    bufPos_ += static_cast<int>(count);
    return;
  }
  if (avail > 0) std::memcpy(out, buffer_ + bufPos_, static_cast<size_t>(avail));
  out += avail;
  count -= avail;
  // The buffer must be marked empty before the direct read below; otherwise its old bytes would be
  // delivered again by the next call.
  bufPos_ = bufEnd_;
  if (count >= kBufferSize) {
    // Large blocks (picture data) go straight to the caller.
    stream_.ReadBuffer(out, count);
    // The direct read bypasses Fill, so the position has to be advanced here for Remaining and
    // SkipBytes to stay right.
    streamPos_ += count;
    return;
  }
  // Loops because one Fill may deliver fewer bytes than are still needed.
  while (count > 0) {
    if (!Fill()) ReadError();
    int n = static_cast<int>(std::min<int64_t>(count, bufEnd_));
    std::memcpy(out, buffer_, static_cast<size_t>(n));
    bufPos_ = n;
    out += n;
    count -= n;
  }
}

uint8_t TReader::ReadByte() {
  uint8_t b = PeekByte();
  ++bufPos_;
  return b;
}

// Assembles little-endian bytes regardless of the host's byte order: 34 12 in the stream gives
// 0x1234.
uint16_t TReader::ReadUInt16() {
  uint8_t b[2];
  Read(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TReader::ReadUInt32() {
  uint8_t b[4];
  Read(b, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint64_t TReader::ReadUInt64() {
  // The low half is stored first. Separate statements fix the order of the two reads, which a
  // single expression would not.
  uint64_t lo = ReadUInt32();
  uint64_t hi = ReadUInt32();
  return lo | (hi << 32);
}

// One length byte followed by that many characters, so at most 255; a zero length gives an empty
// string, which set lists use as their terminator.
std::string TReader::ReadStr() {
  uint8_t n = ReadByte();
  std::string s(n, '\0');
  Read(s.data(), n);
  return s;
}

// Unread buffered bytes plus what the stream still holds. The clamp keeps the result from going
// negative if the position has passed the recorded size.
int64_t TReader::Remaining() const {
  return (bufEnd_ - bufPos_) + std::max<int64_t>(0, streamSize_ - streamPos_);
}

std::vector<uint8_t> TReader::ReadBytes(uint64_t count) {
  // Checked before allocating, so a corrupt length fails here instead of requesting a huge block
  // of memory.
  if (count > static_cast<uint64_t>(Remaining())) ReadError();
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  Read(bytes.data(), static_cast<int64_t>(count));
  return bytes;
}

// Seeks over whatever is not buffered instead of reading it. With 10 bytes buffered, skipping 25
// empties the buffer and seeks 15 further.
void TReader::SkipBytes(uint64_t count) {
  uint64_t avail = static_cast<uint64_t>(bufEnd_ - bufPos_);
  if (count <= avail) {
    bufPos_ += static_cast<int>(count);
    return;
  }
  count -= avail;
  bufPos_ = bufEnd_;
  // A seek need not fail beyond the end, so the limit is enforced here, before the stream is
  // moved.
  if (count > static_cast<uint64_t>(std::max<int64_t>(0, streamSize_ - streamPos_))) ReadError();
  stream_.Seek(static_cast<int64_t>(count), TSeekOrigin::soCurrent);
  streamPos_ += static_cast<int64_t>(count);
}

// Moves the stream back over the bytes fetched but not consumed. With bufPos_ 30 and bufEnd_ 100
// it seeks by -70, and streamPos_ drops by the same 70.
void TReader::FlushBuffer() {
  if (bufEnd_ > bufPos_) {
    stream_.Seek(bufPos_ - bufEnd_, TSeekOrigin::soCurrent);
    streamPos_ -= bufEnd_ - bufPos_;
  }
  bufPos_ = bufEnd_ = 0;
}

// ---------------------------------------------------------------------------------------
// Values

ValueTag TReader::ReadValue() {
  // The cast accepts any byte; an unknown tag is rejected by the default branch or comparison of
  // whoever uses it.
  return static_cast<ValueTag>(ReadByte());
}

ValueTag TReader::NextValue() {
  return static_cast<ValueTag>(PeekByte());
}

// The tag is consumed even when it does not match, so a caller that wants to skip the value after
// a mismatch must use NextValue first.
void TReader::CheckValue(ValueTag tag) {
  if (ReadValue() != tag) PropValueError();
}

int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
    case ValueTag::Int8:
      // The signed cast extends the sign: byte 0xFF becomes -1, not 255. The 16-bit case does the
      // same.
      return static_cast<int8_t>(ReadByte());
    case ValueTag::Int16:
      return static_cast<int16_t>(ReadUInt16());
    case ValueTag::Int32:
      return static_cast<int32_t>(ReadUInt32());
    default:
      PropValueError();
  }
}

bool TReader::ReadBoolean() {
  ValueTag t = ReadValue();
  if (t == ValueTag::True) return true;
  if (t == ValueTag::False) return false;
  PropValueError();
}

char TReader::ReadChar() {
  CheckValue(ValueTag::String);
  // A character is stored as a string of length one; any other length is refused.
  if (ReadByte() != 1) PropValueError();
  return static_cast<char>(ReadByte());
}

double TReader::ReadFloat() {
  // Whole numbers may be stored with an integer tag, so those are accepted too. The tag is only
  // peeked at because ReadInteger consumes it itself.
  if (NextValue() != ValueTag::Extended) return ReadInteger();
  ReadValue();
  TExtended80 x;
  Read(x.data(), 10);
  return ExtendedToDouble(x);
}

float TReader::ReadSingle() {
  if (NextValue() != ValueTag::Single) return static_cast<float>(ReadInteger());
  ReadValue();
  uint32_t bits = ReadUInt32();
  float f;
  // Copies the bit pattern; a cast from the integer would convert its numeric value instead.
  std::memcpy(&f, &bits, 4);
  return f;
}

int64_t TReader::ReadCurrency() {
  // Currency is held as an integer count of ten-thousandths, so a plain integer 5 becomes 50000.
  // Widening before the multiplication keeps large values from overflowing 32 bits.
  if (NextValue() != ValueTag::Currency) return int64_t{ReadInteger()} * 10000;
  ReadValue();
  return static_cast<int64_t>(ReadUInt64());
}

double TReader::ReadDate() {
  if (NextValue() != ValueTag::Date) return ReadInteger();
  ReadValue();
  uint64_t bits = ReadUInt64();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::string TReader::ReadString() {
  switch (ReadValue()) {
    case ValueTag::String:
      return ReadStr();
    case ValueTag::LString: {
      std::vector<uint8_t> b = ReadBytes(ReadUInt32());
      return std::string(b.begin(), b.end());
    }
    case ValueTag::WString: {
      // Held in 64 bits so that doubling the unit count into a byte count cannot wrap and slip
      // past the length check in ReadBytes.
      uint64_t units = ReadUInt32();
      std::vector<uint8_t> b = ReadBytes(units * 2);
      std::u16string w(static_cast<size_t>(units), u'\0');
      for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
      return WideToAnsi(w);
    }
    default:
      PropValueError();
  }
}

std::u16string TReader::ReadWideString() {
  CheckValue(ValueTag::WString);
  uint64_t units = ReadUInt32();
  std::vector<uint8_t> b = ReadBytes(units * 2);
  std::u16string w(static_cast<size_t>(units), u'\0');
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return w;
}

// These constants have tags of their own and no text in the stream, so their spelling is supplied
// here. That lets callers compare them like any stored identifier.
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case ValueTag::Ident:
      return ReadStr();
    case ValueTag::False:
      return "False";
    case ValueTag::True:
      return "True";
    case ValueTag::Nil:
      return "nil";
    case ValueTag::Null:
      return "Null";
    default:
      PropValueError();
  }
}

std::vector<uint8_t> TReader::ReadBinary() {
  CheckValue(ValueTag::Binary);
  return ReadBytes(ReadUInt32());
}

std::vector<std::string> TReader::ReadSet() {
  CheckValue(ValueTag::Set);
  std::vector<std::string> names;
  for (;;) {
    std::string s = ReadStr();
    if (s.empty()) return names;
    names.push_back(std::move(s));
  }
}

// Only peeks at the tag, since each typed reader it delegates to expects to consume the tag
// itself. The two cases without a payload must therefore consume it here.
TVariant TReader::ReadVariant() {
  TVariant v;
  switch (NextValue()) {
    case ValueTag::Null:
      ReadValue();
      v.kind = TVariant::Kind::Null;
      break;
    case ValueTag::Nil:
      ReadValue();
      v.kind = TVariant::Kind::Empty;
      break;
    case ValueTag::Int8:
    case ValueTag::Int16:
    case ValueTag::Int32:
      v.kind = TVariant::Kind::Int;
      v.Int = ReadInteger();
      break;
    case ValueTag::Extended:
      v.kind = TVariant::Kind::Float;
      v.Float = ReadFloat();
      break;
    case ValueTag::Single:
      v.kind = TVariant::Kind::Float;
      v.Float = ReadSingle();
      break;
    case ValueTag::String:
    case ValueTag::LString:
    case ValueTag::WString:
      v.kind = TVariant::Kind::String;
      v.Str = ReadString();
      break;
    case ValueTag::False:
    case ValueTag::True:
      v.kind = TVariant::Kind::Bool;
      v.Int = ReadBoolean() ? 1 : 0;
      break;
    case ValueTag::Currency:
      v.kind = TVariant::Kind::Currency;
      v.Int = ReadCurrency();
      break;
    case ValueTag::Date:
      v.kind = TVariant::Kind::Date;
      v.Float = ReadDate();
      break;
    default:
      ReadError();
  }
  return v;
}

// Consumes exactly one value, tag and payload, however deeply nested. The error paths rely on this
// to leave the reader at the next entry.
void TReader::SkipValue() {
  switch (ReadValue()) {
    case ValueTag::Null:
    case ValueTag::False:
    case ValueTag::True:
    case ValueTag::Nil:
      return;
    case ValueTag::List: {
      Nesting level(*this, msg::InvalidPropertyValue);
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    }
    case ValueTag::Int8:
      return SkipBytes(1);
    case ValueTag::Int16:
      return SkipBytes(2);
    case ValueTag::Int32:
    case ValueTag::Single:
      return SkipBytes(4);
    case ValueTag::Currency:
    case ValueTag::Date:
      return SkipBytes(8);
    case ValueTag::Extended:
      return SkipBytes(10);
    case ValueTag::String:
    case ValueTag::Ident:
      return SkipBytes(ReadByte());
    case ValueTag::Binary:
    case ValueTag::LString:
      return SkipBytes(ReadUInt32());
    case ValueTag::WString:
      return SkipBytes(uint64_t{ReadUInt32()} * 2);
    case ValueTag::Set:
      // Set members are length-prefixed names, and a zero length byte ends them.
      for (uint8_t n = ReadByte(); n != 0; n = ReadByte()) SkipBytes(n);
      return;
    case ValueTag::Collection: {
      Nesting level(*this, msg::InvalidPropertyValue);
      while (!EndOfList()) {
        // Each item may start with an integer order value before its list, so that is passed over
        // first.
        if (IsIntegerTag(NextValue())) SkipValue();
        ReadListBegin();
        while (!EndOfList()) {
          // Inside an item each entry is a name followed by a value; the name is skipped by its
          // length byte.
          SkipBytes(ReadByte());
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
    }
  }
  PropValueError();
}

// ---------------------------------------------------------------------------------------
// Components and properties

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, kFilerSignature, 4) != 0) throw EReadError(msg::InvalidImage);
}

// The prefix is optional and marked by a high nibble of F: 0xF2 gives flags 2. Any other byte is
// the length of the class name and stays unread, with flags 0 and childPos -1.
void TReader::ReadPrefix(uint8_t& flags, int32_t& childPos) {
  flags = 0;
  childPos = -1;
  uint8_t b = PeekByte();
  if ((b & 0xF0) != 0xF0) return;
  ReadByte();
  flags = b & 0x0F;
  if (flags & ffChildPos) childPos = ReadInteger();
}

void TReader::BeginReading(TComponent* component) {
  component->IncludeState(csLoading | csReading);
  // Keeps each component in the list once, even when it is read into more than once, so Loaded is
  // called once for it.
  if (std::find(loaded_.begin(), loaded_.end(), component) == loaded_.end())
    loaded_.push_back(component);
}

// Tries the name itself, then name_1, name_2 and so on, until no other global component holds it.
// Finding root_ itself is no conflict, so a root can keep its current name.
std::string TReader::UniqueRootName(const std::string& name) const {
  std::string candidate = name;
  for (int i = 1;; ++i) {
    TComponent* other = TComponent::FindGlobalComponent(candidate);
    if (!other || other == root_) return candidate;
    candidate = Format("%s_%d", {name, i});
  }
}

// Runs in strict phases: read the whole tree, clear csReading, resolve references, then call
// Loaded. Loaded comes last so that it sees its references already set wherever they could be
// resolved.
void TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  root_ = root;
  loaded_.clear();
  fixups_.clear();
  collections_.clear();
  BeginReading(root);
  try {
    uint8_t flags;
    int32_t childPos;
    ReadPrefix(flags, childPos);
    ReadStr();  // the class name: the root is the object given
    std::string name = ReadStr();
    if (!name.empty()) {
      if (!IsValidIdent(name)) throw EComponentError(Format(msg::InvalidName, {name}));
      root->SetName(UniqueRootName(name));
    }
    ReadProperties(*root);
    ReadChildren(root);
  } catch (...) {
    // Components stay flagged as reading unless this is undone. Pending references are dropped
    // too, since they hold raw pointers to objects the caller may now destroy.
    for (TComponent* c : loaded_) c->ExcludeState(csReading);
    fixups_.clear();
    root_ = nullptr;
    throw;
  }
  for (TComponent* c : loaded_) c->ExcludeState(csReading);
  // Needs root_ for the name lookup, so root_ may be reset only after this.
  ResolveFixups();
  // Moved to a local list so that a Loaded handler that uses this reader again cannot alter the
  // list being walked.
  std::vector<TComponent*> loaded = std::move(loaded_);
  loaded_.clear();
  root_ = nullptr;
  for (TComponent* c : loaded) c->Loaded();
}

void TReader::ReadProperties(TPersistent& instance) {
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
}

void TReader::ReadChildren(TComponent* parent) {
  while (!EndOfList()) ReadComponent(parent);
  ReadListEnd();
}

// Reads into an existing component when the entry is inherited and its name is found under the
// root; otherwise it constructs a new one. Properties come before children, and each child
// recurses through here.
void TReader::ReadComponent(TComponent* parent) {
  Nesting level(*this, msg::ReadError);
  uint8_t flags;
  int32_t childPos;
  ReadPrefix(flags, childPos);
  std::string className = ReadStr();
  std::string name = ReadStr();

  TComponent* component = nullptr;
  // A component of the ancestor is read into, not created again.
  if ((flags & ffInherited) && !name.empty()) component = root_->FindComponent(name);
  if (component) {
    BeginReading(component);
  } else {
    // Classes known from the root's own fields take precedence over the general class lookup.
    const TClassInfo* info = root_->ClassInfo().FindFieldClass(className);
    if (!info) info = FindClass(className);
    if (!info || !info->Construct) throw EClassNotFound(Format(msg::ClassNotFound, {className}));
    component = info->Construct(root_);
    // The loading state is set before the name and properties, so their setters can already tell
    // that a stream is being read.
    BeginReading(component);
    component->SetName(name);
    if (!name.empty())
      if (const TFieldInfo* field = root_->ClassInfo().FindField(name))
        if (!field->Class() || component->InheritsFrom(*field->Class()))
          field->Set(*root_, component);
  }
  component->SetParentComponent(parent);
  ReadProperties(*component);
  ReadChildren(component);
}

// Walks a dotted name to the object it reaches, then tries published properties and finally
// defined ones. Failures are rethrown with owner and property name, so errors inside collection
// items gather one such prefix per level.
void TReader::ReadProperty(TPersistent& instance) {
  std::string name = ReadStr();
  try {
    TPersistent* obj = &instance;
    size_t start = 0;
    // For "A.B.C" the loop steps through A and B, leaving start at "C". A name without dots skips
    // the loop and applies to the instance itself.
    for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
      std::string_view part(name.data() + start, dot - start);
      const TPropInfo* p = ClassInfoOf(*obj).FindProp(part);
      TPersistent* next = p && p->Kind == TTypeKind::Class && p->GetObj ? p->GetObj(*obj) : nullptr;
      if (!next) {
        // The value is passed over before throwing, so the reader stands at the next entry rather
        // than in the middle of this one.
        SkipValue();
        throw EReadError(msg::InvalidPropertyPath);
      }
      obj = next;
    }
    std::string last = name.substr(start);
    if (const TPropInfo* p = ClassInfoOf(*obj).FindProp(last)) {
      ReadPropValue(*obj, *p);
      return;
    }
    // Defined properties of the object reached, then, for a dotted name, those that the
    // object holding the entry defines under the whole name on behalf of its sub-objects.
    if (!OfferToDefined(*obj, last) && !(obj != &instance && OfferToDefined(instance, name))) {
      SkipValue();
      throw EReadError(msg::UnknownProperty);
    }
  } catch (const Exception& e) {
    auto* component = dynamic_cast<TComponent*>(&instance);
    std::string who =
        component && !component->Name().empty() ? component->Name() : instance.ClassName();
    throw EReadError(Format(msg::PropertyException, {who, ".", name, e.Message}));
  }
}

// Passes this reader to the object's DefineProperties, which calls back with the names it knows; a
// matching callback reads the value and sets definedTaken_. A false result means the value is
// still unread.
bool TReader::OfferToDefined(TPersistent& obj, const std::string& name) {
  // A nested read inside one of the readers looks for its own name and gives ours back
  // afterwards.
  std::string savedName = std::move(definedName_);
  bool savedTaken = definedTaken_;
  definedName_ = name;
  definedTaken_ = false;
  bool taken;
  try {
    obj.DefineProperties(*this);
    taken = definedTaken_;
  } catch (...) {
    definedName_ = std::move(savedName);
    definedTaken_ = savedTaken;
    throw;
  }
  definedName_ = std::move(savedName);
  definedTaken_ = savedTaken;
  return taken;
}

void TReader::ReadPropValue(TPersistent& obj, const TPropInfo& p) {
  // Object values go first because a collection is filled in place and needs no setter, so the
  // writability check must not apply to it.
  if (p.Kind == TTypeKind::Class) return ReadObjectValue(obj, p);
  if (!p.Writable()) throw EReadError(msg::ReadOnlyProperty);
  ValueTag tag = NextValue();
  switch (p.Kind) {
    case TTypeKind::Integer: {
      if (IsIntegerTag(tag)) return p.SetOrd(obj, ReadInteger());
      int64_t value;
      // An integer may be stored as a named constant. An identifier missing from the table falls
      // through to the error below.
      if (tag == ValueTag::Ident && p.Idents) {
        ReadValue();
        if (IdentToInt(*p.Idents, ReadStr(), value)) return p.SetOrd(obj, value);
      }
      PropValueError();
    }
    case TTypeKind::Char:
      if (tag != ValueTag::String) PropValueError();
      return p.SetOrd(obj, ReadChar());
    case TTypeKind::Enumeration: {
      if (tag != ValueTag::Ident && tag != ValueTag::False && tag != ValueTag::True &&
          tag != ValueTag::Nil)
        PropValueError();
      std::string ident = ReadIdent();
      // The ordinal is the index in Members, compared with SameText. With members False and True,
      // a True tag becomes the text "True" and so ordinal 1.
      for (size_t i = 0; i < p.Members.size(); ++i)
        if (SameText(p.Members[i], ident)) return p.SetOrd(obj, static_cast<int64_t>(i));
      PropValueError();
    }
    case TTypeKind::Float:
      if (tag != ValueTag::Extended && !IsIntegerTag(tag)) PropValueError();
      return p.SetFloat(obj, ReadFloat());
    case TTypeKind::String:
      if (tag != ValueTag::String && tag != ValueTag::LString) PropValueError();
      return p.SetStr(obj, ReadString());
    case TTypeKind::Set: {
      if (tag != ValueTag::Set) PropValueError();
      ReadValue();
      uint64_t bits = 0;
      for (std::string m = ReadStr(); !m.empty(); m = ReadStr()) {
        size_t i = 0;
        while (i < p.Members.size() && !SameText(p.Members[i], m)) ++i;
        // Bits are collected in a 64-bit word, so a member index of 64 or more cannot be
        // represented and shifting by it would be undefined.
        if (i == p.Members.size() || i >= 64) PropValueError();
        // Members 0 and 2 give 1 | 4 = 5; a repeated name sets the same bit again and changes
        // nothing.
        bits |= uint64_t{1} << i;
      }
      return p.SetOrd(obj, static_cast<int64_t>(bits));
    }
    case TTypeKind::Method:
      if (tag == ValueTag::Nil) {
        ReadValue();
        p.SetMethod(obj, root_ ? *root_ : obj, "");  // no method: the root is not asked
        return;
      }
      // Handler names are looked up on the root, so a name is accepted only while a root is being
      // read. A name SetMethod does not accept ends in the error below.
      if (tag == ValueTag::Ident && root_) {
        ReadValue();
        if (p.SetMethod(obj, *root_, ReadStr())) return;
      }
      PropValueError();
    case TTypeKind::Variant:
      return p.SetVariant(obj, ReadVariant());
    case TTypeKind::Class:
      break;
  }
  PropValueError();
}

void TReader::ReadObjectValue(TPersistent& obj, const TPropInfo& p) {
  ValueTag tag = NextValue();
  if (tag == ValueTag::Collection) {
    auto* collection = dynamic_cast<TCollection*>(p.GetObj ? p.GetObj(obj) : nullptr);
    if (!collection) PropValueError();
    return ReadCollection(*collection);
  }
  if (tag != ValueTag::Nil && tag != ValueTag::Ident) PropValueError();
  // Checked after the collection branch: only replacing or clearing a reference needs a setter.
  if (!p.SetObj) throw EReadError(msg::ReadOnlyProperty);
  if (tag == ValueTag::Nil) {
    ReadValue();
    return p.SetObj(obj, nullptr);
  }
  ReadValue();
  // Stores raw pointers to the object and its property, so both must stay alive until
  // ResolveFixups. The copy of collections_ records which open collections enclose the object.
  fixups_.push_back({&obj, &p, ReadStr(), collections_});
}

void TReader::ReadCollection(TCollection& collection) {
  Nesting level(*this, msg::InvalidPropertyValue);
  CheckValue(ValueTag::Collection);
  // An empty stored list leaves existing items in place; they are cleared only when there are new
  // ones to read.
  if (!EndOfList()) {
    // Emptying a collection whose item is being read would pull that item away under us.
    if (std::find(collections_.begin(), collections_.end(), &collection) != collections_.end())
      PropValueError();
    // References recorded for the items about to go must not outlive them.
    std::erase_if(fixups_, [&](const Fixup& f) {
      // The within list covers every enclosing collection, so references from nested collections
      // inside the discarded items are dropped as well.
      return std::find(f.within.begin(), f.within.end(), &collection) != f.within.end();
    });
    collection.Clear();
  }
  // Registered while its items are read, so references inside are tagged with it and a nested
  // attempt to refill it is caught. Both exits must pop it again.
  collections_.push_back(&collection);
  try {
    while (!EndOfList()) {
      if (IsIntegerTag(NextValue())) ReadInteger();  // the order value is not used
      TCollectionItem* item = collection.Add();
      ReadListBegin();
      ReadProperties(*item);
    }
    ReadListEnd();
  } catch (...) {
    collections_.pop_back();
    throw;
  }
  collections_.pop_back();
}

// Resolves the first part among the root's components, then as the root's own name, then globally.
// Each further part is looked up within the component just found; a miss gives null.
TComponent* TReader::FindReference(const std::string& name) const {
  if (name.empty()) return nullptr;
  size_t dot = name.find('.');
  std::string head = name.substr(0, dot);
  TComponent* c = root_->FindComponent(head);
  if (!c && SameText(head, root_->Name())) c = root_;
  if (!c) c = TComponent::FindGlobalComponent(head);
  while (c && dot != std::string::npos) {
    size_t next = name.find('.', dot + 1);
    // For "A.B.C" the first pass has dot 1 and next 3, so it takes 3 - 1 - 1 = 1 character, "B".
    // With no further dot, npos takes the rest and ends the loop.
    c = c->FindComponent(name.substr(dot + 1, next == std::string::npos ? next : next - dot - 1));
    dot = next;
  }
  return c;
}

void TReader::ResolveFixups() {
  // Detached first, so setters called below cannot disturb the list being walked.
  std::vector<Fixup> fixups = std::move(fixups_);
  fixups_.clear();
  for (const Fixup& f : fixups) {
    TComponent* target = FindReference(f.name);
    if (!target) continue;  // left as it was: the name may belong to a form not read yet
    const TClassInfo* want = f.prop->PropClass();
    // A target of an unsuitable class is passed over and the property keeps its value; the setter
    // must not receive an incompatible object.
    if (want && !target->InheritsFrom(*want)) continue;
    f.prop->SetObj(*f.instance, target);
  }
}

// ---------------------------------------------------------------------------------------
// TFiler

void TReader::DefineProperty(const std::string& name, std::function<void(TReader&)> readData,
                             std::function<void(TWriter&)>, bool) {
  // Called for each property an object defines, but acts only on the name OfferToDefined is
  // looking for, and only once. The callback must consume exactly the stored value, as nothing
  // realigns the stream afterwards.
  if (definedTaken_ || !readData || !SameText(name, definedName_)) return;
  // Set before the callback: a nested read saves and restores this flag, and must give back the
  // taken state.
  definedTaken_ = true;
  readData(*this);
}

void TReader::DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                                   std::function<void(TStream&)>, bool) {
  if (definedTaken_ || !readData || !SameText(name, definedName_)) return;
  definedTaken_ = true;
  if (NextValue() != ValueTag::Binary) {
    // Skipping first keeps the reader aligned with the next entry when the error is thrown.
    SkipValue();
    PropValueError();
  }
  // The whole block is read into memory first, so the reader ends up past it however much of the
  // data the callback uses.
  TMemoryStream data(ReadBinary());
  readData(data);
}

}  // namespace vd
