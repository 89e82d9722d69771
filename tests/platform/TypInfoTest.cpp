/*
 * Exercises run-time class information by describing a small component, TProbe, in a table and
 * then working on its objects by name through that table. TProbe::StaticClass builds the table
 * once, and the tests look up entries in it to read and write properties, bind events, construct
 * components and set fields. The table is shared by the tests, and so is the class registry, which
 * the last test leaves without TProbe.
 */
#include "valdrune/object/Classes.h"
#include "valdrune/object/TypInfo.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

enum class TShade { Light, Dark };
// As a set's ordinal value each member is one bit in this order: Head 1, Arms 2, Legs 4.
enum class TPart { Head, Arms, Legs };
using TParts = TSet<TPart>;

const TIdentMap kShades = {{0, "shNone"}, {255, "shFull"}};

// A small test class with one property of each kind.
class TProbe : public TComponent {
 public:
  VD_CLASS(TProbe)
  using TComponent::TComponent;

  int32_t Level() const { return level_; }
  // Storing ten times the value makes the setter visible: a direct write of 4 would read back as
  // 4, not 40.
  void SetLevel(int32_t v) { level_ = v * 10; }

  // The Default entries in StaticClass repeat the initial values of Count, Visible, Shade and
  // Parts (3, 1, 0 and 2), so change both together.
  int32_t Count = 3;
  bool Visible = true;
  TShade Shade = TShade::Light;
  TParts Parts{TPart::Arms};
  double Speed = 0;
  std::string Caption;
  int32_t Tone = 0;
  TCollection Items{TCollectionItem::StaticClass(), TCollection::FactoryOf<TCollectionItem>()};
  // Hands out a pointer to the member itself, which the probe keeps owning. The getter is const,
  // hence the cast to give callers a collection they can change.
  TCollection* GetItems() const { return const_cast<TCollection*>(&Items); }
  TProbe* Buddy = nullptr;
  TNotifyEvent OnPoke;
  TProbe* Child = nullptr;
  bool HasCaption() const { return !Caption.empty(); }

  void Poke(TObject* sender) { poked = sender; }
  // Takes an int where OnPoke passes a TObject*, so the event test can expect the binding to be
  // refused.
  void Other(int) {}
  TObject* poked = nullptr;

 private:
  int32_t level_ = 0;
};

// The static local is built on the first call and returned from then on, so a class can be
// recognised by the address of its table.
const TClassInfo& TProbe::StaticClass() {
  // Default, Stored and Idents qualify the property added just before them, so their place in the
  // chain matters. Items gets a getter but no setter, which makes it read-only.
  static const TClassInfo info =
      TClassBuilder<TProbe>("TProbe", &TComponent::StaticClass())
          .Creatable()
          .Int("Level", &TProbe::Level, &TProbe::SetLevel)
          .Int("Count", &TProbe::Count).Default(3)
          .Bool("Visible", &TProbe::Visible).Default(1)
          .Enum("Shade", {"shLight", "shDark"}, &TProbe::Shade).Default(0)
          .Set("Parts", {"ptHead", "ptArms", "ptLegs"}, &TProbe::Parts).Default(2)
          .Float("Speed", &TProbe::Speed)
          .Str("Caption", &TProbe::Caption).Stored(&TProbe::HasCaption)
          .Int("Tone", &TProbe::Tone).Idents(kShades)
          .Object("Items", &TProbe::GetItems)
          .Component("Buddy", &TProbe::Buddy, &TProbe::Buddy)
          .Event("OnPoke", &TProbe::OnPoke)
          .Method<&TProbe::Poke>("Poke")
          .Method<&TProbe::Other>("Other")
          .Field("Child", &TProbe::Child)
          .Build();
  return info;
}

TEST(TypInfoTest, PropertiesInIndexOrderBaseFirst) {
  std::vector<std::string> names;
  for (const TPropInfo* p : TProbe::StaticClass().AllProps()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Level", "Count", "Visible", "Shade",
                                             "Parts", "Speed", "Caption", "Tone", "Items",
                                             "Buddy", "OnPoke"}));
  EXPECT_TRUE(TProbe::StaticClass().InheritsFrom(TComponent::StaticClass()));
  EXPECT_FALSE(TComponent::StaticClass().InheritsFrom(TProbe::StaticClass()));
}

