// The drawing pass on several threads: the same pixels, DrawCount and Render calls as on
// one thread, frame after frame, over random scenes of every sprite class (keyed, opaque,
// translucent, additive and per-pixel alpha copies); and the band clip of the surface copy
// it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "valdrune/graphics/Surface.h"
#include "valdrune/test/ImageWorld.h"

namespace vd {
namespace {

using test::TImageWorld;

constexpr int32_t kW = 203, kH = 151;  // bands of uneven heights

// An image sprite of a class of its own that draws over its pattern with a fill of its
// own: drawn alone, in its place, with what was drawn before it already on the surface.
class TMarkedSprite : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  void Render() override {
    TImageSprite::Render();
    const TRect r = BoundsRect();
    const TRect mark{r.Left + 2, r.Top + 2, r.Left + 6, r.Top + 5};
    Engine()->Surface()->Fill(0x1234, &mark);
    ++renders;
  }
  int renders = 0;
};

struct TScene {
  // `imagesOnly`: the engine's children all image sprites without children (the flat form
  // of the threaded pass), until Change gives one of them a child now and then.
  TScene(unsigned seed, bool imagesOnly) : world(kW, kH), random(seed), imagesOnly(imagesOnly) {
    // Patterns of several sizes on shared and separate surfaces; the tall one is higher
    // than any band. Colour 0 (black) is the key.
    auto pattern = [](uint32_t salt) {
      return [salt](int32_t x, int32_t y) {
        const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13) ^ salt;
        return (v % 5 == 0) ? 0u : 0x102030u * (v % 7 + 1) + salt;
      };
    };
    items.push_back(world.MakeItem(64, 16, 16, 16, pattern(1), true));
    items.push_back(world.MakeItem(24, 96, 24, 96, pattern(2)));  // taller than a band
    items.push_back(world.MakeItem(30, 10, 10, 10, pattern(3)));
    items.push_back(world.MakeItem(40, 40, 20, 20, pattern(4)));
    items[3]->Transparent = false;  // opaque copies too
    // A picture with per-pixel alpha (mixed in even at the sprite's full alpha).
    items.push_back(world.MakeAlphaItem(36, 18, 18, 18, [](int32_t x, int32_t y) {
      return (static_cast<uint32_t>((x * 9 + y * 17) % 256) << 24) | (0x30A050u + x * 0x10203u);
    }));
    // One not initialised: its sprites count and draw nothing.
    items.push_back(world.MakeItem(16, 16, 16, 16, pattern(5)));
    items.back()->Finalize();
    for (int i = 0; i < 60; ++i) Add(&world.engine, 0);
  }

  int32_t Pick(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  }
  int32_t PickItem() { return Pick(0, static_cast<int32_t>(items.size()) - 1); }

  // A random sprite of a random class under `parent`, with children of its own now and
  // then.
  void Add(TSprite* parent, int depth) {
    TSprite* s = nullptr;
    switch (imagesOnly ? 9 : Pick(0, 9)) {
      case 0: {
        auto* map = new TBackgroundSprite(parent);
        map->SetMapSize(Pick(1, 6), Pick(1, 6));
        map->SetImage(items[static_cast<size_t>(Pick(0, 4))]);
        map->Tile = Pick(0, 2) == 0;
        for (int32_t y = 0; y < map->MapHeight(); ++y)
          for (int32_t x = 0; x < map->MapWidth(); ++x) map->SetChip(x, y, Pick(-1, 4));
        s = map;
        break;
      }
      case 1:
        s = new TSprite(parent);
        break;
      case 2:
        s = new TMarkedSprite(parent);
        break;
      default:
        s = new TImageSprite(parent);
    }
    if (auto* image = dynamic_cast<TImageSprite*>(s)) {
      TPictureCollectionItem* item = items[static_cast<size_t>(PickItem())];
      image->SetImage(item);
      // Translucent and additive sprites beside the keyed copies.
      if (Pick(0, 2) == 0) image->SetAlpha(static_cast<uint8_t>(Pick(0, 255)));
      if (Pick(0, 3) == 0) image->SetBlendMode(TBlendMode::Add);
      image->AnimCount = item->PatternCount();
      image->AnimLooped = true;
      image->AnimSpeed = Pick(0, 3) * 0.25;
      image->AnimPos = Pick(0, item->PatternCount());  // one past the end draws nothing
      image->Tile = Pick(0, 5) == 0;
      if (Pick(0, 4) == 0) image->Width += Pick(-3, 5);  // the image centred in its box
    }
    s->X = Pick(-40, kW + 10);
    s->Y = Pick(-100, kH + 10);
    s->Visible = Pick(0, 9) != 0;
    s->SetZ(Pick(-2, 3));
    all.push_back(s);
    if (!imagesOnly && depth < 2 && Pick(0, 6) == 0)
      for (int i = Pick(1, 5); i > 0; --i) Add(s, depth + 1);
  }

