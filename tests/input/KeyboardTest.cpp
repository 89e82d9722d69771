#include <vector>

#include "InputFixture.h"
#include "valdrune/object/Streams.h"

namespace vd {
namespace {

using KeyboardTest = InputFixture;

TEST_F(KeyboardTest, EachDefaultKeyGivesItsState) {
  struct TCase {
    uint8_t Key;
    TDXInputState State;
  };
  const TCase cases[] = {
      {75, StateUp},       {38, StateUp},       {104, StateUp},
      {74, StateDown},     {40, StateDown},     {98, StateDown},
      {72, StateLeft},     {37, StateLeft},     {100, StateLeft},
      {76, StateRight},    {39, StateRight},    {102, StateRight},
      {90, StateButton1},  {32, StateButton1},  {88, StateButton2},
      {13, StateButton2},  {113, StateButton9},
  };
  for (const TCase& c : cases) {
    hb->SetKey(c.Key, true);
    EXPECT_EQ(Poll(), TDXInputStates{c.State}) << "key " << int(c.Key);
    hb->SetKey(c.Key, false);
  }
  // Keys outside the table give nothing.
  for (uint8_t key : {65, 27, 114, 0x68 + 1, 0xA0}) hb->SetKey(key, true);
  EXPECT_TRUE(Poll().Empty());
}

TEST_F(KeyboardTest, TwoKeysOfOneStateActAsOne) {
  hb->SetKey(38, true);  // Up arrow
  hb->SetKey(75, true);  // K
  EXPECT_EQ(Poll(), TDXInputStates{StateUp});
  hb->SetKey(38, false);
  EXPECT_EQ(Poll(), TDXInputStates{StateUp});
  hb->SetKey(75, false);
  EXPECT_TRUE(Poll().Empty());

  // Opposite directions are both reported.
  hb->SetKey(38, true);
  hb->SetKey(40, true);
  EXPECT_EQ(Poll(), (TDXInputStates{StateUp, StateDown}));
}

TEST_F(KeyboardTest, OnlyCodesFrom1To255Count) {
  // Key 0, key 255 and key 38 are down; codes that would reach them by masking or
  // wrapping must not count.
  hb->SetKey(0, true);
  hb->SetKey(255, true);
  hb->SetKey(38, true);
  TKeyboard& kb = *input->Keyboard();
  kb.Assigns = {};
  kb.Assigns[StateUp] = {0, -1, 256 + 38};
  kb.Assigns[StateDown] = {-256 + 38, INT32_MIN, INT32_MAX};
  kb.Assigns[StateLeft] = {0, 0, 0};
  kb.Assigns[StateButton32] = {0, 0, 255};  // the highest code counts, in the last row
  kb.Assigns[StateButton3] = {1000, 0, 38};  // a bad code earlier in the row is skipped
  EXPECT_EQ(Poll(), (TDXInputStates{StateButton3, StateButton32}));
}

TEST_F(KeyboardTest, FailedReadDisabledOrUnfocusedGivesNoKeys) {
  hb->SetKey(38, true);
  hb->SetKeyboardFails(true);
  EXPECT_TRUE(Poll().Empty());
  hb->SetKeyboardFails(false);
  EXPECT_EQ(Poll(), TDXInputStates{StateUp});

  input->Keyboard()->Enabled = false;
  EXPECT_TRUE(Poll().Empty());
  input->Keyboard()->Enabled = true;

  hb->SetActive(false);
  EXPECT_TRUE(Poll().Empty());
  EXPECT_TRUE(input->Keyboard()->DeviceStates().Empty());
  input->ActiveOnly = false;  // then the focus does not matter
  EXPECT_EQ(Poll(), TDXInputStates{StateUp});
}

// A filer that records what an object defines, writes the properties that have data and
// feeds given bytes to a property's reader.
class TRecordingFiler : public TFiler {
 public:
  struct TDefined {
    std::string Name;
    bool Binary = false;
    bool HasData = false;
    std::function<void(TStream&)> Read, Write;
  };
  std::vector<TDefined> Defined;

  void DefineProperty(const std::string& name, std::function<void(TReader&)>,
                      std::function<void(TWriter&)>, bool hasData) override {
    Defined.push_back({name, false, hasData, {}, {}});
  }
  void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> readData,
                            std::function<void(TStream&)> writeData, bool hasData) override {
    Defined.push_back({name, true, hasData, std::move(readData), std::move(writeData)});
  }

