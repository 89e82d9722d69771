// The component read from and written to stored settings through the stream reader and
// writer, as the main window's settings are.
#include <cstdio>

#include "InputFixture.h"
#include "valdrune/stream/Reader.h"
#include "valdrune/stream/TextForm.h"
#include "valdrune/stream/Writer.h"

namespace vd {
namespace {

class TInputForm : public TForm {
 public:
  VD_CLASS(TInputForm)
  using TForm::TForm;
  TDXInput* DXInput1 = nullptr;
};

// The field name must match the object name in the stored text: that is how reading the form fills
// in DXInput1.
const TClassInfo& TInputForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TInputForm>("TInputForm", &TForm::StaticClass())
                                     .Field("DXInput1", &TInputForm::DXInput1)
                                     .Build();
  return info;
}

// A table whose up row is W and whose button 32 row is F12.
TKeyAssignList Custom() {
  TKeyAssignList t{};
  t[StateUp] = {'W', 0, 0};
  t[StateButton32] = {0, 0, 123};
  return t;
}

// Two digits per byte, low byte first, as the table is stored: 'W' (87) becomes 57000000. A code
// takes 8 digits and a row of three takes 24.
std::string Hex(const TKeyAssignList& t) {
  std::string out;
  char buf[3];
  for (const TKeyAssign& row : t)
    for (int32_t code : row)
      for (int i = 0; i < 4; ++i) {
        // The unsigned cast keeps the shift free of sign bits, and the mask holds the output to
        // the two digits that fit in `buf` with its terminator.
        std::snprintf(buf, sizeof buf, "%02X", (static_cast<uint32_t>(code) >> (8 * i)) & 0xFF);
        out += buf;
      }
  return out;
}

class StoredSettingsTest : public InputFixture {
 protected:
  void Load(TComponent& root, const std::string& text) {
    TMemoryStream bin;
    ObjectTextToBinary(text, bin);
    // The conversion leaves the stream at its end, so it is rewound before reading.
    bin.SetPosition(0);
    TReader reader(bin);
    reader.ReadRootComponent(&root);
  }
};

TEST_F(StoredSettingsTest, MainWindowSettingsSetTheComponent) {
  // Covers values that are not simply copied: DeadZoneY is above 100, the key table comes under
  // the name Aissgns, and the Effects data has to be skipped without upsetting the properties
  // after it.
  const std::string text =
      "object Form1: TInputForm\n"
      "  object DXInput1: TDXInput\n"
      "    ActiveOnly = False\n"
      "    Joystick.ID = -1\n"
      "    Joystick.AutoCenter = False\n"
      "    Joystick.DeadZoneX = 40\n"
      "    Joystick.DeadZoneY = 300\n"
      "    Joystick.RangeX = 500\n"
      "    Joystick.Effects = {0102}\n"
      "    Keyboard.Aissgns = {" + Hex(Custom()) + "}\n"
      "    Keyboard.Effects = {00}\n"
      "    Mouse.Enabled = False\n"
      "    Mouse.BindInputStates = False\n"
      "    UseDirectInput = False\n"
      "  end\n"
      "end\n";
  // The input must be in place before Load, since no Update is called afterwards. W is not in the
  // default key table, so StateUp shows that the stored table was in use when the devices were
  // polled.
  hb->SetKey('W', true);
  hb->SetJoystickCount(1);
  // Were it read, StateButton1 would join StateUp in the final check.
  hb->Joystick(0).Buttons = 1;  // ID -1: not read

  TInputForm root(nullptr);
  Load(root, text);
  TDXInput* in = root.DXInput1;
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Owner(), &root);
  EXPECT_FALSE(in->ActiveOnly);
  EXPECT_FALSE(in->UseDirectInput);
  EXPECT_EQ(in->Joystick()->ID, -1);
  EXPECT_FALSE(in->Joystick()->AutoCenter);
  EXPECT_EQ(in->Joystick()->DeadZoneX(), 40);
  // 300 was stored; the dead zone is limited to 100 percent.
  EXPECT_EQ(in->Joystick()->DeadZoneY(), 100);
  EXPECT_EQ(in->Joystick()->RangeX, 500);
  EXPECT_EQ(in->Keyboard()->Assigns, Custom());
  // Once read, the devices were polled: W is held.
  EXPECT_EQ(in->States, TDXInputStates{StateUp});
}

TEST_F(StoredSettingsTest, WritingStoresAssignsOnly) {
  input->SetName("DXInput1");
  input->Keyboard()->Assigns = Custom();
  input->Joystick()->SetDeadZoneZ(20);
  TMemoryStream bin;
  {
    // The block ends the writer's life before the stream is rewound and read.
    TWriter writer(bin);
    writer.WriteRootComponent(input);
  }
  bin.SetPosition(0);
  const std::string text = ObjectBinaryToText(bin);
  EXPECT_NE(text.find("object DXInput1: TDXInput"), std::string::npos) << text;
  EXPECT_NE(text.find("Keyboard.Assigns = {"), std::string::npos) << text;
  // The first 24 digits are the up row, 57000000 followed by two zero codes.
  EXPECT_NE(text.find(Hex(Custom()).substr(0, 24)), std::string::npos) << text;
  EXPECT_NE(text.find("Joystick.DeadZoneZ = 20"), std::string::npos) << text;
  EXPECT_EQ(text.find("Aissgns"), std::string::npos) << text;
  EXPECT_EQ(text.find("Effects"), std::string::npos) << text;

  // And reads back into a fresh component (of another form: the name is taken here).
  TForm other(nullptr);
  // Owned by `other`, which frees it.
  auto* copy = new TDXInput(&other);
  // Turning the stream into text has consumed it, so it is rewound for the second read.
  bin.SetPosition(0);
  TReader reader(bin);
  reader.ReadRootComponent(copy);
  EXPECT_EQ(copy->Keyboard()->Assigns, Custom());
  EXPECT_EQ(copy->Joystick()->DeadZoneZ(), 20);
  EXPECT_FALSE(copy->Mouse()->Enabled);
}

}  // namespace
}  // namespace vd