TEST(TypInfoTest, AccessorsReadAndWriteThroughTheTable) {
  TProbe probe(nullptr);
  const TClassInfo& ci = probe.ClassInfo();
  EXPECT_EQ(probe.ClassName(), "TProbe");

  const TPropInfo* level = ci.FindProp("LEVEL");  // ASCII case ignored
  ASSERT_NE(level, nullptr);
  level->SetOrd(probe, 4);
  EXPECT_EQ(level->GetOrd(probe), 40);  // through the setter

  const TPropInfo* shade = ci.FindProp("Shade");
  EXPECT_EQ(shade->Kind, TTypeKind::Enumeration);
  shade->SetOrd(probe, 1);
  EXPECT_EQ(probe.Shade, TShade::Dark);

  const TPropInfo* parts = ci.FindProp("Parts");
  EXPECT_EQ(parts->GetOrd(probe), 2);
  // 5 is 1 + 4, Head and Legs. The write replaces the whole set, so Arms drops out.
  parts->SetOrd(probe, 5);
  EXPECT_TRUE(probe.Parts.Contains(TPart::Legs));
  EXPECT_FALSE(probe.Parts.Contains(TPart::Arms));

  ci.FindProp("Speed")->SetFloat(probe, 1.5);
  EXPECT_EQ(probe.Speed, 1.5);
  ci.FindProp("Caption")->SetStr(probe, "Valdrune");
  EXPECT_EQ(probe.Caption, "Valdrune");
  EXPECT_TRUE(ci.FindProp("Caption")->IsStored(probe));
  EXPECT_FALSE(ci.FindProp("Name")->IsStored(probe));

  int64_t v = 0;
  EXPECT_TRUE(IdentToInt(*ci.FindProp("Tone")->Idents, "SHFULL", v));
  EXPECT_EQ(v, 255);
  EXPECT_STREQ(IntToIdent(kShades, 0), "shNone");
  EXPECT_EQ(IntToIdent(kShades, 7), nullptr);

  const TPropInfo* items = ci.FindProp("Items");
  EXPECT_FALSE(items->Writable());
  EXPECT_EQ(items->GetObj(probe), &probe.Items);
  EXPECT_EQ(items->PropClass(), &TCollection::StaticClass());

  TProbe other(nullptr);
  const TPropInfo* buddy = ci.FindProp("Buddy");
  EXPECT_TRUE(buddy->Writable());
  buddy->SetObj(probe, &other);
  EXPECT_EQ(probe.Buddy, &other);
  // Buddy still points to other here, so the null afterwards shows that a wrong class clears the
  // reference and does not just leave it alone.
  TComponent plain(nullptr);
  buddy->SetObj(probe, &plain);  // not a TProbe: no reference
  EXPECT_EQ(probe.Buddy, nullptr);
}

TEST(TypInfoTest, EventsBindToMethodsOfTheRootByName) {
  // root supplies the method and target holds the event. The call below passes target as sender,
  // yet the result lands in root.poked.
  TProbe root(nullptr), target(nullptr);
  const TPropInfo* ev = TProbe::StaticClass().FindProp("OnPoke");
  EXPECT_TRUE(ev->SetMethod(target, root, "poke"));
  EXPECT_EQ(ev->GetMethod(target), "Poke");
  target.OnPoke(&target);
  EXPECT_EQ(root.poked, &target);
  EXPECT_FALSE(ev->SetMethod(target, root, "Missing"));
  EXPECT_FALSE(ev->SetMethod(target, root, "Other"));  // signature does not fit
  EXPECT_TRUE(ev->SetMethod(target, root, ""));
  EXPECT_FALSE(target.OnPoke);
}

TEST(TypInfoTest, FieldsFactoriesAndRegistry) {
  const TClassInfo& ci = TProbe::StaticClass();
  EXPECT_EQ(ci.FindFieldClass("tprobe"), &ci);
  TComponent owner(nullptr);
  TComponent* made = ci.Construct(&owner);
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_EQ(made->ClassName(), "TProbe");
  TProbe form(nullptr);
  ci.FindField("Child")->Set(form, made);
  EXPECT_EQ(form.Child, made);

  // Building the table does not register the class; lookup by name works only between
  // RegisterClass and UnRegisterClass. Without the latter, this check would fail if the test were
  // repeated in one process.
  EXPECT_EQ(FindClass("TProbe"), nullptr);
  RegisterClass(ci);
  EXPECT_EQ(FindClass("tprobe"), &ci);
  UnRegisterClass(ci);
  EXPECT_EQ(FindClass("TProbe"), nullptr);
}

}  // namespace
}  // namespace vd