  // The names and bytes a writer would store.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> Written() const {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const TDefined& d : Defined) {
      if (!d.HasData) continue;
      TMemoryStream s;
      d.Write(s);
      out.emplace_back(d.Name, s.Bytes());
    }
    return out;
  }
  // Reads `bytes` as the stored value of `name`, as a reader would.
  bool Feed(const std::string& name, std::vector<uint8_t> bytes) const {
    for (const TDefined& d : Defined) {
      if (d.Name != name) continue;
      TMemoryStream s(std::move(bytes));
      d.Read(s);
      return true;
    }
    return false;
  }
};

std::vector<uint8_t> Encode(const std::vector<int32_t>& codes) {
  std::vector<uint8_t> out;
  for (int32_t c : codes)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> (8 * i)));
  return out;
}

// A table whose every code differs, negatives and large values included.
TKeyAssignList Distinct() {
  TKeyAssignList t;
  for (int n = 0; n < DXInputStateCount; ++n)
    for (int k = 0; k < 3; ++k) t[n][k] = (n * 3 + k) * 1000003 - 50000000;
  return t;
}

std::vector<int32_t> Flat(const TKeyAssignList& t) {
  std::vector<int32_t> v;
  for (const TKeyAssign& row : t) v.insert(v.end(), row.begin(), row.end());
  return v;
}

TEST_F(KeyboardTest, TableIsStoredOnlyAsAssigns) {
  TRecordingFiler filer;
  input->Keyboard()->DefineProperties(filer);
  std::vector<std::string> names;
  for (const auto& d : filer.Defined) {
    EXPECT_TRUE(d.Binary) << d.Name;
    names.push_back(d.Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Effects", "Assigns", "Aissgns"}));

  const auto written = filer.Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, "Assigns");
  // The default table, byte for byte: rows in state order, codes little-endian.
  std::vector<int32_t> codes(108, 0);
  const int32_t rows[][4] = {{0, 75, 38, 104}, {1, 74, 40, 98},  {2, 72, 37, 100},
                             {3, 76, 39, 102}, {4, 90, 32, 0},   {5, 88, 13, 0},
                             {12, 113, 0, 0}};
  for (const auto& r : rows)
    for (int k = 0; k < 3; ++k) codes[r[0] * 3 + k] = r[k + 1];
  EXPECT_EQ(written[0].second, Encode(codes));
  EXPECT_EQ(written[0].second.size(), 432u);
}

TEST_F(KeyboardTest, TableIsReadFromAssignsAndAissgns) {
  for (const char* name : {"Assigns", "Aissgns"}) {
    TKeyboard& kb = *input->Keyboard();
    kb.Assigns = DefaultKeyAssigns();
    TRecordingFiler filer;
    kb.DefineProperties(filer);
    ASSERT_TRUE(filer.Feed(name, Encode(Flat(Distinct()))));
    EXPECT_EQ(kb.Assigns, Distinct()) << name;
  }

  // What is written reads back the same.
  TKeyboard& kb = *input->Keyboard();
  kb.Assigns = Distinct();
  TRecordingFiler out;
  kb.DefineProperties(out);
  const std::vector<uint8_t> bytes = out.Written().at(0).second;
  kb.Assigns = {};
  TRecordingFiler in;
  kb.DefineProperties(in);
  in.Feed("Assigns", bytes);
  EXPECT_EQ(kb.Assigns, Distinct());

  // Stored effects are skipped without harm.
  EXPECT_TRUE(in.Feed("Effects", {1, 2, 3, 4, 5}));
  EXPECT_EQ(kb.Assigns, Distinct());
}

TEST_F(KeyboardTest, ShortOrLongTableReadsWhatFits) {
  TKeyboard& kb = *input->Keyboard();
  const std::vector<int32_t> all = Flat(Distinct());

  struct TCase {
    size_t Bytes;       // of the distinct table's encoding, then padding
    size_t CodesTaken;  // codes that must come from it
  };
  const TCase cases[] = {{0, 0}, {3, 0}, {14, 3}, {431, 107}, {432, 108}, {440, 108}};
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes = Encode(all);
    bytes.resize(c.Bytes, 0x7F);
    kb.Assigns = DefaultKeyAssigns();
    TRecordingFiler filer;
    kb.DefineProperties(filer);
    filer.Feed("Assigns", bytes);
    std::vector<int32_t> expect = Flat(DefaultKeyAssigns());
    std::copy(all.begin(), all.begin() + static_cast<ptrdiff_t>(c.CodesTaken), expect.begin());
    EXPECT_EQ(Flat(kb.Assigns), expect) << c.Bytes << " bytes";
  }
}

}  // namespace
}  // namespace vd
