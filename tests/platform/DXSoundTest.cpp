/*
 * Checks a sound component together with the shared mixer: the order of its notifications and
 * events, the errors for a missing form or an output that will not open, the fallback to a silent
 * driver, and its published settings. Recording lists and event hooks write into one log, so their
 * order relative to each other is compared too. Tests that change the mixer's output factory or
 * the driver variable put them back at the end, because both outlast a single test.
 */
#include "valdrune/dxsound/SoundDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/audio/Mixer.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dxsound/Registration.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

// Writes every notification and event into one log: "B2" is list B told kind 2.
struct TLog {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
};

class TRecordingList : public IDXSoundNotify {
 public:
  TRecordingList(std::string name, TLog& log) : name_(std::move(name)), log_(log) {}
  void DXSoundNotify(TCustomDXSound&, TDXSoundNotifyType type) override {
    // The kind is logged as its enum number, so the expected lines depend on the enumerators'
    // values: 3 comes with finalising, 0 with destruction.
    log_.Add(name_ + std::to_string(static_cast<int>(type)));
  }

 private:
  std::string name_;
  TLog& log_;
};

// The handlers keep a reference to the log, which must therefore outlive the device.
void Hook(TCustomDXSound& s, TLog& log) {
  s.OnInitializing = TNotifyEvent([&log](TObject*) { log.Add("OnInitializing"); });
  s.OnInitialize = TNotifyEvent([&log](TObject*) { log.Add("OnInitialize"); });
  s.OnRestore = TNotifyEvent([&log](TObject*) { log.Add("OnRestore"); });
  s.OnFinalize = TNotifyEvent([&log](TObject*) { log.Add("OnFinalize"); });
}

using Lines = std::vector<std::string>;

TEST(DXSoundTest, InitialiseAndFinaliseTellTheListsLastEnteredFirst) {
  TLog log;
  TRecordingList a("A", log), b("B", log);
  TForm form(nullptr);
  auto* sound = new TDXSound(&form);
  Hook(*sound, log);
  sound->RegisterNotifyEvent(&a);
  sound->RegisterNotifyEvent(&b);
  EXPECT_TRUE(log.lines.empty());  // nothing while not initialised

  sound->Initialize();
  EXPECT_TRUE(sound->Initialized());
  EXPECT_NE(sound->DSound(), nullptr);
  // Initialize() begins with a finalise pass (B3, A3) even on a device that was never initialised,
  // but OnFinalize stays silent then. In the later steps the lists are told before the matching
  // event fires.
  EXPECT_EQ(log.lines, (Lines{"B3", "A3", "B1", "A1", "OnInitializing", "B2", "A2", "OnInitialize",
                              "B4", "A4", "OnRestore"}));

  log.lines.clear();
  TRecordingList c("C", log);
  sound->RegisterNotifyEvent(&c);  // entering an initialised device
  sound->UnRegisterNotifyEvent(&a);
  // A list that enters late gets only kinds 2 and 4, without the earlier kind 1, and the device's
  // events do not fire again. A list that leaves an initialised device is told kind 3.
  EXPECT_EQ(log.lines, (Lines{"C2", "C4", "A3"}));

  log.lines.clear();
  sound->Finalize();
  EXPECT_FALSE(sound->Initialized());
  EXPECT_EQ(sound->DSound(), nullptr);
  // Finalising reverses the order used for initialising: the event comes first, then the lists.
  EXPECT_EQ(log.lines, (Lines{"OnFinalize", "C3", "B3"}));

  log.lines.clear();
  sound->Initialize();
  log.lines.clear();
  // Deleted by hand, before c goes out of scope: c is declared after the form and would die before
  // it, while the device still notifies its lists on destruction.
  delete sound;
  EXPECT_EQ(log.lines, (Lines{"OnFinalize", "C3", "B3", "C0", "B0"}));
  EXPECT_FALSE(Mixer().IsOpen());
}

TEST(DXSoundTest, InitialiseWithoutAFormFails) {
  // The owner is a plain component, so the device finds no form when it initialises.
  TComponent owner(nullptr);
  auto* sound = new TDXSound(&owner);
  try {
    sound->Initialize();
    ADD_FAILURE() << "no error";
  } catch (const EDXSoundError& e) {
    EXPECT_EQ(e.Message, "Form not found");
  }
  EXPECT_FALSE(sound->Initialized());
}

