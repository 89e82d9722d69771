// The skip of hidden copies: a frame of deep piles of opaque copies drawn from the top
// down gives the pixels and DrawCount of the plain pass (and of the walk) on every number
// of threads, frame after frame; mixtures that must take the plain pass take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "valdrune/graphics/Surface.h"
#include "valdrune/test/ImageWorld.h"

namespace vd {
namespace {

using test::TImageWorld;

constexpr int32_t kW = 97, kH = 61;  // uneven: tiles and bands cut at the edges

// What a scene holds besides its opaque sprites.
enum class TMix { None, Translucent, Additive, AlphaPicture, OwnRender };

class TOwnRender : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  void Render() override { TImageSprite::Render(); }
};

struct TSkipScene {
  TSkipScene(unsigned seed, int32_t count, TMix mix) : world(kW, kH), random(seed) {
    const auto pattern = [](uint32_t salt, int32_t holes) {
      return [salt, holes](int32_t x, int32_t y) {
        const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13) ^ salt;
        return holes && v % holes == 0 ? 0u : 0x102030u * (v % 7 + 1) + salt;
      };
    };
    // Keyed patterns of several sizes, through their opaque rows (16 wide) and streams
    // (64 wide, more than the rows hold); one taller than a band; opaque ones.
    items.push_back(world.MakeItem(64, 16, 16, 16, pattern(1, 5), true));
    items.push_back(world.MakeItem(64, 10, 64, 10, pattern(2, 3)));
    items.push_back(world.MakeItem(24, 40, 24, 40, pattern(3, 4)));
    items.push_back(world.MakeItem(24, 12, 12, 12, pattern(4, 0)));
    items[3]->Transparent = false;
    for (int32_t i = 0; i < count; ++i) Add();
    // The first sprite on the surface, in sight: the one mixed in.
    images.front()->X = 20;
    images.front()->Y = 20;
    images.front()->Visible = true;
    if (mix == TMix::Translucent) images.front()->SetAlpha(128);
    if (mix == TMix::Additive) images.front()->SetBlendMode(TBlendMode::Add);
    if (mix == TMix::AlphaPicture) {
      TPictureCollectionItem* alpha = world.MakeAlphaItem(18, 18, 18, 18, [](int32_t x, int32_t y) {
        return (static_cast<uint32_t>((x * 9 + y * 17) % 256) << 24) | 0x30A050u;
      });
      images.front()->SetImage(alpha);
      images.front()->AnimCount = 1;
      images.front()->AnimPos = 0;
    }
    if (mix == TMix::OwnRender) {
      auto* own = new TOwnRender(&world.engine);
      own->SetImage(items[0]);
      own->X = 10;
      own->Y = 10;
    }
  }

  int32_t Pick(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  }

  void Add() {
    auto* s = new TImageSprite(&world.engine);
    TPictureCollectionItem* item = items[static_cast<size_t>(Pick(0, 3))];
    s->SetImage(item);
    s->AnimCount = item->PatternCount();
    s->AnimLooped = true;
    s->AnimSpeed = Pick(0, 3) * 0.25;
    s->AnimPos = Pick(0, item->PatternCount() - 1);
    s->X = Pick(-30, kW + 5);  // across every edge, and off the surface
    s->Y = Pick(-45, kH + 5);
    s->Visible = Pick(0, 9) != 0;
    s->SetZ(Pick(-2, 3));
    images.push_back(s);
  }

  // What changes between frames: moves, animation, Z, visibility, kills, births.
  void Change() {
    world.engine.Move(1);
    for (int i = 0; i < 40; ++i) {
      TImageSprite* s = images[static_cast<size_t>(Pick(1, static_cast<int32_t>(images.size()) - 1))];
      switch (Pick(0, 4)) {
        case 0:
          s->SetZ(Pick(-2, 3));
          break;
        case 1:
          s->Visible = !s->Visible;
          break;
        case 2:
          s->Dead();
          break;
        default:
          s->X += Pick(-9, 9);
          s->Y += Pick(-9, 9);
      }
    }
    world.engine.RemoveDead();
    std::erase_if(images, [&](TImageSprite* s) {
      for (int32_t i = 0; i < world.engine.Count(); ++i)
        if (world.engine.Items(i) == s) return false;
      return true;
    });
    for (int i = Pick(0, 30); i > 0; --i) Add();
  }

  struct TFrame {
    std::vector<uint32_t> pixels;
    int32_t drawCount = 0;
    bool fromTop = false;
  };
  // `walk`: the tree walk itself (TSprite::Draw on the engine).
  TFrame Draw(int32_t threads, bool skip, bool walk = false) {
    world.engine.SetThreads(threads);
    world.engine.SetHiddenSkip(skip);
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
    f.fromTop = world.engine.DrewFromTop();
    return f;
  }

  TImageWorld world;
  std::mt19937 random;
  std::vector<TPictureCollectionItem*> items;
  std::vector<TImageSprite*> images;  // the first one is the mixed-in or other one
};

void ExpectSamePixels(const TSkipScene::TFrame& want, const TSkipScene::TFrame& got,
                      const std::string& what) {
  EXPECT_EQ(got.drawCount, want.drawCount) << what;
  const auto diff = std::mismatch(want.pixels.begin(), want.pixels.end(), got.pixels.begin());
  if (diff.first != want.pixels.end()) {
    const auto at = diff.first - want.pixels.begin();
    ADD_FAILURE() << what << ": pixel (" << at % kW << ", " << at / kW << ") is " << *diff.second
                  << ", not " << *diff.first;
  }
}

struct TCase {
  const char* name;
  int32_t sprites;
  TMix mix;
  bool fromTop;  // whether the skip takes the frames
};

void PrintTo(const TCase& c, std::ostream* os) {
  *os << c.name;
}

class BandDrawSkipTest : public ::testing::TestWithParam<std::tuple<TCase, unsigned>> {};

TEST_P(BandDrawSkipTest, SkipDrawsTheFrameOfThePlainPassAndOfTheWalk) {
  const TCase& c = std::get<0>(GetParam());
  TSkipScene scene(std::get<1>(GetParam()), c.sprites, c.mix);
  for (int frame = 0; frame < 8; ++frame) {
    const TSkipScene::TFrame walk = scene.Draw(1, false, true);
    ASSERT_GT(walk.drawCount, 0);
    for (int32_t threads : {1, 2, 3, 4, 7}) {
      const std::string what = std::string(c.name) + ", frame " + std::to_string(frame) + ", " +
                               std::to_string(threads) + " threads";
      const TSkipScene::TFrame plain = scene.Draw(threads, false);
      EXPECT_FALSE(plain.fromTop) << what;
      ExpectSamePixels(walk, plain, what + " without the skip");
      const TSkipScene::TFrame skipped = scene.Draw(threads, true);
      EXPECT_EQ(skipped.fromTop, c.fromTop) << what;
      ExpectSamePixels(walk, skipped, what);
    }
    scene.Change();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BandDrawSkipTest,
    ::testing::Combine(::testing::Values(TCase{"deep pile", 900, TMix::None, true},
                                         TCase{"light pile", 40, TMix::None, false},
                                         TCase{"a translucent sprite", 900, TMix::Translucent, false},
                                         TCase{"an additive sprite", 900, TMix::Additive, false},
                                         TCase{"a picture with alpha", 900, TMix::AlphaPicture, false},
                                         TCase{"a class of its own", 900, TMix::OwnRender, false}),
                       ::testing::Values(1u, 2u, 3u)),
    [](const auto& info) {
      std::string name = std::get<0>(info.param).name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name + "_" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace vd