  // What changes between frames: moves, animation, Z, visibility, kills, births.
  void Change() {
    world.engine.Move(1);
    // The children given below go again now and then: the flat form comes back.
    if (imagesOnly && Pick(0, 1) == 0)
      for (TSprite* s : all)
        if (s->Parent() != &world.engine) s->Dead();
    for (int i = 0; i < 20 && !all.empty(); ++i) {
      TSprite* s = all[static_cast<size_t>(Pick(0, static_cast<int32_t>(all.size()) - 1))];
      switch (Pick(0, 6)) {
        case 0:
          s->SetZ(Pick(-2, 3));
          break;
        case 5:
          if (auto* image = dynamic_cast<TImageSprite*>(s))
            image->SetImage(items[static_cast<size_t>(PickItem())]);
          break;
        case 6:  // a child for a while (of a child of the engine: the tree changes shape)
          if (s->Parent() == &world.engine && Pick(0, 3) == 0) Add(s, 2);
          break;
        case 1:
          s->Visible = !s->Visible;
          break;
        case 2:
          s->Dead();
          break;
        default:
          s->X += Pick(-30, 30);
          s->Y += Pick(-30, 30);
      }
    }
    world.engine.RemoveDead();
    // The list holds only the live ones: walk the tree again.
    all.clear();
    std::vector<TSprite*> stack{&world.engine};
    while (!stack.empty()) {
      TSprite* s = stack.back();
      stack.pop_back();
      if (s != &world.engine) all.push_back(s);
      for (int32_t i = 0; i < s->Count(); ++i) stack.push_back(s->Items(i));
    }
    for (int i = Pick(0, 6); i > 0; --i) Add(&world.engine, 0);
  }

  struct TFrame {
    std::vector<uint32_t> pixels;
    int32_t drawCount = 0;
    int renders = 0;
  };
  // `walk`: the tree walk itself (the sprite's pass on the engine, which counts on from
  // where DrawCount stood).
  TFrame Draw(int32_t threads, bool walk = false) {
    world.engine.SetThreads(threads);
    for (TSprite* s : all)
      if (auto* m = dynamic_cast<TMarkedSprite*>(s)) m->renders = 0;
    world.display.Surface()->Fill(0x0841);
    const int32_t before = world.engine.DrawCount();
    if (walk)
      world.engine.TSprite::Draw();
    else
      world.engine.Draw();
    TFrame f;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) f.pixels.push_back(world.At(x, y));
    f.drawCount = world.engine.DrawCount() - (walk ? before : 0);
    for (TSprite* s : all)
      if (auto* m = dynamic_cast<TMarkedSprite*>(s)) f.renders += m->renders;
    return f;
  }

  TImageWorld world;
  std::mt19937 random;
  bool imagesOnly;
  std::vector<TPictureCollectionItem*> items;
  std::vector<TSprite*> all;
};

class BandDrawTest : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(BandDrawTest, EveryThreadCountDrawsTheFrameOfOneThread) {
  TScene scene(std::get<0>(GetParam()), std::get<1>(GetParam()));
  for (int frame = 0; frame < 12; ++frame) {
    const TScene::TFrame one = scene.Draw(1);
    ASSERT_GT(one.drawCount, 0);
    for (int32_t threads : {2, 3, 4, 7}) {
      const TScene::TFrame many = scene.Draw(threads);
      EXPECT_EQ(many.drawCount, one.drawCount) << "frame " << frame << ", " << threads;
      EXPECT_EQ(many.renders, one.renders) << "frame " << frame << ", " << threads;
      const auto diff = std::mismatch(one.pixels.begin(), one.pixels.end(), many.pixels.begin());
      if (diff.first != one.pixels.end()) {
        const auto at = diff.first - one.pixels.begin();
        ADD_FAILURE() << "frame " << frame << ", " << threads << " threads: pixel (" << at % kW
                      << ", " << at / kW << ") is " << *diff.second << ", not " << *diff.first;
      }
    }
    scene.Change();
  }
}

