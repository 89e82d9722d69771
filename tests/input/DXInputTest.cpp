#include "InputFixture.h"

namespace vd {
namespace {

using DXInputTest = InputFixture;

TEST(DXInputOwnerTest, NeedsAFormInTheOwnerChain) {
  TForm form(nullptr);
  auto* holder = new TComponent(&form);  // owned by the form
  EXPECT_NO_THROW(new TDXInput(&form));
  EXPECT_NO_THROW(new TDXInput(holder));

  TComponent plain(nullptr);
  TComponent* orphans[] = {nullptr, &plain};
  for (TComponent* owner : orphans) {
    try {
      TDXInput input(owner);
      ADD_FAILURE() << "created without a form";
    } catch (const EDXInputError& e) {
      EXPECT_EQ(e.Message, "Form not found");
    }
  }
  EXPECT_EQ(plain.ComponentCount(), 0);  // the failed component left its owner
}

TEST_F(DXInputTest, BoundDevicesAreMergedInPollOrder) {
  EXPECT_EQ(static_cast<TPersistent*>(input->Joystick()->GetOwner()), input);
  EXPECT_FALSE(input->Mouse()->Enabled);
  EXPECT_FALSE(input->Mouse()->BindInputStates);

  hb->SetJoystickCount(1);
  hb->Joystick(0).Buttons = 1;  // button 1
  hb->SetKey(38, true);         // up
  hb->SetKey(90, true);         // Z: button 1 too
  EXPECT_EQ(Poll(), (TDXInputStates{StateUp, StateButton1}));
  EXPECT_EQ(input->PolledStates(), (TDXInputStates{StateUp, StateButton1}));
  EXPECT_EQ(input->Joystick()->DeviceStates(), TDXInputStates{StateButton1});
  EXPECT_EQ(input->Keyboard()->DeviceStates(), (TDXInputStates{StateUp, StateButton1}));

  // An unbound device still polls but no longer feeds States.
  input->Keyboard()->BindInputStates = false;
  EXPECT_EQ(Poll(), TDXInputStates{StateButton1});
  EXPECT_EQ(input->Keyboard()->DeviceStates(), (TDXInputStates{StateUp, StateButton1}));
  input->Joystick()->BindInputStates = false;
  EXPECT_TRUE(Poll().Empty());

  // The mouse gives nothing even when switched on.
  input->Mouse()->Enabled = true;
  input->Mouse()->BindInputStates = true;
  EXPECT_TRUE(Poll().Empty());
  EXPECT_TRUE(input->Mouse()->DeviceStates().Empty());
}

TEST_F(DXInputTest, OnlyChangesOfTheUnionTouchStates) {
  // A state set by hand stays until its devices change it.
  input->States.Include(StateButton5);
  EXPECT_EQ(Poll(), TDXInputStates{StateButton5});

  hb->SetKey(38, true);
  EXPECT_EQ(Poll(), (TDXInputStates{StateUp, StateButton5}));
  // A state cleared by hand while its key stays down returns only after a change.
  input->States.Exclude(StateUp);
  EXPECT_EQ(Poll(), TDXInputStates{StateButton5});
  hb->SetKey(38, false);
  EXPECT_EQ(Poll(), TDXInputStates{StateButton5});
  hb->SetKey(38, true);
  EXPECT_EQ(Poll(), (TDXInputStates{StateUp, StateButton5}));
}

TEST_F(DXInputTest, FocusLossClearsStatesAtTheNextUpdate) {
  hb->SetJoystickCount(1);
  hb->Joystick(0).Axis[0] = 32767;
  hb->SetKey(38, true);
  hb->SetKey(32, true);
  const TDXInputStates held{StateUp, StateRight, StateButton1};
  EXPECT_EQ(Poll(), held);

  hb->SetActive(false);
  EXPECT_EQ(input->States, held);  // unchanged until the next Update
  EXPECT_TRUE(Poll().Empty());
  EXPECT_TRUE(input->PolledStates().Empty());
  EXPECT_TRUE(Poll().Empty());

  // Back in focus, the held keys and stick read again.
  hb->SetActive(true);
  EXPECT_EQ(Poll(), held);

  input->ActiveOnly = false;
  hb->SetActive(false);
  EXPECT_EQ(Poll(), held);
}

TEST_F(DXInputTest, LoadedPollsOnce) {
  hb->SetKey(40, true);
  input->IncludeState(csLoading);
  input->Loaded();
  EXPECT_EQ(input->States, TDXInputStates{StateDown});
  EXPECT_EQ(input->ComponentState() & csLoading, 0u);
}

// Sets a published property by its path ("Joystick.DeadZoneX") through the class
// descriptions, as stored settings do.
void SetStored(TPersistent& root, const std::string& path, int64_t value) {
  TPersistent* obj = &root;
  std::string rest = path;
  for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1)) {
    const TPropInfo* p = ClassInfoOf(*obj).FindProp(rest.substr(0, dot));
    ASSERT_NE(p, nullptr) << path;
    ASSERT_EQ(p->Kind, TTypeKind::Class) << path;
    obj = p->GetObj(*obj);
    ASSERT_NE(obj, nullptr) << path;
  }
  const TPropInfo* p = ClassInfoOf(*obj).FindProp(rest);
  ASSERT_NE(p, nullptr) << path;
  ASSERT_TRUE(p->SetOrd) << path;
  p->SetOrd(*obj, value);
  EXPECT_EQ(p->GetOrd(*obj), value) << path;
}

