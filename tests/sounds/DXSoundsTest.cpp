// The sound list on an initialised device, rendered offline.
#include "valdrune/sounds/DXSounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/audio/Mixer.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/test/Headless.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

// A 44.1 kHz 16-bit mono wave of `frames` samples, all `value`.
void FillWave(TWave& w, int32_t frames, int16_t value) {
  // SetSize counts bytes, and one 16-bit mono frame takes two of them, so sizes and buffer
  // positions in these tests are twice the frame count.
  w.SetPCMFormat(44100, 16, 1);
  w.SetSize(frames * 2);
  for (int32_t i = 0; i < frames; ++i) {
    // Low byte first: 1000 (0x03E8) is stored as E8 03.
    w.Data()[2 * i] = static_cast<uint8_t>(value);
    w.Data()[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
  }
}

// The item comes back named and filled but not initialised. Added before the device comes up, it
// is initialised along with it; added later, it has no buffer until the test calls Initialize.
TWaveCollectionItem* AddItem(TWaveCollection& c, const std::string& name, int32_t frames,
                             int16_t value) {
  TWaveCollectionItem* item = c.Add();
  item->SetName(name);
  FillWave(*item->Wave(), frames, value);
  return item;
}

// The result is interleaved stereo, so frame n sits at out[2 * n] and out[2 * n + 1]. Rendering
// also moves playback on by `frames`; nothing advances between calls, which is what makes the
// positions and sums below exact.
std::vector<int16_t> Render(int32_t frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  Mixer().Render(out.data(), frames);
  return out;
}

// A form with an initialised sound device and a sound list bound to it.
class DXSoundsTest : public ::testing::Test {
 protected:
  // The list is bound while the device is still down, so each test decides whether its items exist
  // before or after sound->Initialize().
  void SetUp() override {
    test::Headless();  // offline sound: the mixer renders on demand
    form = std::make_unique<TForm>(nullptr);
    sound = new TDXSound(form.get());
    list = new TDXWaveList(form.get());
    list->SetDXSound(sound);
  }
  // Destroying the form takes the device and the list with it. The mixer must then hold no voice
  // and be closed, so a buffer that outlives its item or device fails the test that left it
  // behind.
  void TearDown() override {
    form.reset();
    EXPECT_EQ(Mixer().PlayingVoices(), 0);
    EXPECT_FALSE(Mixer().IsOpen());
  }
  TWaveCollection& Items() { return *list->Items(); }

  std::unique_ptr<TForm> form;
  TDXSound* sound = nullptr;    // owned by the form
  TDXWaveList* list = nullptr;  // owned by the form
};

// Nothing is rendered between the ten plays, so no copy can finish and each play needs a new one.
// The sum of 10 x 1000 stays below the 16-bit limit of 32767, so it is not clipped.
TEST_F(DXSoundsTest, OverlappingPlaysMakeCopiesAndReuseFinishedOnesInListOrder) {
  sound->Initialize();
  TWaveCollectionItem* item = AddItem(Items(), "Arghh", 100, 1000);
  item->Initialize();  // added after the device came up
  for (int i = 0; i < 10; ++i) item->Play(false);
  ASSERT_EQ(item->Copies().size(), 10u);
  for (auto& c : item->Copies()) EXPECT_TRUE(c->Playing());
  EXPECT_EQ(Render(1)[0], 10000);  // all ten at once

  Render(200);  // all finished
  // The addresses are kept to show that the later plays restart existing buffers in place, neither
  // replacing nor reordering them.
  std::vector<TDirectSoundBuffer*> before;
  for (auto& c : item->Copies()) before.push_back(c.get());
  item->Play(false);
  item->Play(false);
  ASSERT_EQ(item->Copies().size(), 10u);
  EXPECT_TRUE(item->Copies()[0]->Playing());
  EXPECT_TRUE(item->Copies()[1]->Playing());
  EXPECT_FALSE(item->Copies()[2]->Playing());
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(item->Copies()[i].get(), before[i]);  // none moved
}

// The renders between the plays give the two copies different ages. The first has run 20 frames
// when it is checked, which is position 40 in bytes, and the second has run 10.
TEST_F(DXSoundsTest, AtTheLimitTheOldestCopyIsCutOffAndMovedToTheEnd) {
  sound->Initialize();
  TWaveCollectionItem* item = AddItem(Items(), "My_Lord", 1000, 100);
  item->Initialize();
  item->SetMaxPlayingCount(2);
  item->Play(false);
  Render(10);
  item->Play(false);
  Render(10);
  ASSERT_EQ(item->Copies().size(), 2u);
  // Raw pointers are taken because the third play reorders the list, so indexes no longer identify
  // the copies.
  TDirectSoundBuffer* a = item->Copies()[0].get();
  TDirectSoundBuffer* b = item->Copies()[1].get();
  EXPECT_EQ(a->Position(), 40);
  item->Play(false);
  ASSERT_EQ(item->Copies().size(), 2u);
  EXPECT_EQ(item->Copies()[0].get(), b);
  EXPECT_EQ(item->Copies()[1].get(), a);
  EXPECT_EQ(a->Position(), 0);  // restarted
  EXPECT_TRUE(a->Playing());
  // Two voices of 100 each; a third one left running would give 300.
  EXPECT_EQ(Render(1)[0], 200);  // still two sounds, not three
}

// A looped item plays its main buffer and makes no copies, so a second Play rewinds the one sound
// instead of adding another. Waiting for a loop would never end, hence Wait has no effect here.
TEST_F(DXSoundsTest, LoopedItemIsHeardOnceAndRestarts) {
  sound->Initialize();
  TWaveCollectionItem* item = AddItem(Items(), "Loop", 10, 300);
  item->Initialize();
  item->SetLooped(true);
  item->Play(false);
  Render(25);
  TDirectSoundBuffer* main = item->MainBuffer();
  ASSERT_NE(main, nullptr);
  // 25 frames wrap twice and leave 5, which is 10 bytes.
  EXPECT_EQ(main->Position(), 10);  // 25 frames into a 10-frame loop
  item->Play(true);                 // Wait is not looked at
  EXPECT_EQ(main->Position(), 0);
  EXPECT_TRUE(item->Copies().empty());
  auto out = Render(30);
  EXPECT_EQ(out[0], 300);
  // Index 58 is frame 29, the last one rendered and in the third pass of the 10-frame loop.
  EXPECT_EQ(out[58], 300);  // still looping
  EXPECT_TRUE(main->Playing());
}

// Each case runs a full device cycle: options set while the device is down, Initialize, then
// Finalize and Clear at the end so the next case starts with no items. The loop shows that time
// runs on while the sound is unheard, and the single play shows that it can end.
TEST_F(DXSoundsTest, SamplesFallSilentInTheBackgroundUnlessAFocusOptionIsSet) {
  struct Case {
    const char* name;
    TDXSoundOptions options;
    bool heardAway;
  };
  const Case cases[] = {
      {"no option", {}, false},
      {"global focus", {TDXSoundOption::soGlobalFocus}, true},
      {"sticky focus", {TDXSoundOption::soStickyFocus}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound->SetOptions(c.options);
    sound->Initialize();
    TWaveCollectionItem* loop = AddItem(Items(), "Loop", 10, 300);
    TWaveCollectionItem* once = AddItem(Items(), "Once", 50, 40);
    loop->Initialize();
    loop->SetLooped(true);
    once->Initialize();
    loop->Play(false);
    once->Play(false);
    // 300 from the loop plus 40 from the single play. This one frame counts towards the positions
    // checked below.
    EXPECT_EQ(Render(1)[0], 340);

    // ProcessMessages has to run after the injected change and before the render, so that the
    // device has seen the new focus when the samples are mixed.
    test::Headless().InjectFocus(false);
    Application().ProcessMessages();
    auto away = Render(20);
    EXPECT_EQ(away[0], c.heardAway ? 340 : 0);
    // Index 39 is the right sample of frame 19, the last one rendered while away.
    EXPECT_EQ(away[39], c.heardAway ? 340 : 0);
    TDirectSoundBuffer* main = loop->MainBuffer();
    EXPECT_EQ(main->Position(), 2 * (21 % 10));  // kept playing while unheard
    EXPECT_TRUE(main->Playing());

    test::Headless().InjectFocus(true);
    Application().ProcessMessages();
    // The single play has used 1 + 20 of its 50 frames, so 29 remain: frames 0 to 28 still hold
    // 340, and frame 29, at index 58, is the first with the loop alone.
    auto back = Render(40);
    EXPECT_EQ(back[0], 340);   // both resume where they are
    EXPECT_EQ(back[58], 300);  // the single play has ended meanwhile, the loop goes on
    sound->Finalize();
    Items().Clear();
  }
}

// Both setters act at once on sounds that are playing, but a MaxPlayingCount that comes to the
// stored value must leave the copies alone. Negative values are clamped to 0 before that
// comparison, so -3 changes nothing when 0 is stored.
TEST_F(DXSoundsTest, ChangingLoopedStopsAndChangingMaxPlayingCountFreesCopies) {
  sound->Initialize();
  TWaveCollectionItem* item = AddItem(Items(), "x", 1000, 50);
  item->Initialize();
  item->SetLooped(true);
  item->Play(false);
  // Looped and single plays use different buffers, so the main buffer is stopped on the change;
  // the plays that follow go to copies.
  item->SetLooped(false);
  EXPECT_FALSE(item->MainBuffer()->Playing());
  item->Play(false);
  item->Play(false);
  ASSERT_EQ(item->Copies().size(), 2u);
  item->SetMaxPlayingCount(0);  // the same value: nothing happens
  EXPECT_EQ(item->Copies().size(), 2u);
  item->SetMaxPlayingCount(-3);  // stored as 0: still the same
  EXPECT_EQ(item->MaxPlayingCount(), 0);
  EXPECT_EQ(item->Copies().size(), 2u);
  item->SetMaxPlayingCount(5);
  EXPECT_TRUE(item->Copies().empty());
  // Both channels are zero. Had the two copies survived, the frame would hold 100.
  EXPECT_EQ(Render(1), (std::vector<int16_t>{0, 0}));  // their sounds ended
}

// Play, Stop and Restore on an item without a device must do nothing rather than raise, and leave
// it uninitialised.
TEST_F(DXSoundsTest, NothingPlaysBeforeTheDeviceOrWithAnEmptyWave) {
  TWaveCollectionItem* item = AddItem(Items(), "early", 100, 10);
  item->Play(false);
  item->Stop();
  item->Restore();
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(item->MainBuffer(), nullptr);
  EXPECT_TRUE(item->Copies().empty());

  // The item is reached through the list bound in SetUp; the test does not call its Initialize.
  sound->Initialize();
  EXPECT_TRUE(item->Initialized());
  EXPECT_NE(item->MainBuffer(), nullptr);  // built by the device's restore

  // An empty wave still lets the item become initialised, but there is no main buffer.
  // Initialized() therefore does not promise a buffer, and code using MainBuffer() or CreateCopy()
  // has to allow for null.
  TWaveCollectionItem* empty = Items().Add();
  empty->Initialize();
  empty->Play(false);
  empty->Stop();
  EXPECT_TRUE(empty->Initialized());
  EXPECT_EQ(empty->MainBuffer(), nullptr);
  EXPECT_EQ(empty->CreateCopy(), nullptr);
  EXPECT_TRUE(empty->Copies().empty());
}

// At 44.1 kHz a 10 ms poll renders 441 frames. Two polls give 882, short of the 1000-frame wave,
// and the third reaches 1323, so the capture ends in silence.
TEST_F(DXSoundsTest, PlayWithWaitReturnsWhenTheSoundHasEnded) {
  sound->Initialize();
  TWaveCollectionItem* item = AddItem(Items(), "w", 1000, 77);  // about 23 ms
  item->Initialize();
  // Drops whatever was captured earlier, so that `heard` starts at the first sample of this play.
  Mixer().TakeCaptured();
  item->Play(true);
  EXPECT_FALSE(item->Copies()[0]->Playing());
  auto heard = Mixer().TakeCaptured();
  EXPECT_EQ(heard.size(), 3u * 441 * 2);  // three 10 ms polls
  EXPECT_EQ(heard[0], 77);
  // Frame 999 is the last of the wave and frame 1000 the first of the silence after it.
  EXPECT_EQ(heard[2 * 999], 77);
  EXPECT_EQ(heard[2 * 1000], 0);
}

// A missing name raises an error instead of returning null, and the message repeats the name as it
// was asked for. No device is needed for the lookup.
TEST_F(DXSoundsTest, FindIgnoresCaseAndNamesTheMissingWave) {
  AddItem(Items(), "My_Lord", 1, 0);
  TWaveCollectionItem* orders = AddItem(Items(), "Your_orders", 1, 0);
  EXPECT_EQ(Items().Find("your_orders"), orders);
  EXPECT_EQ(Items().Find("my_lord")->Name(), "My_Lord");
  try {
    Items().Find("Arghh");
    ADD_FAILURE() << "found";
  } catch (const EWaveCollectionError& e) {
    EXPECT_EQ(e.Message, "Wave 'Arghh' not found");
  }
}

TEST_F(DXSoundsTest, TheDeviceTellsTheListAndTheListWithdraws) {
  // Added before the device comes up, so it gets its buffer from sound->Initialize() alone.
  TWaveCollectionItem* item = AddItem(Items(), "a", 100, 5);
  sound->Initialize();
  EXPECT_EQ(Items().DXSound(), sound);
  EXPECT_TRUE(Items().Initialized());
  ASSERT_NE(item->MainBuffer(), nullptr);
  item->Play(false);

  list->SetDXSound(nullptr);  // withdrawing from an initialised device finalises the items
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(Items().DXSound(), nullptr);
  EXPECT_EQ(Mixer().PlayingVoices(), 0);

  list->SetDXSound(sound);  // entering an initialised one initialises and restores them
  EXPECT_TRUE(item->Initialized());
  EXPECT_NE(item->MainBuffer(), nullptr);

  // Finalising only takes the items down; the list keeps its device, so the next Initialize brings
  // them back.
  sound->Finalize();
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(list->DXSound(), sound);

  sound->Initialize();
  // The form owns the device and is itself destroyed in TearDown, so this early delete relies on
  // the form dropping the component from its own list.
  delete sound;  // destroying: the list lets go
  sound = nullptr;
  EXPECT_EQ(list->DXSound(), nullptr);
  EXPECT_FALSE(item->Initialized());
}

TEST_F(DXSoundsTest, LostBuffersAreRebuiltByTheDeviceRestore) {
  sound->Initialize();
  TWaveCollectionItem* item = AddItem(Items(), "lost", 100, 40);
  item->Initialize();
  item->Play(false);
  // Lets the 100-frame copy finish, so that the next Play picks it again instead of making a
  // second one.
  Render(200);
  sound->DSound()->MarkBuffersLost();
  // Picks the lost copy: its first failing call sets off the restore, which makes the
  // main buffer and the copy again, so the rest of the play is heard.
  item->Play(false);
  EXPECT_FALSE(item->MainBuffer()->Lost());
  ASSERT_EQ(item->Copies().size(), 1u);
  EXPECT_FALSE(item->Copies()[0]->Lost());
  EXPECT_EQ(Render(1)[0], 40);
  EXPECT_TRUE(item->Copies()[0]->Playing());
}

// The destination is already initialised and its wave is longer, 40 bytes against 20, so a buffer
// that was not rebuilt would show in its size.
TEST_F(DXSoundsTest, CopyFromTakesEverySettingAndTheWave) {
  sound->Initialize();
  TWaveCollectionItem* src = AddItem(Items(), "src", 10, 3);
  src->SetLooped(true);
  src->SetMaxPlayingCount(4);
  src->Pan = 100;
  TWaveCollectionItem* dst = AddItem(Items(), "dst", 20, 9);
  dst->Initialize();
  ASSERT_NE(dst->MainBuffer(), nullptr);
  dst->CopyFrom(src);
  EXPECT_EQ(dst->Name(), "src");
  EXPECT_TRUE(dst->Looped());
  EXPECT_EQ(dst->MaxPlayingCount(), 4);
  EXPECT_EQ(dst->Pan, 100);
  EXPECT_EQ(dst->Wave()->Size(), 20);
  EXPECT_TRUE(dst->Initialized());
  EXPECT_EQ(dst->MainBuffer()->Size(), 20);  // rebuilt from the new wave
  // The pan has to reach the rebuilt buffer as well as the item's field.
  EXPECT_EQ(dst->MainBuffer()->Pan(), 100);

  // In a collection without a device the settings are copied, but the item stays uninitialised.
  TWaveCollection other(nullptr);
  TWaveCollectionItem* copy = other.Add();
  copy->CopyFrom(src);
  EXPECT_FALSE(copy->Initialized());
  EXPECT_EQ(copy->MaxPlayingCount(), 4);
}

// The property must bind exactly as SetDXSound does: assigning an initialised device initialises
// the items already in the list and builds their buffers.
TEST_F(DXSoundsTest, StoredSettingsBindTheListToItsDevice) {
  RegisterSoundsClasses();
  const TClassInfo* ci = FindClass("TDXWaveList");
  ASSERT_NE(ci, nullptr);
  ASSERT_NE(FindClass("TWaveCollectionComponent"), nullptr);
  const TPropInfo* device = ci->FindProp("DXSound");
  ASSERT_NE(device, nullptr);
  // The property is declared with the base class, so it accepts devices other than TDXSound.
  EXPECT_EQ(device->PropClass(), &TCustomDXSound::StaticClass());
  EXPECT_EQ(ci->FindProp("Items")->GetObj(*list), list->Items());

  sound->Initialize();
  // Construct returns the base type; the downcast below holds because `ci` was looked up as
  // TDXWaveList. The form owns the new list, which goes with it in TearDown.
  TComponent* made = ci->Construct(form.get());
  auto* other = static_cast<TDXWaveList*>(made);
  AddItem(*other->Items(), "a", 10, 1);
  device->SetObj(*made, sound);  // as the reader resolves the reference
  EXPECT_EQ(other->DXSound(), sound);
  EXPECT_TRUE(other->Items()->Items(0)->Initialized());
  EXPECT_NE(other->Items()->Items(0)->MainBuffer(), nullptr);
}

// ---------------------------------------------------------------------------------------
// The archive

std::vector<uint8_t> Archive(TWaveCollection& c) {
  TMemoryStream s;
  c.SaveToStream(s);
  return s.Bytes();
}

// Position of `what` in `b` from `from`, or npos.
size_t Find(const std::vector<uint8_t>& b, const std::string& what, size_t from = 0) {
  // `from` must not lie beyond the end of `b`. The callers that pass an earlier result check it
  // against npos first.
  auto it =
      std::search(b.begin() + static_cast<ptrdiff_t>(from), b.end(), what.begin(), what.end());
  return it == b.end() ? std::string::npos : static_cast<size_t>(it - b.begin());
}

TEST(WaveArchiveTest, ItemsAreWrittenInPropertyOrderAndReadBack) {
  TWaveCollection c(nullptr);
  TWaveCollectionItem* named = AddItem(c, "My_Lord", 3, 1234);
  named->SetMaxPlayingCount(3);
  TWaveCollectionItem* unnamed = c.Add();
  unnamed->SetLooped(true);
  std::vector<uint8_t> bytes = Archive(c);

  // The item's entries: Name, Looped (False), MaxPlayingCount (Int8 3), Wave.WAVE (Binary).
  using namespace std::string_literals;
  // The s suffix is needed because the pattern contains zero bytes, at which a plain C string
  // would be cut off. Names carry their length in front: \x18 is 24, the length of
  // TWaveCollectionComponent.
  size_t at = Find(bytes, "TPF0\x18TWaveCollectionComponent\x00\x04List\x0E\x01"s);
  ASSERT_NE(at, std::string::npos);
  // Each search starts at the previous match, so the entries have to appear in this order and not
  // merely somewhere in the archive.
  size_t name =
      Find(bytes, "\x04Name\x06\x07My_Lord\x06Looped\x08\x0FMaxPlayingCount\x02\x03"s, at);
  ASSERT_NE(name, std::string::npos);
  // The four bytes after \x0A are the payload's length, low byte first: 0x33 is 51, of which 6 are
  // the three 16-bit samples.
  size_t wave = Find(bytes, "\x09Wave.WAVE\x0A\x33\x00\x00\x00RIFF"s, name);  // 29 + 16 + 6 bytes
  ASSERT_NE(wave, std::string::npos);
  // The second item: no name, Looped True, MaxPlayingCount 0, an empty wave.
  size_t second = Find(
      bytes,
      "\x00\x01\x06Looped\x09\x0FMaxPlayingCount\x02\x00\x09Wave.WAVE\x0A\x00\x00\x00\x00\x00\x00"s,
      wave);
  EXPECT_NE(second, std::string::npos);

  TWaveCollection back(nullptr);
  TMemoryStream s(bytes);
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Items(0)->Name(), "My_Lord");
  EXPECT_FALSE(back.Items(0)->Looped());
  EXPECT_EQ(back.Items(0)->MaxPlayingCount(), 3);
  ASSERT_EQ(back.Items(0)->Wave()->Size(), 6);
  EXPECT_EQ(std::memcmp(back.Items(0)->Wave()->Data(), named->Wave()->Data(), 6), 0);
  EXPECT_EQ(back.Items(1)->Name(), "");
  EXPECT_TRUE(back.Items(1)->Looped());
  EXPECT_EQ(back.Items(1)->Wave()->Size(), 0);
  // Writing the loaded list again must give the same bytes, which also covers stored settings not
  // compared one by one above.
  EXPECT_EQ(Archive(back), bytes);
}

// The two archives come from collections without a device, so the buffers seen later are made by
// the load itself. The -1 is stored as 0, which the check after the second load shows.
TEST_F(DXSoundsTest, LoadingTwiceKeepsOnlyTheSecondLoadAndBuildsBuffersAtOnce) {
  TWaveCollection first(nullptr), second(nullptr);
  AddItem(first, "Arghh", 100, 1);
  AddItem(first, "My_Lord", 100, 2);
  AddItem(second, "Your_orders", 100, 3)->SetMaxPlayingCount(-1);
  TMemoryStream a(Archive(first)), b(Archive(second));

  sound->Initialize();
  Items().LoadFromStream(a);
  ASSERT_EQ(Items().Count(), 2);
  EXPECT_TRUE(Items().Items(1)->Initialized());
  Items().Find("Arghh")->Play(false);
  EXPECT_EQ(Mixer().PlayingVoices(), 1);

  Items().LoadFromStream(b);
  ASSERT_EQ(Items().Count(), 1);
  EXPECT_EQ(Items().Items(0)->Name(), "Your_orders");
  EXPECT_EQ(Items().Items(0)->MaxPlayingCount(), 0);
  EXPECT_EQ(Mixer().PlayingVoices(), 0);  // the first load's buffers went with their items
  EXPECT_NE(Items().Items(0)->MainBuffer(), nullptr);
  EXPECT_THROW(Items().Find("Arghh"), EWaveCollectionError);
}

// The cases differ in when they fail: before the old items are touched, in the middle of reading,
// or only when a buffer is built. That decides what the list holds afterwards.
TEST_F(DXSoundsTest, LoadFailures) {
  AddItem(Items(), "kept", 10, 1);
  const std::string missing = (std::filesystem::temp_directory_path() / "no-such.dxw").string();
  try {
    Items().LoadFromFile(missing);
    ADD_FAILURE() << "loaded";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message, "Cannot open file " + missing);
  }
  EXPECT_EQ(Items().Count(), 1);  // left as they were

  // A damaged payload: the error comes after the items were removed.
  TWaveCollection bad(nullptr);
  AddItem(bad, "x", 10, 1);
  std::vector<uint8_t> bytes = Archive(bad);
  // Only one letter of the wave's tag changes and all lengths stay valid, so the stream itself
  // still parses and the error comes from the wave. Each enclosing property then puts its own name
  // in front of the message.
  bytes[Find(bytes, "RIFF")] = 'F';
  TMemoryStream s(bytes);
  try {
    Items().LoadFromStream(s);
    ADD_FAILURE() << "loaded";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message,
              "Error reading TWaveCollectionComponent.List: "
              "Error reading TWaveCollectionItem.Wave.WAVE: Wave is invalid");
  }
  // The name is stored ahead of the wave, so the item already has it when its wave fails and stays
  // empty.
  ASSERT_EQ(Items().Count(), 1);  // what was read before the failure stays
  EXPECT_EQ(Items().Items(0)->Name(), "x");
  EXPECT_EQ(Items().Items(0)->Wave()->Size(), 0);
  EXPECT_THROW(Items().Find("kept"), EWaveCollectionError);

  // A format the device refuses loads; building its buffer fails.
  TWaveCollection adpcm(nullptr);
  // Only the first byte of the format is changed; the samples stay. The wave reader accepts the
  // result, and the refusal comes when a buffer is made.
  AddItem(adpcm, "adpcm", 10, 1)->Wave()->Format()[0] = 2;
  std::vector<uint8_t> refused = Archive(adpcm);
  TMemoryStream plain(refused);
  Items().LoadFromStream(plain);  // no initialised device: no error
  ASSERT_EQ(Items().Count(), 1);
  try {
    sound->Initialize();  // its restore builds the buffer
    ADD_FAILURE() << "made";
  } catch (const EDirectSoundBufferError& e) {
    EXPECT_EQ(e.Message, "Sound Buffer cannot be made");
  }
  // A new stream is needed because the first has been read to its end. The device now counts as
  // initialised although its Initialize raised, so this load builds the buffer and fails at once.
  TMemoryStream again(refused);
  EXPECT_THROW(Items().LoadFromStream(again), EDirectSoundBufferError);  // built at once
}

}  // namespace
}  // namespace vd
