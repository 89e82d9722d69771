/*
 * Generates the complete asset set once into a temporary directory and checks it through the
 * game's own loaders. SetUpTestSuite writes the files, and each test then opens the archives,
 * voice samples, music or side panel it needs and compares what the loaders return with the
 * expected sizes, formats and pixels. The picture lists are loaded on first use and belong to one
 * test's fixture, while the files on disk are shared, so tests that generate again write to
 * directories of their own.
 */
#include "tools/assetgen/Package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/assetgen/Soldiers.h"
#include "valdrune/audio/Mixer.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/jpeg/Registration.h"
#include "valdrune/object/Streams.h"

namespace vd::assetgen {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error, so a test that needs content
// has to check the size first.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every file under `dir`, by relative path.
std::map<std::string, std::vector<uint8_t>> Files(const fs::path& dir) {
  // The map keeps the paths sorted, so comparing two of them does not depend on the order in which
  // the directories were walked.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadBytes(e.path());
  return files;
}

// The assets are generated once for the whole program; the tests read what was written.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time out of each other's files.
    root_ = new fs::path(fs::temp_directory_path() /
                         ("assetgen-package-" + std::to_string(::getpid())));
    // Clears what an earlier process with the same id may have left, since the byte-for-byte test
    // also checks the exact list of files.
    fs::remove_all(*root_);
    WriteAssets((*root_ / "run").string(), (*root_ / "gen" / "SidePanel.picdata").string());
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
    root_ = nullptr;
  }

  // Runs for each test: the display is initialised and both lists are bound to it before Scene()
  // or Cursors() loads anything, because the patterns are read from the display's surfaces.
  PackageTest() : display_(nullptr), scene_(nullptr), cursors_(nullptr) {
    display_.Initialize();
    scene_.SetDXDraw(&display_);
    cursors_.SetDXDraw(&display_);
  }

  static std::string Run(const std::string& name) { return (*root_ / "run" / name).string(); }

  // The archives loaded into lists bound to an initialised display, as the game loads them.
  TPictureCollection& Scene() {
    // Loads only while the list is empty, so repeated calls within a test give the same collection
    // and item pointers taken earlier stay usable.
    if (scene_.Items()->Count() == 0) scene_.Items()->LoadFromFile(Run(kSceneArchive));
    return *scene_.Items();
  }
  TPictureCollection& Cursors() {
    if (cursors_.Items()->Count() == 0) cursors_.Items()->LoadFromFile(Run(kCursorArchive));
    return *cursors_.Items();
  }

  // The number of pixels of pattern `k` of `item` that equal its surface's colour key.
  static int32_t KeyPixels(const TPictureCollectionItem& item, int32_t k) {
    // The rectangle is in the coordinates of the pattern's surface and need not start at 0, so
    // pixels are addressed from its Left and Top.
    const TRect r = item.PatternRect(k);
    const TDirectDrawSurface* s = item.PatternSurface(k);
    int32_t n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) n += s->Pixel(x, y) == s->ColorKey();
    return n;
  }
  // Pattern `k` of `item` as the surface holds it, row by row.
  static std::vector<uint32_t> PatternPixels(const TPictureCollectionItem& item, int32_t k) {
    const TRect r = item.PatternRect(k);
    const TDirectDrawSurface* s = item.PatternSurface(k);
    std::vector<uint32_t> px;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) px.push_back(s->Pixel(x, y));
    return px;
  }

  // Set only between SetUpTestSuite and TearDownTestSuite, which create and delete it; Run() must
  // not be called outside that span.
  static fs::path* root_;
  // Declared before the lists that point to it, so it is built first and destroyed after them.
  TDXDraw display_;
  TDXImageList scene_, cursors_;
};

fs::path* PackageTest::root_ = nullptr;

