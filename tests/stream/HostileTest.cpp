// Damaged and hostile streams: every outcome is a successful load or one of the reader's
// errors, never a crash, a hang or an allocation the input does not pay for.
#include <gtest/gtest.h>

#include <random>

#include "valdrune/stream/Reader.h"
#include "valdrune/stream/Resource.h"
#include "valdrune/stream/TextForm.h"
#include "valdrune/test/StreamClasses.h"

namespace vd::test {
namespace {

// True when `message` is one the reader may end with (possibly wrapped).
bool IsReaderError(const std::string& message) {
  static const char* const fixed[] = {
      "Stream read error",       "Invalid stream format", "Invalid property path",
      "Property does not exist", "Property is read-only", "Invalid property value",
      "Blob is invalid",
  };
  for (const char* f : fixed)
    if (message.ends_with(f)) return true;
  // Texts filled with names, which in a damaged stream may hold any bytes.
  return message.ends_with(" not found") || message.ends_with("' is not a valid component name") ||
         message.ends_with(" already exists");
}

// Loads `bytes` (with a resource header) into a fresh root and converts them to text;
// answers an empty string, or what went wrong in a way the reader must never go wrong.
std::string Probe(const std::vector<uint8_t>& bytes) {
  for (int pass = 0; pass < 2; ++pass) {
    TMemoryStream s(bytes);
    try {
      if (pass == 0) {
        TFoo foo;
        LoadComponentResource(s, &foo);
      } else {
        ObjectStreamToText(s);
      }
    } catch (const Exception& e) {
      if (!IsReaderError(e.Message)) return "unexpected message: " + e.Message;
    } catch (const std::exception& e) {
      return std::string("foreign exception: ") + e.what();
    }
  }
  return {};
}

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClass(TGadget::StaticClass());
    TFoo foo;
    MakeRich(foo);
    TMemoryStream s;
    SaveComponentResource(s, "RICH", &foo);
    valid_ = s.Bytes();
  }
  void TearDown() override { UnRegisterClass(TGadget::StaticClass()); }
  std::vector<uint8_t> valid_;
};

TEST_F(HostileTest, EveryTruncationFailsCleanly) {
  ASSERT_EQ(Probe(valid_), "");
  for (size_t n = 0; n < valid_.size(); ++n) {
    std::vector<uint8_t> cut(valid_.begin(), valid_.begin() + static_cast<long>(n));
    TMemoryStream s(cut);
    TFoo foo;
    EXPECT_THROW(LoadComponentResource(s, &foo), Exception) << n;
    ASSERT_EQ(Probe(cut), "") << n;
  }
}

TEST_F(HostileTest, RandomMutationsEndInAReaderError) {
  std::mt19937 rng(20240611);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const uint8_t interesting[] = {0x00, 0x01, 0x0E, 0x0A, 0x12, 0x13, 0x7F, 0x80, 0xF3, 0xFF};
  int loaded = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    std::vector<uint8_t> m = valid_;
    int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
      size_t at = 17 + pick(m.size() - 17);  // keep the header: it is checked on its own
      switch (pick(4)) {
        case 0:
          m[at] = static_cast<uint8_t>(pick(256));
          break;
        case 1:
          m[at] = interesting[pick(sizeof interesting)];
          break;
        case 2:
          m.erase(m.begin() + static_cast<long>(at));
          break;
        default:
          m.insert(m.begin() + static_cast<long>(at), static_cast<uint8_t>(pick(256)));
          break;
      }
    }
    std::string fault = Probe(m);
    ASSERT_EQ(fault, "") << "iteration " << iter;
    TMemoryStream s(m);
    TFoo foo;
    try {
      LoadComponentResource(s, &foo);
      ++loaded;
    } catch (const Exception&) {
    }
  }
  // Some mutations only change values: the test also walks successful loads.
  EXPECT_GT(loaded, 0);
}

TEST(HostileStreamTest, HugeLengthsFailBeforeAllocating) {
  struct Case {
    Bytes entry;
    const char* message;
  };
  const Case cases[] = {
      {Bytes().prop("Text").tag(ValueTag::LString).u32(0xFFFFFFFF).raw("abc"),
       "Error reading TFoo.Text: Stream read error"},
      {Bytes().prop("Extra").tag(ValueTag::WString).u32(0xFFFFFFFF).raw("abc"),
       "Error reading TFoo.Extra: Stream read error"},
      {Bytes().prop("Blob.Data").tag(ValueTag::Binary).u32(0x7FFFFFFF).raw("abc"),
       "Error reading TFoo.Blob.Data: Stream read error"},
      {Bytes().prop("Missing").tag(ValueTag::Binary).u32(0xFFFFFFFF),
       "Error reading TFoo.Missing: Stream read error"},  // while skipping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TFoo foo;
    try {
      Load(foo, RootStream(c.entry));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

TEST(HostileStreamTest, DeepNestingIsRefused) {
  // Lists inside a skipped value, collections inside items, and child records.
  Bytes lists;
  lists.prop("Missing");
  for (int i = 0; i < 100000; ++i) lists.tag(ValueTag::List);
  Bytes items;
  items.prop("List");
  for (int i = 0; i < 100; ++i) items.tag(ValueTag::Collection).tag(ValueTag::List).prop("Sub");
  Bytes children;
  for (int i = 0; i < 100; ++i) children.str("TWidget").str("").end();

  TFoo a, b, c;
  EXPECT_THROW(Load(a, RootStream(lists)), EReadError);
  try {
    Load(b, RootStream(items));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_TRUE(e.Message.ends_with("Invalid property value")) << e.Message;
    EXPECT_TRUE(e.Message.starts_with("Error reading TFoo.List: Error reading TBar.Sub: "));
  }
  try {
    Load(c, RootStream({}, children));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Stream read error");
  }
  for (const auto& bytes : {RootStream(lists), RootStream(items), RootStream({}, children)}) {
    TMemoryStream s(bytes);
    EXPECT_THROW(ObjectBinaryToText(s), EReadError);
  }
}

TEST(HostileStreamTest, ACollectionCannotEmptyItselfFromInsideAnItem) {
  // An item reaching back to the collection being read would free itself under the
  // reader; the classes here cannot, so fake it with a defined property that does.
  class TLoop : public TCollectionItem {
   public:
    explicit TLoop(TCollection* c) : TCollectionItem(c) {}
    void DefineProperties(TFiler& filer) override {
      filer.DefineProperty(
          "Again", [this](TReader& r) { r.ReadCollection(*Collection()); }, nullptr, false);
    }
  };
  TCollection loops(TCollectionItem::StaticClass(), TCollection::FactoryOf<TLoop>());
  Bytes b;
  b.tag(ValueTag::Collection).tag(ValueTag::List).prop("Again");
  b.tag(ValueTag::Collection).tag(ValueTag::List).end().end();
  b.end().end();
  TMemoryStream s(b.v);
  TReader r(s);
  try {
    r.ReadCollection(loops);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Error reading TCollectionItem.Again: Invalid property value");
  }
  EXPECT_EQ(loops.Count(), 1);
}

}  // namespace
}  // namespace vd::test
