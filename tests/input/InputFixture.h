// A form owning a TDXInput, on the headless backend with every key up, no joystick and
// the focus on the window.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/test/Headless.h"
#include "valdrune/window/Forms.h"

namespace vd {

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    hb = &test::Headless();
    ASSERT_NE(hb, nullptr);
    Reset();
    form = std::make_unique<TForm>(nullptr);
    input = new TDXInput(form.get());  // owned by the form
  }
  void TearDown() override {
    form.reset();
    if (hb) Reset();
  }
  void Reset() {
    hb->ReleaseAllKeys();
    hb->SetKeyboardFails(false);
    hb->SetActive(true);
    hb->SetJoystickCount(0);
  }
  // The states after one Update.
  TDXInputStates Poll() {
    input->Update();
    return input->States;
  }

  THeadlessBackend* hb = nullptr;
  std::unique_ptr<TForm> form;
  TDXInput* input = nullptr;
};

}  // namespace vd
