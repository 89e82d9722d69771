/*
 * Drives a collection whose items are also filed by name in 256 hash chains, through adding,
 * naming, renaming, deleting and copying. Tests build their list with MakeCollection, and many
 * name items through AddNamed and look them up with IndexOf. ExpectConsistent then walks the
 * chains, so a change that answers lookups correctly but leaves a broken link or a stale position
 * still fails.
 */
#include "valdrune/images/HashCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vd {
namespace {

THashCollection MakeCollection() {
  // The factory makes THashCollectionItem objects, which is what makes the static_casts on the
  // results of Add and Items valid.
  return THashCollection(THashCollectionItem::StaticClass(),
                         TCollection::FactoryOf<THashCollectionItem>());
}

THashCollectionItem* AddNamed(THashCollection& c, const std::string& name) {
  // Add files the item under the empty name first; SetName then moves it to the chain of its real
  // name.
  auto* item = static_cast<THashCollectionItem*>(c.Add());
  item->SetName(name);
  return item;
}

// Every item sits in the chain of its bucket, chains are doubly linked, and the cached
// positions equal the real ones.
void ExpectConsistent(const THashCollection& c) {
  int32_t linked = 0;
  for (int32_t slot = 0; slot < 256; ++slot) {
    const THashCollectionItem* prev = nullptr;
    for (const THashCollectionItem* it = c.HashTable(slot); it; it = it->NextInBucket()) {
      EXPECT_EQ(it->Bucket(), slot);
      EXPECT_EQ(it->Bucket(), THashCollection::NameHash(it->Name()));
      EXPECT_EQ(it->PrevInBucket(), prev);
      prev = it;
      ++linked;
    }
  }
  // The walk alone would not notice an item that is in no chain; comparing the total with Count
  // does.
  EXPECT_EQ(linked, c.Count());
  for (int32_t i = 0; i < c.Count(); ++i)
    EXPECT_EQ(static_cast<THashCollectionItem*>(c.Items(i))->CachedIndex(), i);
}

TEST(HashCollectionTest, NameHash) {
  struct Case {
    std::string name;
    int32_t hash;
  };
  // The hash is 16 times the length plus the lower-cased first and last-but-one characters, modulo
  // 256. A one-character name has no last-but-one, so it gives just 16. The last character does
  // not count, which is why Archer1 and Archer2 collide.
  const std::vector<Case> cases = {
      {"", 0},
      {"a", 16},
      {"\xC9", 16},
      // 7 x 16 + 'a' + 'r' = 112 + 97 + 114 = 323 -> 67
      {"Archer2", 67},
      {"ARCHER1", 67},
      // 5 x 16 + 'h' + 'b' = 80 + 104 + 98 = 282 -> 26
      {"herbe", 26},
      // Windows-1252 lower-casing: 0xC9 -> 0xE9; 2 x 16 + 0xE9 + 0xE9 = 498 -> 242
      {"\xC9x", 242},
      {"\xE9X", 242},
  };
  for (const Case& c : cases) EXPECT_EQ(THashCollection::NameHash(c.name), c.hash) << c.name;
  // Long names wrap without overflow.
  EXPECT_EQ(THashCollection::NameHash(std::string(1000, 'a')), (1000 * 16 + 97 + 97) % 256);
}

TEST(HashCollectionTest, NewItemsStartInChainZeroAtTheEnd) {
  THashCollection c = MakeCollection();
  auto* a = static_cast<THashCollectionItem*>(c.Add());
  auto* b = static_cast<THashCollectionItem*>(c.Add());
  EXPECT_EQ(a->Name(), "");
  EXPECT_EQ(b->CachedIndex(), 1);
  EXPECT_EQ(c.HashTable(0), b);  // newest at the head
  EXPECT_EQ(b->NextInBucket(), a);
  // Both items have the empty name; the search starts at the head of the chain and so meets the
  // newer one, at position 1.
  EXPECT_EQ(c.IndexOf(""), 1);
  ExpectConsistent(c);
}

TEST(HashCollectionTest, IndexOfIgnoresCaseByCodePage) {
  THashCollection c = MakeCollection();
  AddNamed(c, "Muret");
  AddNamed(c, "herbe");
  AddNamed(c, "\xC9p\xE9");  // Épé
  EXPECT_EQ(c.IndexOf("HERBE"), 1);
  EXPECT_EQ(c.IndexOf("herbes"), -1);
  EXPECT_EQ(c.IndexOf("muret"), 0);
  EXPECT_EQ(c.IndexOf("\xE9P\xC9"), 2);
  // Naming took the three items out of chain 0, where the empty name hashes.
  EXPECT_EQ(c.IndexOf(""), -1);
  ExpectConsistent(c);
}

TEST(HashCollectionTest, DuplicatesFoundLastNamedFirst) {
  THashCollection c = MakeCollection();
  auto* first = AddNamed(c, "Grunt2");
  AddNamed(c, "Grunt2");
  EXPECT_EQ(c.IndexOf("grunt2"), 1);
  // Naming the first one again (a case variant) makes it the newest.
  first->SetName("GRUNT2");
  EXPECT_EQ(c.IndexOf("Grunt2"), 0);
  ExpectConsistent(c);
}

TEST(HashCollectionTest, SettingTheSameNameExactlyDoesNotRefile) {
  THashCollection c = MakeCollection();
  auto* a = AddNamed(c, "Archer1");
  auto* b = AddNamed(c, "Archer2");  // same chain, at its head
  ASSERT_EQ(a->Bucket(), b->Bucket());
  a->SetName("Archer1");
  // An identical name leaves the chain order alone, so b stays at the head. A change of case alone
  // keeps the bucket, 67, but still moves the item to the head.
  EXPECT_EQ(c.HashTable(a->Bucket()), b);
  a->SetName("archer1");
  EXPECT_EQ(c.HashTable(a->Bucket()), a);
  EXPECT_EQ(c.IndexOf("ARCHER1"), 0);
  EXPECT_EQ(c.IndexOf("Archer1"), 0);
  EXPECT_EQ(c.IndexOf("Archer2"), 1);
  ExpectConsistent(c);
}

TEST(HashCollectionTest, RenamingMovesBetweenChains) {
  THashCollection c = MakeCollection();
  auto* a = AddNamed(c, "gallet");
  AddNamed(c, "herbe");
  // The name moves from chain 44 (96 + 103 + 101 = 300) to chain 34 (80 + 109 + 101 = 290).
  a->SetName("Muret");
  EXPECT_EQ(c.IndexOf("gallet"), -1);
  EXPECT_EQ(c.IndexOf("muret"), 0);
  EXPECT_EQ(a->Bucket(), THashCollection::NameHash("Muret"));
  ExpectConsistent(c);
}

TEST(HashCollectionTest, RemovalKeepsPositionsAndChains) {
  THashCollection c = MakeCollection();
  AddNamed(c, "Archer1");
  AddNamed(c, "Archer2");
  AddNamed(c, "Archer3");
  AddNamed(c, "Grunt2");
  // Archer1 was filed first and is therefore the tail of chain 67. The cached positions of the
  // three items after it must drop by one.
  c.Delete(0);
  EXPECT_EQ(c.IndexOf("Archer1"), -1);
  EXPECT_EQ(c.IndexOf("Archer2"), 0);
  EXPECT_EQ(c.IndexOf("Archer3"), 1);
  EXPECT_EQ(c.IndexOf("Grunt2"), 2);
  ExpectConsistent(c);
  // The head and the middle of a chain.
  c.Delete(1);
  EXPECT_EQ(c.IndexOf("Archer3"), -1);
  EXPECT_EQ(c.IndexOf("Grunt2"), 1);
  // Destroying the item directly has to unlink it from list and chain just as Delete does.
  delete c.Items(0);
  EXPECT_EQ(c.IndexOf("Grunt2"), 0);
  ExpectConsistent(c);
  c.Clear();
  for (int32_t slot = 0; slot < 256; ++slot) EXPECT_EQ(c.HashTable(slot), nullptr);
}

TEST(HashCollectionTest, CopyFromCopiesTheNameOnly) {
  THashCollection c = MakeCollection();
  auto* a = AddNamed(c, "My_Lord");
  auto* b = static_cast<THashCollectionItem*>(c.Add());
  // The copied name refiles b at the head of the chain, ahead of a, so the lookup gives 1.
  b->CopyFrom(a);
  EXPECT_EQ(b->Name(), "My_Lord");
  EXPECT_EQ(c.IndexOf("my_lord"), 1);
  TCollectionItem plain(nullptr);
  EXPECT_THROW(b->CopyFrom(&plain), EConvertError);
  ExpectConsistent(c);
}

TEST(HashCollectionTest, NameIsAPublishedPropertyStoredWhenNotEmpty) {
  THashCollection c = MakeCollection();
  auto* a = static_cast<THashCollectionItem*>(c.Add());
  const TPropInfo* name = a->ClassInfo().FindProp("Name");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->IsStored(*a));
  // Writing through the property must refile the item as SetName does, or the lookup below would
  // miss it.
  name->SetStr(*a, "herbe");
  EXPECT_TRUE(name->IsStored(*a));
  EXPECT_EQ(c.IndexOf("HERBE"), 0);
}

}  // namespace
}  // namespace vd