// An output that refuses to open.
class TRefusingOutput : public TAudioOutput {
 public:
  explicit TRefusingOutput(TAudioOpenResult r) : r_(r) {}
  TAudioOpenResult Open(IAudioStream&) override { return r_; }
  void Close() override {}
  bool Offline() const override { return true; }

 private:
  TAudioOpenResult r_;
};

TEST(DXSoundTest, OutputFailuresRaiseTheDeviceErrorsAndFinalise) {
  struct Case {
    TAudioOpenResult result;
    bool directSound;  // EDirectSoundError, else EDXSoundError
    const char* message;
  };
  const Case cases[] = {
      {TAudioOpenResult::NoDriver, true, "DirectSound cannot be initialized"},
      {TAudioOpenResult::NoDevice, false, "Primary Buffer cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The factory must be in place before Initialize(), which opens the output. It captures the
    // result by value and makes a fresh output on each call.
    Mixer().SetOutputFactory([r = c.result] { return std::make_unique<TRefusingOutput>(r); });
    TLog log;
    TRecordingList a("A", log);
    TForm form(nullptr);
    auto* sound = new TDXSound(&form);
    Hook(*sound, log);
    sound->RegisterNotifyEvent(&a);
    try {
      sound->Initialize();
      ADD_FAILURE() << "no error";
    } catch (const EDirectSoundError& e) {
      // Which handler runs shows the class of the error; the flag then confirms that it is the
      // class this case expects.
      EXPECT_TRUE(c.directSound);
      EXPECT_EQ(e.Message, c.message);
    } catch (const EDXSoundError& e) {
      EXPECT_FALSE(c.directSound);
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_FALSE(sound->Initialized());
    EXPECT_FALSE(Mixer().IsOpen());
    // Finalised on the failure; never initialised, so no OnInitialize and no OnFinalize.
    EXPECT_EQ(log.lines, (Lines{"A3", "A1", "OnInitializing", "A3"}));
    sound->UnRegisterNotifyEvent(&a);
  }
  // The mixer is shared, so later tests must not be left with an output that refuses to open.
  Mixer().SetOutputFactory(nullptr);
}

TEST(DXSoundTest, WithoutAnAudioDeviceTheOutputFallsBackToTheSilentDriverOnce) {
  // Copied into a string, because the pointer from getenv may not survive the setenv that follows.
  std::string saved = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // The SDL backend's output, as the program's mixer opens it.
  Mixer().SetOutputFactory(&MakeSdlAudioOutput);
  TForm form(nullptr);
  auto* sound = new TDXSound(&form);

  testing::internal::CaptureStderr();
  sound->Initialize();
  std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sound->Initialized());
  EXPECT_FALSE(Mixer().Offline());  // the dummy driver pulls the mix
  EXPECT_NE(told.find("no audio device"), std::string::npos) << told;

  // Initialising again must work without repeating the message, so the second capture has to be
  // empty.
  testing::internal::CaptureStderr();
  sound->Initialize();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(sound->Initialized());

  // The device goes first, so the mixer is closed before its factory is replaced.
  delete sound;
  EXPECT_FALSE(Mixer().IsOpen());
  Mixer().SetOutputFactory(nullptr);
  if (saved.empty())
    unsetenv("SDL_AUDIODRIVER");
  else
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

TEST(DXSoundTest, StoredSettingsDescribeTheDevice) {
  RegisterDXSoundClasses();
  const TClassInfo* ci = FindClass("TDXSound");
  ASSERT_NE(ci, nullptr);
  const TPropInfo* autoInit = ci->FindProp("AutoInitialize");
  const TPropInfo* options = ci->FindProp("Options");
  ASSERT_NE(autoInit, nullptr);
  ASSERT_NE(options, nullptr);
  EXPECT_FALSE(autoInit->Default.has_value());  // always stored
  EXPECT_EQ(options->Kind, TTypeKind::Set);
  EXPECT_EQ(options->Members,
            (std::vector<std::string>{"soGlobalFocus", "soStickyFocus", "soExclusive"}));
  TForm form(nullptr);
  TComponent* made = ci->Construct(&form);
  // The value 4 is bit 2, the third member: soExclusive.
  options->SetOrd(*made, 4);
  EXPECT_TRUE(static_cast<TDXSound*>(made)->Options().Contains(TDXSoundOption::soExclusive));
  for (const char* e : {"OnInitialize", "OnFinalize", "OnInitializing", "OnRestore"})
    EXPECT_EQ(ci->FindProp(e)->Kind, TTypeKind::Method) << e;
}

}  // namespace
}  // namespace vd
