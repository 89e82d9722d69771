// Reader: turns a binary component stream back into objects, through the class registry.
//
// TReader reads through a 4096-byte buffer and, when it is destroyed, moves the stream
// back to just after the last byte it used. It reads a root component given by the
// caller: the root's properties (dotted paths through published object properties,
// defined properties, collections), then its child component records, created by class
// name. A dotted name that no property of the object it reaches takes is offered whole
// to the defined properties of the object holding the entry (a carrier can so accept
// settings of the object it carries). References to components by name are resolved
// when everything is read; then every component read is told that loading is complete,
// the root first.
//
// Errors (EReadError unless said otherwise): "Stream read error" when the stream ends
// before the data does, "Invalid stream format" for a wrong signature, "Invalid property
// path", "Property does not exist", "Property is read-only", "Invalid property value",
// EClassNotFound "Class %s not found"; a property failure is re-raised as EReadError
// "Error reading %s%s%s: %s" (object name or class, ".", property name, inner message),
// once for every property level it passes through. The load stops at the first failure;
// what was read stays in the objects. Input is never trusted: a length is checked against
// what the stream still holds before anything is allocated, and lists, collections and
// child records nesting deeper than 64 levels are refused ("Invalid property value", for
// child records "Stream read error").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "valdrune/object/Classes.h"
#include "valdrune/object/Streams.h"
#include "valdrune/object/TypInfo.h"
#include "valdrune/stream/Filer.h"

namespace vd {

// Reads component data from `stream` (ReadRootComponent for a whole stream), which it does
// not own and which must outlive it.
class TReader : public TFiler {
 public:
  // Bytes read from the stream at a time; longer reads go straight to the stream.
  static constexpr int kBufferSize = 4096;

  // Reads from `stream`'s current position; the stream is not owned and must outlive the
  // reader. Its size is taken once, here.
  explicit TReader(TStream& stream);
  // Moves the stream back to just after the last byte used; a failing seek is ignored.
  ~TReader() override;
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // Reads the signature and one component record into `root` (not null, not owned; its
  // class name is read and ignored; a non-empty instance name becomes the root's name, made
  // unique among the global components with "%s_%d"; an invalid one raises EComponentError
  // "'%s' is not a valid component name"), then resolves component references (a name
  // found nowhere, or of the wrong class, leaves the property as it was) and calls Loaded()
  // on every component read, the root first. Child components are created owned by the
  // root. csLoading and csReading are set on each component while it is read; on failure
  // csReading is cleared, Loaded() is not called and csLoading stays set.
  void ReadRootComponent(TComponent* root);
  // Reads the 4 bytes "TPF0", else raises EReadError "Invalid stream format".
  void ReadSignature();
  // One property entry (name and value) into `instance`; any failure is re-raised as
  // EReadError "Error reading %s%s%s: %s" (see above).
  void ReadProperty(TPersistent& instance);
  // A Collection value into `collection`, one new item per stored item (order values are
  // read and ignored); the collection is emptied first unless the value has no items.
  // "Invalid property value" when the tag is not Collection or `collection` is one whose
  // item is being read.
  void ReadCollection(TCollection& collection);
  // The optional prefix of a component record (a byte 0xF0..0xFF): its flags, the low 4
  // bits (0 without a prefix), and the child position (-1 when absent).
  void ReadPrefix(uint8_t& flags, int32_t& childPos);

  // The root being read (nullptr outside ReadRootComponent).
  TComponent* Root() const { return root_; }

