#include "valdrune/object/Classes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vd {
namespace {

// A component that records the notices it receives.
class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // The pointer is kept for comparison alone; by the time a test looks at it the component has
    // been freed.
    if (op == TOperation::opRemove) removed.push_back(c);
  }
  std::vector<TComponent*> removed;
};

TEST(ComponentTest, OwnerDestroysItsComponentsAndTellsTheOthers) {
  std::vector<std::string> order;
  struct TTracked : TComponent {
    TTracked(TComponent* o, std::vector<std::string>* log, const char* n) : TComponent(o), log(log) {
      SetName(n);
    }
    // The name can still be read here, because the base part of the object is destroyed after this
    // body.
    ~TTracked() override { log->push_back(Name()); }
    std::vector<std::string>* log;
  };
  {
    TComponent owner(nullptr);
    auto* watcher = new TWatcher(&owner);
    new TTracked(&owner, &order, "A");
    auto* b = new TTracked(&owner, &order, "B");
    EXPECT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(owner.FindComponent("b"), b);
    EXPECT_EQ(b->ComponentIndex(), 2);
    delete b;  // leaves its owner, which tells the watcher
    ASSERT_EQ(watcher->removed.size(), 1u);
    EXPECT_EQ(watcher->removed[0], b);
    EXPECT_EQ(owner.ComponentCount(), 2);
  }
  // B was logged by its own delete and A by the owner at the end of the block. B appears once, as
  // it had left the owner before the rest was freed.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A"}));
}

TEST(ComponentTest, NamesAreIdentifiersAndUniqueUnderOneOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("DXDraw1");
  // Names are compared without regard to case.
  EXPECT_THROW(b->SetName("dxdraw1"), EComponentError);
  EXPECT_THROW(b->SetName("with space"), EComponentError);
  try {
    b->SetName("1x");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "'1x' is not a valid component name");
  }
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
}

TEST(ComponentTest, FreeNotificationAcrossOwners) {
  auto watcher = std::make_unique<TWatcher>(nullptr);
  auto* other = new TComponent(nullptr);
  // Neither has an owner that could pass on the news, so the watcher has to ask for it.
  watcher->FreeNotification(other);
  delete other;
  ASSERT_EQ(watcher->removed.size(), 1u);
  EXPECT_EQ(watcher->removed[0], other);
}

class TItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  int value = 0;
};