// The one-thread pass runs down the flat form of the engine's children; the walk of the
// tree (TSprite::Draw on the engine) is the reference: the same pixels, count and calls.
TEST_P(BandDrawTest, OneThreadDrawsTheFrameOfTheWalk) {
  TScene scene(std::get<0>(GetParam()), std::get<1>(GetParam()));
  for (int frame = 0; frame < 12; ++frame) {
    const TScene::TFrame one = scene.Draw(1);
    const TScene::TFrame walk = scene.Draw(1, true);
    ASSERT_GT(walk.drawCount, 0);
    EXPECT_EQ(one.drawCount, walk.drawCount) << "frame " << frame;
    EXPECT_EQ(one.renders, walk.renders) << "frame " << frame;
    const auto diff = std::mismatch(walk.pixels.begin(), walk.pixels.end(), one.pixels.begin());
    if (diff.first != walk.pixels.end()) {
      const auto at = diff.first - walk.pixels.begin();
      ADD_FAILURE() << "frame " << frame << ": pixel (" << at % kW << ", " << at / kW << ") is "
                    << *diff.second << ", not " << *diff.first;
    }
    scene.Change();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BandDrawTest,
                         ::testing::Combine(::testing::Range(1u, 9u), ::testing::Bool()));

// A position that does not fit 64 bits raises the range error on any number of threads,
// after the same sprites before it in drawing order have been drawn as the walk draws them.
TEST(BandDrawThreads, OutOfRangePositionRaisesAsOnOneThread) {
  TScene scene(5, true);
  auto* far = dynamic_cast<TImageSprite*>(scene.all.at(30));
  ASSERT_NE(far, nullptr);
  far->Visible = true;
  far->X = 1e300;
  std::vector<uint32_t> walk;
  for (int32_t threads : {0, 1, 4}) {  // 0: the walk
    scene.world.engine.SetThreads(std::max(threads, 1));
    scene.world.display.Surface()->Fill(0);
    if (threads == 0)
      EXPECT_THROW(scene.world.engine.TSprite::Draw(), ERangeError);
    else
      EXPECT_THROW(scene.world.engine.Draw(), ERangeError) << threads;
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) pixels.push_back(scene.world.At(x, y));
    if (threads == 0)
      walk = pixels;
    else
      EXPECT_EQ(pixels, walk) << threads;
  }
}

TEST(BandDrawThreads, SettingAndDefault) {
  TSpriteEngine engine(nullptr);
  const int32_t byDefault = engine.Threads();
  EXPECT_GE(byDefault, 1);
  EXPECT_LE(byDefault, 64);
  engine.SetThreads(3);
  EXPECT_EQ(engine.Threads(), 3);
  engine.SetThreads(1000);
  EXPECT_EQ(engine.Threads(), 64);
  engine.SetThreads(-2);
  EXPECT_EQ(engine.Threads(), byDefault);
}

// A copy clipped to a band writes inside the band exactly what the unclipped copy writes
// there, and nothing outside it: keyed (through the run streams, whole and entered part
// way) and opaque, for places across and past every edge.
TEST(BandClip, ClippedCopyIsTheUnclippedOneCutToTheBand) {
  TDirectDrawSurface source, plain, clipped;
  source.SetSize(40, 30, TSurfacePixelFormat::RGB565, true);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) source.SetPixel(x, y, (x * 3 + y * 5) % 4 ? 0x100 + x * y : 0);
  source.SetColorKey(0);
  std::mt19937 random(7);
  auto pick = [&random](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  for (int round = 0; round < 400; ++round) {
    plain.SetSize(50, 40, TSurfacePixelFormat::RGB565, true);
    clipped.SetSize(50, 40, TSurfacePixelFormat::RGB565, true);
    plain.Fill(0x7777);
    clipped.Fill(0x7777);
    const TRect src{pick(-5, 20), pick(-5, 15), pick(10, 45), pick(10, 35)};
    const int32_t x = pick(-45, 55), y = pick(-35, 45);
    const TRect band{pick(-5, 30), pick(-5, 30), pick(10, 55), pick(0, 45)};
    const bool keyed = pick(0, 3) != 0;
    plain.Draw(x, y, src, source, keyed);
    clipped.Draw(x, y, src, source, keyed, &band);
    for (int32_t py = 0; py < 40; ++py)
      for (int32_t px = 0; px < 50; ++px) {
        const bool inside =
            px >= band.Left && px < band.Right && py >= band.Top && py < band.Bottom;
        const uint32_t want = inside ? plain.Pixel(px, py) : 0x7777;
        ASSERT_EQ(clipped.Pixel(px, py), want)
            << "round " << round << " at (" << px << ", " << py << ")";
      }
  }
}

}  // namespace
}  // namespace vd