  // --- Values. ReadValue reads one tag byte, unchecked (19..255 come back as they are).
  // From ReadInteger on, each reads a tag and its payload, raising "Invalid property value"
  // when the tag does not fit (the tag is then already consumed).
  ValueTag ReadValue();
  ValueTag NextValue();  // peeks at the next tag without consuming it
  // True when the next tag is Null; consumes nothing.
  bool EndOfList() { return NextValue() == ValueTag::Null; }
  // Reads one tag; "Invalid property value" when it is not `tag`.
  void CheckValue(ValueTag tag);
  // Read a List tag and the Null that ends it; "Invalid property value" otherwise.
  void ReadListBegin() { CheckValue(ValueTag::List); }
  void ReadListEnd() { CheckValue(ValueTag::Null); }
  int32_t ReadInteger();            // Int8, Int16, Int32
  bool ReadBoolean();               // False, True
  char ReadChar();                  // a String of one character
  double ReadFloat();               // Extended (rounded to double) or an integer
  float ReadSingle();               // Single or an integer
  int64_t ReadCurrency();           // Currency or an integer, as amount x 10000
  double ReadDate();                // Date or an integer
  std::string ReadString();         // String, LString, WString (as Windows-1252)
  std::u16string ReadWideString();  // WString: the UTF-16 code units
  // Ident; False, True, Nil and Null read as "False", "True", "nil" and "Null".
  std::string ReadIdent();
  std::vector<uint8_t> ReadBinary();   // Binary
  std::vector<std::string> ReadSet();  // Set: the member names
  // Null as Null, Nil as Empty, integers as Int, Extended and Single as Float, the strings
  // as String, False and True as Bool, Currency (x 10000) and Date; any other tag raises
  // "Stream read error".
  TVariant ReadVariant();
  // Skips one value of any kind, nested ones included; a tag of 19..255 raises "Invalid
  // property value".
  void SkipValue();

  // --- Raw bytes, through the buffer, integers little-endian. Short input raises "Stream
  // read error". Read fills `buffer` with exactly `count` bytes (a negative count raises).
  void Read(void* buffer, int64_t count);
  uint8_t ReadByte();
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  std::string ReadStr();  // short string
  // `count` bytes, refused ("Stream read error") before allocating when fewer remain.
  std::vector<uint8_t> ReadBytes(uint64_t count);
  // Skips `count` bytes, seeking past the unbuffered ones; "Stream read error" when fewer
  // remain.
  void SkipBytes(uint64_t count);
  // Bytes left between the reading position and the end of the stream (its size when the
  // reader was made).
  int64_t Remaining() const;
  // Gives unread buffered bytes back to the stream (the destructor does it as well).
  void FlushBuffer();

  // TFiler: reads the defined property whose name is the one being read (case ignored),
  // the first one only; a binary one must hold a Binary value, else it is skipped and
  // "Invalid property value" raised.
  void DefineProperty(const std::string& name, std::function<void(TReader&)> readData,
                      std::function<void(TWriter&)> writeData, bool hasData) override;
  void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                            std::function<void(TStream&)> writeData, bool hasData) override;

 private:
  struct Fixup {
    TPersistent* instance;
    const TPropInfo* prop;
    std::string name;
    std::vector<TCollection*> within;  // the collections holding `instance`
  };
  class Nesting;

  bool Fill();
  uint8_t PeekByte();
  // One child component record: creates the component (owned by the root) whose class is
  // found among the root's published fields, then the registered classes; names it,
  // stores it in the root's field of that name, makes `parent` its parent, reads its
  // properties and its own children.
  void ReadComponent(TComponent* parent);
  // Offers the value to `obj`'s defined properties under `name`; true when one took it.
  bool OfferToDefined(TPersistent& obj, const std::string& name);
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
  void ReadObjectValue(TPersistent& instance, const TPropInfo& prop);
  void ReadProperties(TPersistent& instance);
  void ReadChildren(TComponent* parent);
  std::string UniqueRootName(const std::string& name) const;
  TComponent* FindReference(const std::string& name) const;
  void ResolveFixups();
  void BeginReading(TComponent* component);

  TStream& stream_;
  uint8_t buffer_[kBufferSize];
  int bufPos_ = 0;
  int bufEnd_ = 0;
  int64_t streamPos_ = 0;   // where the stream stands (the end of the buffered bytes)
  int64_t streamSize_ = 0;  // its size when the reader started

  TComponent* root_ = nullptr;
  std::vector<TComponent*> loaded_;  // every component read, the root first
  std::vector<Fixup> fixups_;
  std::vector<TCollection*> collections_;  // collections being read, outermost first
  int depth_ = 0;
  // The defined property being looked for, and whether one has taken it.
  std::string definedName_;
  bool definedTaken_ = false;
};

}  // namespace vd