TEST(CollectionTest, AddRemoveAndIndices) {
  TCollection c(TCollectionItem::StaticClass(), TCollection::FactoryOf<TItem>());
  // The cast is valid because the factory given above makes TItem objects.
  auto* a = static_cast<TItem*>(c.Add());
  auto* b = static_cast<TItem*>(c.Add());
  auto* d = static_cast<TItem*>(c.Add());
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(d->Index(), 2);
  EXPECT_EQ(a->Collection(), &c);
  delete a;  // an item leaves its collection when freed
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(b->Index(), 0);
  // With a gone, b stands at 0 and d at 1; deleting index 0 moves d down to 0.
  c.Delete(0);
  EXPECT_EQ(c.Items(0), d);
  try {
    c.Items(1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  EXPECT_THROW(c.Items(-1), EListError);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(ListTest, CheckedAccess) {
  TList<int> l;
  l.Add(1);
  l.Insert(0, 5);
  EXPECT_EQ(l.Items(0), 5);
  EXPECT_EQ(l.IndexOf(1), 1);
  EXPECT_THROW(l.Items(2), EListError);
  EXPECT_THROW(l.Insert(3, 0), EListError);
  // Remove returns the index at which the value stood.
  EXPECT_EQ(l.Remove(5), 0);
  EXPECT_EQ(l.Count(), 1);
}

TEST(PersistentTest, CopyFromUnrelatedRaisesAssignError) {
  TCollection c(TCollectionItem::StaticClass(), TCollection::FactoryOf<TItem>());
  TComponent comp(nullptr);
  try {
    c.CopyFrom(&comp);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TCollection");
  }
  EXPECT_THROW(c.CopyFrom(nullptr), EConvertError);
}

class StreamTest : public ::testing::Test {
 protected:
  // Each test its own file: ctest runs them side by side.
  std::string path = Scratch(".bin");
  void TearDown() override { std::remove(path.c_str()); }
  static std::string Scratch(const char* suffix) {
    return ::testing::TempDir() + "vd_stream_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
  }
};

TEST_F(StreamTest, MemoryStreamReadWriteSeek) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(2);
  char buf[8] = {};
  // Read may return fewer bytes than asked for: from position 2 there are 4 left, not 8.
  // ReadBuffer below raises an error instead when 4 are wanted and 3 remain. The zeroed buffer
  // ends the text for the comparison.
  EXPECT_EQ(m.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  m.Seek(-3, TSeekOrigin::soEnd);
  EXPECT_EQ(m.Position(), 3);
  EXPECT_THROW(m.ReadBuffer(buf, 4), EReadError);
  try {
    m.SetPosition(6);
    m.ReadBuffer(buf, 1);
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
}

TEST_F(StreamTest, CopyFromTakesTheCountOrTheWholeSource) {
  TMemoryStream source(std::vector<uint8_t>{1, 2, 3, 4, 5});
  source.SetPosition(1);
  TMemoryStream dest;
  EXPECT_EQ(dest.CopyFrom(source, 2), 2);  // from the source's position
  EXPECT_EQ(dest.CopyFrom(source, 0), 5);  // 0: the whole source from its start
  EXPECT_EQ(dest.CopyFrom(source, -5), 0);
  EXPECT_EQ(dest.Bytes(), (std::vector<uint8_t>{2, 3, 1, 2, 3, 4, 5}));
  EXPECT_THROW(dest.CopyFrom(source, 1), EReadError);  // the source is at its end
}

TEST_F(StreamTest, FileOpenFailuresNameTheFileAsGiven) {
  try {
    TFileStream f("no\\such\\file.DXG", fmOpenRead | fmShareDenyWrite);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file no\\such\\file.DXG");
  }
  EXPECT_THROW(TFileStream(::testing::TempDir(), fmOpenRead), EFOpenError);  // a folder
}

TEST_F(StreamTest, DenyWriteReaderKeepsWritersOut) {
  {
    // The writer closes at the end of this block, before the deny-write readers open the file.
    TFileStream w(path, fmCreate);
    w.WriteBuffer("xyz", 3);
  }
  TFileStream reader(path, fmOpenRead | fmShareDenyWrite);
  EXPECT_THROW(TFileStream(path, fmOpenWrite), EFOpenError);
  // Other deny-write readers may share it.
  TFileStream second(path, fmOpenRead | fmShareDenyWrite);
  char buf[3];
  second.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(StreamTest, CreateWithASharingModeStillCreatesAndEmpties) {
  for (const char* what : {"missing", "existing"}) {
    SCOPED_TRACE(what);
    {
      TFileStream w(path, fmCreate | fmShareDenyWrite);
      EXPECT_EQ(w.Size(), 0);
      w.WriteBuffer("abc", 3);
    }
    TFileStream r(path, fmOpenRead);
    EXPECT_EQ(r.Size(), 3);
  }
  // A size below 0 empties the file and brings the position back to its end.
  TFileStream w(path, fmOpenReadWrite);
  w.SetPosition(3);
  w.SetSize(-1);
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.Position(), 0);
}

TEST_F(StreamTest, ReadRegularFileRefusesWhatIsNoFileAndWhatPassesTheCap) {
  {
    TFileStream w(path, fmCreate);
    w.WriteBuffer("0123456789", 10);
  }
  EXPECT_EQ(ReadRegularFile(path, 10),
            (std::vector<uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  const std::string fifo = Scratch(".fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string fail = "Cannot open file ";
  const struct {
    std::string file;
    int64_t cap;
    std::string message;
  } cases[] = {
      {path, 9, fail + path + ": larger than 9 bytes"},
      {"/dev/zero", 1 << 20, fail + "/dev/zero: not a regular file"},
      {fifo, 1 << 20, fail + fifo + ": not a regular file"},  // no writer: it must not wait
      {::testing::TempDir(), 1 << 20, fail + ::testing::TempDir() + ": not a regular file"},
      {path + ".missing", 1 << 20, fail + path + ".missing: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      ReadRegularFile(c.file, c.cap);
      ADD_FAILURE() << "read " << c.file;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  std::remove(fifo.c_str());
}

TEST_F(StreamTest, BackslashesAreFolderSeparators) {
  std::string dir = Scratch("_dir");
  std::filesystem::create_directories(dir);
  {
    TFileStream w(dir + "/f.txt", fmCreate);
    w.WriteBuffer("1", 1);
  }
  std::string windowsName = dir + "\\f.txt";
  {
    TFileStream r(windowsName, fmOpenRead);
    EXPECT_EQ(r.Size(), 1);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vd