TEST_F(PackageTest, SceneArchiveHoldsThePicturesTheSceneLooksUp) {
  struct Expected {
    const char* Name;
    int32_t Width, Height, Patterns;
    bool Transparent;
  };
  const Expected expected[] = {{"herbe", 64, 64, 1, false},
                               {"gallet", 32, 32, 1, true},
                               {"Muret", 48, 48, 1, false},
                               {"Archer2", 40, 50, 40, true},
                               {"Grunt2", 40, 50, 40, true}};
  TPictureCollection& list = Scene();
  // Stops the test on a wrong count, because the loop below indexes five items.
  ASSERT_EQ(list.Count(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    const Expected& e = expected[i];
    TPictureCollectionItem* item = list.Items(i);
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(item->Name(), e.Name);
    // Looking the name up must give this very item, which also rules out an earlier item of the
    // same name.
    EXPECT_EQ(list.Find(e.Name), item);
    EXPECT_EQ(item->Width(), e.Width);
    EXPECT_EQ(item->Height(), e.Height);
    EXPECT_EQ(item->PatternCount(), e.Patterns);
    EXPECT_EQ(item->Transparent, e.Transparent);
    // The key colour is the same for opaque pictures as well; only the Transparent flag tells them
    // apart.
    EXPECT_EQ(item->TransparentColor(), static_cast<TColor>(kTransparentTColor));
  }
}

TEST_F(PackageTest, CursorArchiveHoldsTheMarkerAndTheCursor) {
  TPictureCollection& list = Cursors();
  // The order in the archive matters: the checks below take item 1 as the selection marker and
  // item 2 as the mouse cursor.
  ASSERT_EQ(list.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.Items(i)->PatternCount(), 1) << i;
  // The marker is drawn at the soldier's own corner, so it has the soldier's size.
  const TPictureCollectionItem& marker = *list.Items(1);
  EXPECT_EQ(marker.Width(), kSoldierWidth);
  EXPECT_EQ(marker.Height(), kSoldierHeight);
  // The cursor is centred on the mouse with Width div 2: odd sides put the hot spot on a
  // pixel, and that pixel is drawn.
  const TPictureCollectionItem& cursor = *list.Items(2);
  EXPECT_EQ(cursor.Width() % 2, 1);
  EXPECT_EQ(cursor.Height() % 2, 1);
  const TRect r = cursor.PatternRect(0);
  const TDirectDrawSurface* s = cursor.PatternSurface(0);
  // The pattern's own corner is added because the surface may hold it at an offset. For a width of
  // 21, Width div 2 is 10, which leaves ten columns on either side.
  EXPECT_NE(s->Pixel(r.Left + cursor.Width() / 2, r.Top + cursor.Height() / 2), s->ColorKey());
  // Both are mostly see-through: brackets and a crosshair, not blocks.
  for (const TPictureCollectionItem* item : {&marker, &cursor})
    EXPECT_GT(KeyPixels(*item, 0), item->Width() * item->Height() / 2);
}

TEST_F(PackageTest, PicturesAreStoredInEveryKindTheReaderKnows) {
  // Loaded without a display, the pictures stay as the archive stored them.
  struct Expected {
    int32_t BitCount;
    bool Compressed;
  };
  std::map<std::string, Expected> kinds;
  for (const char* archive : {kSceneArchive, kCursorArchive}) {
    // A collection with no image list around it has no display, so Picture() still holds the
    // bitmap with its stored depth and compression.
    TPictureCollection list;
    list.LoadFromFile(Run(archive));
    for (int32_t i = 0; i < list.Count(); ++i) {
      const auto* dib = dynamic_cast<const TDIB*>(list.Items(i)->Picture()->Graphic());
      ASSERT_NE(dib, nullptr) << list.Items(i)->Name();
      // Both archives share this map by name, so a name used in both would keep only the later
      // entry.
      kinds[list.Items(i)->Name()] = {dib->BitCount(), dib->Image().Compressed};
      if (dib->BitCount() == 16) {
        // A 16-bit bitmap can also be laid out as 5-5-5, so the depth alone does not settle how
        // its colours are read.
        EXPECT_EQ(dib->PixelFormat(), MakeDIBPixelFormat(5, 6, 5));
      }
    }
  }
  // A name found in neither archive gets a zeroed entry here, so its depth of 0 fails the
  // comparison.
  EXPECT_EQ(kinds["herbe"].BitCount, 24);
  EXPECT_EQ(kinds["Muret"].BitCount, 16);
  EXPECT_EQ(kinds["gallet"].BitCount, 4);
  EXPECT_FALSE(kinds["gallet"].Compressed);
  for (const char* name : {"Archer2", "Grunt2", "Selection"}) {
    EXPECT_EQ(kinds[name].BitCount, 8) << name;
    EXPECT_TRUE(kinds[name].Compressed) << name;
  }
  EXPECT_EQ(kinds["Cursor"].BitCount, 4);
  EXPECT_TRUE(kinds["Cursor"].Compressed);
}

TEST_F(PackageTest, EveryPatternShowsItsPictureOnTheSurfaces) {
  // Pixel for pixel: the colours of the stored kind converted to 5-6-5, the key where the
  // picture is transparent, and pattern k cut from cell k of the picture in reading order.
  for (bool cursors : {false, true}) {
    TPictureCollection& list = cursors ? Cursors() : Scene();
    const std::vector<PictureAsset> assets = cursors ? CursorItems() : SceneItems();
    // Items are matched to their source pictures by position, so the counts have to agree before
    // the loop.
    ASSERT_EQ(list.Count(), static_cast<int32_t>(assets.size()));
    for (size_t i = 0; i < assets.size(); ++i) {
      const PictureAsset& a = assets[i];
      const TPictureCollectionItem& item = *list.Items(static_cast<int32_t>(i));
      const int32_t bits = PaletteBits(a.Kind);
      // A paletted kind is compared with its picture after the reduction to the palette, since
      // that is what the archive stores. When PaletteBits gives 0 the original picture is used.
      const RgbImage shown = bits ? Expand(a.Paletted(bits)) : a.Picture;
      const int32_t w = item.Width(), h = item.Height(), columns = a.Picture.Width / w;
      for (int32_t k = 0; k < item.PatternCount(); ++k) {
        const TRect r = item.PatternRect(k);
        const TDirectDrawSurface& s = *item.PatternSurface(k);
        // Cell k in reading order: with 8 columns of 40 x 50 cells, pattern 13 is column 5 of row
        // 1, so it starts at (200, 50) in the picture.
        const int32_t px = (k % columns) * w, py = (k / columns) * h;
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            const Rgb c = shown.At(px + x, py + y);
            // Transparency is decided on the full colour, before the reduction to 5-6-5; a
            // transparent pixel must come out as the surface's colour key, whatever value that
            // has.
            const uint32_t want = c == kTransparent ? s.ColorKey() : To565(c);
            ASSERT_EQ(s.Pixel(r.Left + x, r.Top + y), want)
                << a.Name << " pattern " << k << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(PackageTest, GrassIsOpaqueAndTheRestStandsOnTheKey) {
  TPictureCollection& list = Scene();
  // Opaque pictures must not contain the key colour even by chance, or those pixels would vanish
  // if they were ever drawn transparently.
  EXPECT_EQ(KeyPixels(*list.Find("herbe"), 0), 0);
  EXPECT_EQ(KeyPixels(*list.Find("Muret"), 0), 0);
  // Grass shows between the pebbles.
  const TPictureCollectionItem& pebbles = *list.Find("gallet");
  const int32_t keyed = KeyPixels(pebbles, 0), area = pebbles.Width() * pebbles.Height();
  // Of the 32 x 32 = 1024 pixels, between 103 and 920 must be see-through.
  EXPECT_GT(keyed, area / 10);
  EXPECT_LT(keyed, area * 9 / 10);
  // Each soldier pattern: a figure surrounded by the key (its top corners always clear).
  for (const char* name : {"Archer2", "Grunt2"}) {
    const TPictureCollectionItem& unit = *list.Find(name);
    for (int32_t k = 0; k < unit.PatternCount(); ++k) {
      const std::vector<uint32_t> px = PatternPixels(unit, k);
      const uint32_t key = unit.PatternSurface(k)->ColorKey();
      const int32_t n = KeyPixels(unit, k), w = unit.Width();
      EXPECT_GT(n, static_cast<int32_t>(px.size()) / 2) << name << " " << k;
      // A 40 x 50 pattern has 2000 pixels. With more than 1000 and fewer than 1700 of them on the
      // key, the figure covers 301 to 999, which rules out both an empty cell and a filled one.
      EXPECT_LT(n, static_cast<int32_t>(px.size()) - 300) << name << " " << k;
      EXPECT_EQ(px[0], key) << name << " " << k;
      // The pixels are stored row by row, so index w - 1 is the top right corner.
      EXPECT_EQ(px[static_cast<size_t>(w) - 1], key) << name << " " << k;
    }
  }
}

TEST_F(PackageTest, SoldierPatternsDifferFrameToFrameAndDirectionToDirection) {
  for (const char* name : {"Archer2", "Grunt2"}) {
    const TPictureCollectionItem& unit = *Scene().Find(name);
    ASSERT_EQ(unit.PatternCount(), 40);
    // The set keeps one copy of equal pixel rows, so two patterns that look alike bring its size
    // below 40.
    std::set<std::vector<uint32_t>> distinct;
    for (int32_t k = 0; k < 40; ++k) distinct.insert(PatternPixels(unit, k));
    EXPECT_EQ(distinct.size(), 40u) << name;
  }
  // And the two soldiers are not the same picture.
  EXPECT_NE(PatternPixels(*Scene().Find("Archer2"), 20),
            PatternPixels(*Scene().Find("Grunt2"), 20));
}

TEST_F(PackageTest, VoiceSamplesAreSpokenSixteenBitPcm) {
  TWaveCollection waves(nullptr);
  waves.LoadFromFile(Run(kSoundArchive));
  // The names are in the order the archive stores them, and the loop below checks them by index.
  ASSERT_EQ(waves.Count(), 4);
  const char* names[] = {"Arghh", "My_Lord", "Your_Eminence", "Your_orders"};
  std::map<std::string, double> seconds;
  for (int32_t i = 0; i < 4; ++i) {
    const TWaveCollectionItem& item = *waves.Items(i);
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(item.Name(), names[i]);
    EXPECT_EQ(waves.Find(names[i]), &item);
    EXPECT_FALSE(item.Looped());
    EXPECT_EQ(item.MaxPlayingCount(), 0);
    const TWaveFormat f = item.Wave()->FormatInfo();
    EXPECT_EQ(f.FormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.Channels, 1);
    EXPECT_EQ(f.BitsPerSample, 16);
    ASSERT_GT(f.SamplesPerSec, 0u);
    // One channel of 16-bit samples takes two bytes per sample, so the size halves to the sample
    // count.
    const int32_t count = item.Wave()->Size() / 2;
    seconds[names[i]] = double(count) / f.SamplesPerSec;
    double sum = 0;
    int32_t peak = 0;
    for (int32_t s = 0; s < count; ++s) {
      const uint8_t* p = item.Wave()->Data() + 2 * s;
      // The bytes are stored low byte first, and the cast to int16_t restores the sign: 00 80
      // becomes 0x8000, which is -32768.
      const int32_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
      sum += double(v) * v;
      // The absolute value is taken in 32 bits, where 32768 for the lowest sample still fits.
      peak = std::max(peak, std::abs(v));
    }
    // The root mean square shows that the sample carries sound throughout and not just one loud
    // click. An empty sample is divided by 1 and gives 0, which fails the check.
    EXPECT_GT(std::sqrt(sum / std::max(count, 1)), 1000.0);
    // Headroom: the peak lies between -7 and -6 dBFS, so two voices together do not clip.
    EXPECT_GE(peak, 14604);
    EXPECT_LE(peak, 16423);
    EXPECT_GT(seconds[names[i]], 0.25);
    EXPECT_LT(seconds[names[i]], 2.5);
  }
  // The cry is short, the longest title is not.
  EXPECT_LT(seconds["Arghh"], seconds["Your_Eminence"]);
}

TEST_F(PackageTest, MusicPlaysThroughTheMidiPlayer) {
  // Playing a MIDI file needs a sound font from the system, so the test is skipped where none is
  // installed.
  if (!fs::exists(TMediaPlayer::SoundFontPath))
    GTEST_SKIP() << "no General MIDI sound font at " << TMediaPlayer::SoundFontPath;
  TMediaPlayer player(nullptr);
  // The generator writes this file as SFX/Track3.mid, so opening it works only if the player takes
  // the backslash as a directory separator.
  player.FileName = Run("SFX\\Track3.mid");  // as the game names it
  player.Open();
  // Length() is in milliseconds, so this is the same range of one to three minutes that the MIDI
  // tests apply to the tempo map.
  EXPECT_GE(player.Length(), 60 * 1000);
  EXPECT_LE(player.Length(), 180 * 1000);
  player.Play();
  // Four seconds from the start, rendered offline: music, not silence.
  std::vector<int16_t> out(size_t(TMixer::Rate) * 4 * 2);
  // Render counts stereo frames, each made of two values in `out`, hence half the vector's size.
  // The call pulls the sound directly, so no audio device has to run.
  Mixer().Render(out.data(), static_cast<int32_t>(out.size() / 2));
  double sum = 0;
  for (int16_t s : out) sum += double(s) * s;
  EXPECT_GT(std::sqrt(sum / double(out.size())), 300.0);
  // Four seconds into a piece of at least a minute, the player must not have stopped.
  EXPECT_EQ(player.Mode(), TMPModes::mpPlaying);
  player.Close();
}

TEST_F(PackageTest, SidePanelDataIsAPictureHoldingTheBaselineJpeg) {
  const std::vector<uint8_t> data = ReadBytes(*root_ / "gen" / "SidePanel.picdata");
  const std::vector<uint8_t> jpeg = ReadBytes(Run(kPanelJpeg));
  // Also guards the scan below, whose reads reach nine bytes past the current position.
  ASSERT_GT(jpeg.size(), 1000u);
  // "TJPEGImage" as a short string, the length, then the very bytes of SidePanel.jpg.
  const std::string head = "\x0ATJPEGImage";
  // The header is 15 bytes: a length byte of 10, the ten letters of the class name and a four-byte
  // length. The T ends the hex escape in `head`, as it is not a hex digit.
  ASSERT_EQ(data.size(), head.size() + 4 + jpeg.size());
  EXPECT_EQ(std::string(data.begin(), data.begin() + 11), head);
  // The length is stored low byte first. The top byte is widened to uint32_t before the shift
  // because 24 places could overflow an int.
  const uint32_t len = data[11] | (data[12] << 8) | (data[13] << 16) | (uint32_t(data[14]) << 24);
  EXPECT_EQ(len, jpeg.size());
  EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), data.begin() + 15));
  // A baseline frame (SOF0) of 600 x 200 with three components, and no progressive one.
  bool baseline = false, progressive = false;
  // Starts after the two-byte start-of-image marker. Compressed data cannot imitate a frame
  // marker, because JPEG puts a zero byte after each 0xFF that occurs in it.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) continue;
    if (jpeg[i + 1] == 0xC0) {
      baseline = true;
      // After the FF C0 marker come two bytes of segment length and one of sample precision, so
      // the height is at i + 5, the width at i + 7 and the component count at i + 9, high byte
      // first.
      EXPECT_EQ((jpeg[i + 5] << 8) | jpeg[i + 6], 600);
      EXPECT_EQ((jpeg[i + 7] << 8) | jpeg[i + 8], 200);
      EXPECT_EQ(jpeg[i + 9], 3);
    }
    progressive |= jpeg[i + 1] == 0xC2;
  }
  EXPECT_TRUE(baseline);
  EXPECT_FALSE(progressive);
  // The picture reads back through the picture model as a colour picture of the panel.
  RegisterJpegClasses();
  TPicture picture;
  TMemoryStream stream(data);
  // The data names its graphic class only as text, so the cast below shows that the name led to a
  // TJPEGImage.
  picture.ReadData(stream);
  const auto* image = dynamic_cast<const TJPEGImage*>(picture.Graphic());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 200);
  EXPECT_EQ(image->Height(), 600);
  EXPECT_FALSE(image->Grayscale());
}

