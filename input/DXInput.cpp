/*
 * Polls the devices and folds their states into the one set the game reads. TDXInput::Update runs
 * each device's own Update, joins the states of the bound ones and applies just the difference
 * from the previous union to States. The devices ask CanPoll whether they may read now, which
 * depends on their own switch and on ActiveOnly of the component that owns them. The StaticClass
 * tables name the properties that are stored.
 */
#include "valdrune/input/DXInput.h"

#include "valdrune/backend/Backend.h"
#include "valdrune/window/Forms.h"

namespace vd {

// ---------------------------------------------------------------------------------------
// TCustomInput

const TClassInfo& TCustomInput::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomInput>("TCustomInput", &TPersistent::StaticClass())
          .Bool("BindInputStates", &TCustomInput::BindInputStates)
          .Bool("Enabled", &TCustomInput::Enabled)
          .Bool("ForceFeedback", &TCustomInput::ForceFeedback).Default(0)
          .Build();
  return info;
}

TPersistent* TCustomInput::GetOwner() const { return dxInput_; }

void TCustomInput::DefineProperties(TFiler& filer) {
  TPersistent::DefineProperties(filer);
  // Force feedback is never played, so stored effects are skipped and none are written.
  filer.DefineBinaryProperty("Effects", [](TStream&) {}, {}, false);
}

// BindInputStates plays no part here: an unbound device is still read, and TDXInput::Update leaves
// it out of the union.
bool TCustomInput::CanPoll() const {
  if (!Enabled) return false;
  return !dxInput_->ActiveOnly || Backend().ApplicationActive();
}

// ---------------------------------------------------------------------------------------
// TMouse

const TClassInfo& TMouse::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TMouse>("TMouse", &TCustomInput::StaticClass()).Build();
  return info;
}

TMouse::TMouse(TDXInput& dxInput) : TCustomInput(dxInput) {
  Enabled = false;
  BindInputStates = false;
}

void TMouse::Update() { states_ = {}; }

// ---------------------------------------------------------------------------------------
// TDXInput

const TClassInfo& TDXInput::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXInput>("TDXInput", &TComponent::StaticClass())
          .Creatable()
          .Bool("ActiveOnly", &TDXInput::ActiveOnly).Default(1)
          .Object("Joystick", &TDXInput::Joystick)
          .Object("Keyboard", &TDXInput::Keyboard)
          .Object("Mouse", &TDXInput::Mouse)
          .Bool("UseDirectInput", &TDXInput::UseDirectInput).Default(1)
          .Build();
  return info;
}

TDXInput::TDXInput(TComponent* owner) : TComponent(owner) {
  // Checked before the devices are made; the null test comes first so that GetOwnerForm is never
  // asked about a missing owner.
  if (owner == nullptr || GetOwnerForm(owner) == nullptr) throw EDXInputError("Form not found");
  joystick_ = std::make_unique<TJoystick>(*this);
  keyboard_ = std::make_unique<TKeyboard>(*this);
  mouse_ = std::make_unique<TMouse>(*this);
}

TDXInput::~TDXInput() = default;

void TDXInput::Update() {
  TDXInputStates all;
  for (TCustomInput* device : {static_cast<TCustomInput*>(joystick_.get()),
                               static_cast<TCustomInput*>(keyboard_.get()),
                               static_cast<TCustomInput*>(mouse_.get())}) {
    device->Update();
    // Unbinding a device while one of its buttons is held drops that state from the union, so the
    // state goes off in States at this Update unless another bound device holds it.
    if (device->BindInputStates) all = all + device->DeviceStates();
  }
  // Only the states whose union changed since the last poll are touched, so a state that
  // was set or cleared in States by hand keeps that until its devices change.
  States = (States + (all - polled_)) - (polled_ - all);
  // Must follow the line above, which needs the old union. With polled {Left} and now {Left,
  // Button1}, only Button1 is added; a Left cleared by hand stays cleared.
  polled_ = all;
}

void TDXInput::Loaded() {
  // The poll comes after the inherited step, when the stored key table, joystick number and dead
  // zones are in place.
  TComponent::Loaded();
  Update();
}

}  // namespace vd