TEST_F(DXInputTest, StoredSettingsReachTheDevices) {
  TDXInput& in = *input;
  TJoystick& js = *in.Joystick();
  struct TCase {
    const char* Path;
    int64_t Value;
    std::function<int64_t()> Read;
  };
  const TCase cases[] = {
      {"ActiveOnly", 0, [&] { return int64_t{in.ActiveOnly}; }},
      {"UseDirectInput", 0, [&] { return int64_t{in.UseDirectInput}; }},
      {"Keyboard.Enabled", 0, [&] { return int64_t{in.Keyboard()->Enabled}; }},
      {"Keyboard.BindInputStates", 0, [&] { return int64_t{in.Keyboard()->BindInputStates}; }},
      {"Keyboard.ForceFeedback", 1, [&] { return int64_t{in.Keyboard()->ForceFeedback}; }},
      {"Mouse.Enabled", 1, [&] { return int64_t{in.Mouse()->Enabled}; }},
      {"Mouse.BindInputStates", 1, [&] { return int64_t{in.Mouse()->BindInputStates}; }},
      {"Joystick.Enabled", 0, [&] { return int64_t{js.Enabled}; }},
      {"Joystick.ForceFeedback", 1, [&] { return int64_t{js.ForceFeedback}; }},
      {"Joystick.ID", -1, [&] { return int64_t{js.ID}; }},
      {"Joystick.AutoCenter", 0, [&] { return int64_t{js.AutoCenter}; }},
      {"Joystick.DeadZoneX", 10, [&] { return int64_t{js.DeadZoneX()}; }},
      {"Joystick.DeadZoneY", 20, [&] { return int64_t{js.DeadZoneY()}; }},
      {"Joystick.DeadZoneZ", 30, [&] { return int64_t{js.DeadZoneZ()}; }},
      {"Joystick.RangeX", 100, [&] { return int64_t{js.RangeX}; }},
      {"Joystick.RangeY", 200, [&] { return int64_t{js.RangeY}; }},
      {"Joystick.RangeZ", 300, [&] { return int64_t{js.RangeZ}; }},
  };
  for (const TCase& c : cases) {
    SetStored(in, c.Path, c.Value);
    EXPECT_EQ(c.Read(), c.Value) << c.Path;
  }
  // A stored dead zone is clamped like a set one.
  const TPropInfo* dz = TJoystick::StaticClass().FindProp("DeadZoneX");
  dz->SetOrd(js, 250);
  EXPECT_EQ(js.DeadZoneX(), 100);

  // The component can be created by name with its form as owner.
  TComponent* made = TDXInput::StaticClass().Construct(form.get());
  EXPECT_EQ(made->ClassName(), "TDXInput");
  EXPECT_EQ(made->Owner(), form.get());
}

}  // namespace
}  // namespace vd