TEST_F(PackageTest, GeneratorGivesTheSameBytesEveryRun) {
  // Lies beside "run" and not inside it, so the second set does not appear in the listing of the
  // first.
  const fs::path again = *root_ / "again";
  WriteAssets((again / "run").string(), (again / "gen" / "SidePanel.picdata").string());
  const auto first = Files(*root_ / "run"), second = Files(again / "run");
  std::set<std::string> names;
  for (const auto& [name, bytes] : first) names.insert(name);
  // The set must match exactly: a leftover temporary file in the output directory fails the test
  // just as a missing asset does.
  EXPECT_EQ(names, (std::set<std::string>{"Anim.DXG", "Curseurs.DXG", "SND1.dxw", "SFX/Track3.mid",
                                          "SidePanel.jpg"}));
  // Compares the paths and the full contents, so a time stamp or an unseeded random value in any
  // of these files would show up here.
  EXPECT_TRUE(first == second);
  EXPECT_TRUE(ReadBytes(*root_ / "gen" / "SidePanel.picdata") ==
              ReadBytes(again / "gen" / "SidePanel.picdata"));
  fs::remove_all(again);
}

TEST_F(PackageTest, MissingSpeechSynthesiserFailsBeforeAnythingIsWritten) {
  const fs::path dir = *root_ / "nospeech";
  try {
    // The third argument names the speech program to start. This path does not exist, so the
    // voices cannot be made and WriteAssets has to throw.
    WriteAssets(dir.string(), "", "/nonexistent/espeak-ng");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message has to contain the path that was tried, so that a user can tell which program is
    // missing. An exception of another type is not caught here and fails the test.
    EXPECT_NE(std::string(e.what()).find("cannot start /nonexistent/espeak-ng"), std::string::npos)
        << e.what();
  }
  // The scene pictures do not need speech, yet their archive must be absent too: the failure has
  // to come before the first archive is written, leaving no partial asset set.
  EXPECT_FALSE(fs::exists(dir / kSceneArchive));
  EXPECT_FALSE(fs::exists(dir / kSoundArchive));
}

}  // namespace
}  // namespace vd::assetgen
