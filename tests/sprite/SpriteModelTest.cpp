// The sprite tree against a plain model of its rules: seeded scripts build a nested world
// (creation, Z changes, dead sprites, moves, collisions, removals, sprites that create or
// re-sort sprites in the middle of a pass) and run it through the engine and through the
// model, written here with plain vectors and linear searches. After every step every
// observable must agree: children and draw order, counts, the dead list, animation state,
// the calls the passes make and their order, destruction order, drawn pixels, query results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "valdrune/test/ImageWorld.h"

namespace vd {
namespace {

using test::TImageWorld;

// Random positions run from -20 to 70 across and -20 to 55 down, so on a surface this small
// sprites land inside it, across its edges and wholly outside.
constexpr int32_t kSurfaceW = 64, kSurfaceH = 48, kPattern = 8, kPatterns = 4;
const uint32_t kColor[kPatterns] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// The kinds of sprite in the world. The first three are the engine's own classes, which the
// passes handle without virtual calls; the last two go through the virtual operations.
enum Kind { kPlain, kImage, kMap, kLogged, kLoggedImage, kKinds };

// Everything a sprite is created with, so that both sides build the same one.
struct TSpriteRecipe {
  int kind = kPlain;
  double x = 0, y = 0;
  int32_t w = 0, h = 0, z = 0;
  bool visible = true, movable = true, collidable = true;
  // Image sprites.
  bool hasImage = true, looped = true, tile = false;
  int32_t animCount = 0, animStart = 0;
  double animPos = 0, animSpeed = 0;
  // Logged sprites: the answer to per-pair questions, what Collided does (0 nothing,
  // 1 sets Done, 2 marks itself dead, 3 turns non-collidable, 4 moves its parent), how
  // many times Advance creates a sprite, and how many times Render re-sorts itself,
  // creates a sibling or moves its parent.
  bool accepts = true;
  int collidedMode = 0, advanceSpawns = 0, renderResorts = 0, renderSpawns = 0, renderNudges = 0;
};

// Quarter pixels: sums stay exact, truncation and rounding see real fractions.
double Quarter(std::mt19937& r, int lo, int hi) {
  // Both ends can come up: Quarter(r, -20, 70) draws an integer from -80 to 280 and divides by 4,
  // giving -20.0 to 70.0 in steps of 0.25.
  return std::uniform_int_distribution<int>(lo * 4, hi * 4)(r) / 4.0;
}
int Pick(std::mt19937& r, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(r);
}
bool Chance(std::mt19937& r, int percent) {
  return Pick(r, 0, 99) < percent;
}

// The fields draw from r in a fixed order, and some draw a second number only when their chance
// comes up. Adding, removing or reordering a draw changes the whole script that each seed stands
// for.
TSpriteRecipe RandomRecipe(std::mt19937& r) {
  TSpriteRecipe s;
  s.kind = Pick(r, 0, kKinds - 1);
  s.x = Quarter(r, -20, 70);
  s.y = Quarter(r, -20, 55);
  // Zero is allowed, so boxes with no width or height take part in drawing, collisions and hit
  // tests too.
  s.w = Pick(r, 0, 14);
  s.h = Pick(r, 0, 14);
  s.z = Pick(r, -2, 2);
  s.visible = Chance(r, 85);
  s.movable = Chance(r, 85);
  s.collidable = Chance(r, 80);
  s.hasImage = Chance(r, 85);
  s.looped = Chance(r, 70);
  s.tile = Chance(r, 20);
  s.animCount = Pick(r, 0, 5);
  s.animStart = Pick(r, 0, 2);
  s.animPos = Quarter(r, 0, 4);
  s.animSpeed = Pick(r, -6, 6) / 10.0;
  s.accepts = Chance(r, 80);
  s.collidedMode = Chance(r, 70) ? 0 : Pick(r, 1, 4);
  s.advanceSpawns = Chance(r, 10) ? Pick(r, 1, 2) : 0;
  s.renderResorts = Chance(r, 10) ? Pick(r, 1, 3) : 0;
  s.renderSpawns = Chance(r, 5) ? 1 : 0;
  s.renderNudges = Chance(r, 5) ? 2 : 0;
  return s;
}

// What a sprite made inside a pass is: a function of its maker and how many it made
// before, and never a maker itself, so that both sides make the same ones.
TSpriteRecipe SpawnRecipe(int makerId, int serial) {
  // A generator of its own keeps the passes from drawing on the script's r. Advance uses serials 0
  // and 1 and Render uses 100, all below 131, so the seeds of different makers never meet: maker 3
  // uses 393, 394 and 493, and maker 4 starts at 524.
  std::mt19937 r(static_cast<unsigned>(makerId * 131 + serial));
  TSpriteRecipe s = RandomRecipe(r);
  s.advanceSpawns = s.renderResorts = s.renderSpawns = s.renderNudges = 0;
  return s;
}

int32_t ModIntModel(int32_t a, int32_t b) {
  // The remainder takes the sign of a, so a negative one is lifted by b into 0..b-1: for a = -3
  // and b = 72 it is -3, then 69. b must be positive.
  const int32_t r = a % b;
  return r < 0 ? r + b : r;
}

std::string Join(const std::vector<int>& ids) {
  std::ostringstream out;
  for (int id : ids) out << id << ' ';
  return out.str();
}

// ---------------------------------------------------------------------------------------
// The model

struct TModel {
  // spec keeps what the sprite was created with, while the fields below it hold the current state.
  // children is in creation order and draw is sorted by z. x and y are relative to the parent.
  // spawned counts up to its limit; resorts, renderSpawns and nudges count down to zero.
  struct M {
    int id = 0;
    TSpriteRecipe spec;
    M* parent = nullptr;
    std::vector<M*> children, draw;
    bool dead = false, visible = true, movable = true, collidable = true;
    double x = 0, y = 0;
    int32_t z = 0, w = 0, h = 0;
    double animPos = 0, animSpeed = 0;
    int spawned = 0, resorts = 0, renderSpawns = 0, nudges = 0;
  };

  TModel() : pixels(static_cast<size_t>(kSurfaceW * kSurfaceH), 0) {
    // The root stands for the engine itself: id 0, no parent, and not included in allCount. Its
    // recipe is the default plain one, so passes that reach it log nothing.
    root.id = 0;
    root.w = kSurfaceW;
    root.h = kSurfaceH;
  }
  ~TModel() {
    // Silences the notes that Destroy would otherwise write while the tree is taken down.
    log = nullptr;
    while (!root.children.empty()) Destroy(root.children.back());
  }

  M* Create(M* parent, const TSpriteRecipe& s) {
    auto* m = new M;
    m->id = nextId++;
    m->spec = s;
    m->parent = parent;
    m->visible = s.visible;
    m->movable = s.movable;
    // A map sprite starts out not collidable whatever its recipe says. TEngineSide::Create leaves
    // the flag untouched for this kind, so the class's own default is what gets compared. A later
    // flag step can still turn it on.
    m->collidable = s.kind == kMap ? false : s.collidable;
    m->x = s.x;
    m->y = s.y;
    m->w = s.w;
    m->h = s.h;
    // The width also decides whether the image sets the box: w = 6 gives 8 x 8, while w = 7 keeps
    // 7 and the recipe's height. TEngineSide::Create makes the same choice with the same test.
    if ((s.kind == kImage || s.kind == kLoggedImage) && s.hasImage && s.w % 3 == 0)
      m->w = m->h = kPattern;  // the size the image gives
    m->animPos = s.animPos;
    m->animSpeed = s.animSpeed;
    m->resorts = s.renderResorts;
    m->renderSpawns = s.renderSpawns;
    m->nudges = s.renderNudges;
    parent->children.push_back(m);
    InsertByZ(*parent, m);
    ++allCount;
    SetZ(m, s.z);
    return m;
  }

  void InsertByZ(M& parent, M* m) {
    // Finds the first place whose z is not below m's, so a newcomer goes before its equals and is
    // drawn beneath them. With z values -1, 0, 0, 2 and a new 0, mid is 1, then 0, and the search
    // ends with lo = 1. The list must already be sorted.
    int lo = 0, hi = static_cast<int>(parent.draw.size()) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (parent.draw[static_cast<size_t>(mid)]->z < m->z)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    parent.draw.insert(parent.draw.begin() + lo, m);
  }
  static void Erase(std::vector<M*>& v, M* m) { v.erase(std::find(v.begin(), v.end(), m)); }

  void SetZ(M* m, int32_t z) {
    // Without this return, setting the same z again would move the sprite in front of its equals.
    // Below, m leaves the list before z changes, because the search in InsertByZ needs the
    // remaining list in order. The root has no parent and must not come here.
    if (z == m->z) return;
    Erase(m->parent->draw, m);
    m->z = z;
    InsertByZ(*m->parent, m);
  }

  void Dead(M* m) {
    // A sprite enters the dead list once at most; Destroy takes out a single entry.
    if (m->dead) return;
    m->dead = true;
    deadList.push_back(m);
  }

  void Destroy(M* m) {
    // The note is written before anything is unlinked, so its three counts (the parent's children,
    // all sprites, the dead list) still include m. Children then go from last to first, each
    // removing itself from the list, which is what ends the loop. m itself is unlinked last.
    const bool logged = m->spec.kind == kLogged || m->spec.kind == kLoggedImage;
    if (logged && log)
      Note("f" + std::to_string(m->id) + ":" + std::to_string(m->parent->children.size()) + ":" +
           std::to_string(allCount) + ":" + std::to_string(deadList.size()));
    while (!m->children.empty()) Destroy(m->children.back());
    --allCount;
    Erase(m->parent->children, m);
    Erase(m->parent->draw, m);
    if (m->dead) Erase(deadList, m);
    delete m;
  }

  // The end of the list is read afresh each time because destroying one dead sprite also destroys
  // its descendants, and those that are dead leave the list as well. Walking a copy would reach
  // freed sprites.
  void RemoveDead() {
    while (!deadList.empty()) Destroy(deadList.back());
  }

  double WorldX(const M& m) const { return m.parent ? WorldX(*m.parent) + m.x : m.x; }
  double WorldY(const M& m) const { return m.parent ? WorldY(*m.parent) + m.y : m.y; }
  static bool IsImage(const M& m) { return m.spec.kind == kImage || m.spec.kind == kLoggedImage; }

  TRect Bounds(const M& m) const {
    // For a map, position and size play no part: it covers the surface when tiled and is otherwise
    // an empty rectangle at the origin, which overlaps nothing on the surface.
    if (m.spec.kind == kMap) return m.spec.tile ? TRect{0, 0, kSurfaceW, kSurfaceH} : TRect{};
    int32_t l = static_cast<int32_t>(std::trunc(WorldX(m)));
    int32_t t = static_cast<int32_t>(std::trunc(WorldY(m)));
    if (IsImage(m) && m.spec.tile) {
      // Wraps the corner so that a sprite leaving on one side comes back on the other. With w = 8
      // the period is 72: l = 70 is beyond 64 and becomes -2, l = 75 becomes 3, and l = -3 becomes
      // 69 and then -3 again. l = 64 stays, just off the surface.
      l = ModIntModel(l, kSurfaceW + m.w);
      t = ModIntModel(t, kSurfaceH + m.h);
      if (l > kSurfaceW) l -= kSurfaceW + m.w;
      if (t > kSurfaceH) t -= kSurfaceH + m.h;
    }
    // Logged sprites widen the default rectangle by one pixel, so that using it shows.
    const int32_t grow = m.spec.kind == kLogged ? 1 : 0;
    return {l, t, l + m.w + grow, t + m.h};
  }
  static bool Overlap(const TRect& a, const TRect& b) {
    // Rectangles that only touch do not overlap, since right and bottom are exclusive. A rectangle
    // of zero width strictly inside the other does: 5..5 against 0..64 passes both tests, so such
    // a sprite still counts as drawn.
    return a.Left < b.Right && a.Right > b.Left && a.Top < b.Bottom && a.Bottom > b.Top;
  }

  // Movement pass.
  void Move(M& m, int32_t moveCount) {
    // A sprite that is not movable holds back its whole subtree.
    if (!m.movable) return;
    Advance(m, moveCount);
    // The count is read after Advance, so a child that m has just made under itself moves in this
    // same pass. Siblings made during the loop are appended beyond n and wait for the next pass.
    const size_t n = m.children.size();
    for (size_t i = 0; i < n && i < m.children.size(); ++i) Move(*m.children[i], moveCount);
  }
  void Advance(M& m, int32_t moveCount) {
    if (m.spec.kind == kLogged) {
      Note("a" + std::to_string(m.id) + ":" + std::to_string(moveCount));
      if (m.spawned < m.spec.advanceSpawns) {
        const TSpriteRecipe s = SpawnRecipe(m.id, m.spawned++);
        // An odd z, -1 or 1, puts the new sprite under its maker, and an even one beside it. C++
        // gives -1 % 2 as -1, which still counts as true.
        Create(s.z % 2 ? &m : m.parent, s);
      }
    }
    if (!IsImage(m)) return;
    m.animPos = m.animPos + moveCount * m.animSpeed;
    const int32_t count = m.spec.animCount;
    if (m.spec.looped) {
      if (count > 0) {
        // The quotient is cut toward zero, so a negative position leaves a negative rest. With a
        // count of 4, 4.5 gives q = 1 and 0.5, while -0.5 gives q = 0 and is raised to 3.5.
        const auto q = static_cast<int64_t>(m.animPos / count);
        double r = m.animPos - static_cast<double>(int64_t{count} * q);
        if (r < 0) r += count;
        m.animPos = r >= count ? 0 : r;  // a wrap that rounds up to the count is the start
      } else {
        m.animPos = 0;
      }
    } else {
      // This test has to come before the one for negative positions. With a count of 0, a position
      // of 0 becomes -1 here and the next test brings it back to 0. With a count of 4, 4.25 stops
      // at 3.
      if (m.animPos >= count) {
        m.animPos = count - 1;
        m.animSpeed = 0;
      }
      if (m.animPos < 0) {
        m.animPos = 0;
        m.animSpeed = 0;
      }
    }
  }

  // Drawing pass.
  void Draw() {
    drawCount = 0;
    std::fill(pixels.begin(), pixels.end(), 0);
    DrawLevel(root);
  }
  void DrawLevel(M& m) {
    // The walk goes by index over the live list, which Render may reorder. If A, B and C have z 0,
    // 0 and 1 and A raises itself to 1, the list becomes B, A, C: index 1 is A again and B is
    // skipped. The engine has to show the same effect.
    const size_t n = m.draw.size();
    for (size_t i = 0; i < n && i < m.draw.size(); ++i) DrawTree(*m.draw[i]);
  }
  void DrawTree(M& m) {
    // Invisible hides the subtree as well. Being off the surface does not: such a sprite is
    // neither rendered nor counted, but its children are still tried.
    if (!m.visible) return;
    // Taken before Render, so a sprite that moves its parent while rendering shifts its own
    // children and later sprites, not itself.
    const TRect b = Bounds(m);
    if (Overlap(b, {0, 0, kSurfaceW, kSurfaceH})) {
      Render(m, b);
      ++drawCount;
    }
    DrawLevel(m);
  }
  void Render(M& m, const TRect& b) {
    if (m.spec.kind == kLogged) {
      Note("r" + std::to_string(m.id));
      if (m.resorts > 0) {
        --m.resorts;
        SetZ(&m, m.z + 1);
      }
      if (m.renderSpawns > 0) {
        --m.renderSpawns;
        Create(m.parent, SpawnRecipe(m.id, 100));
      }
      if (m.nudges > 0) {
        --m.nudges;
        m.parent->x += 3.25;
      }
    }
    if (!IsImage(m) || !m.spec.hasImage) return;
    // Position and start can add up beyond the sheet: 3.5 with a start of 2 gives pattern 5.
    // Nothing is painted then, though DrawTree still counts the sprite.
    const int32_t pattern = static_cast<int32_t>(std::trunc(m.animPos)) + m.spec.animStart;
    if (pattern < 0 || pattern >= kPatterns) return;
    // Centres the pattern in the box. The half is cut toward zero: w = 13 shifts it right by 2, w
    // = 5 shifts it left by 1.
    const int32_t l = b.Left + (m.w - kPattern) / 2, t = b.Top + (m.h - kPattern) / 2;
    for (int32_t y = std::max(t, 0); y < std::min(t + kPattern, kSurfaceH); ++y)
      for (int32_t x = std::max(l, 0); x < std::min(l + kPattern, kSurfaceW); ++x)
        pixels[static_cast<size_t>(y * kSurfaceW + x)] = patternValue[pattern];
  }

  // Collision query.
  int32_t Collide(M* origin) {
    if (origin->dead || !origin->collidable) return 0;
    collisionCount = 0;
    done = false;
    // The origin's rectangle is fixed here for the whole query. When Collided moves a parent, the
    // other sprites are measured at their new places, but the origin is not measured again.
    collisionRect = Bounds(*origin);
    const size_t n = root.children.size();
    for (size_t i = 0; i < n; ++i) CollisionStep(*root.children[i], origin);
    return collisionCount;
  }
  void CollisionStep(M& s, M* origin) {
    // A sprite that is not collidable also shields its children from the query.
    if (!s.collidable) return;
    // The order of these tests shows in the log: nobody is asked unless the rectangles overlap,
    // the origin is asked first, and the other sprite is asked only if the origin accepts.
    if (&s != origin && Overlap(Bounds(s), collisionRect) && Accepts(*origin, s) &&
        Accepts(s, *origin)) {
      ++collisionCount;
      Collided(*origin, s);
      if (!origin->collidable || origin->dead) done = true;
    }
    // done stops the descent into children. The loops already running over siblings go on, so
    // those are still tested and may still count.
    if (done) return;
    const size_t n = s.children.size();
    for (size_t i = 0; i < n; ++i) CollisionStep(*s.children[i], origin);
  }
  bool Accepts(M& self, M& other) {
    // Image sprites of the logged kind do not override the question, so they accept without a
    // note.
    if (self.spec.kind != kLogged) return true;
    Note("q" + std::to_string(self.id) + ">" + std::to_string(other.id));
    return self.spec.accepts;
  }
  void Collided(M& self, M& other) {
    if (self.spec.kind != kLogged) return;
    Note("h" + std::to_string(self.id) + ">" + std::to_string(other.id));
    if (self.spec.collidedMode == 1) done = true;
    if (self.spec.collidedMode == 2) Dead(&self);
    if (self.spec.collidedMode == 3) self.collidable = false;
    if (self.spec.collidedMode == 4) self.parent->x -= 6.5;
  }

  // Hit test.
  M* SpriteAt(int32_t x, int32_t y) {
    M* result = nullptr;
    for (M* c : root.children) Probe(*c, x - root.x, y - root.y, result);
    return result;
  }
  static void Probe(M& s, double px, double py, M*& result) {
    // Unlike drawing, an invisible sprite is only passed over itself; its children are still
    // probed.
    if (s.visible) {
      // Point and corner are rounded separately, halves going to the even number in the default
      // mode: 2.5 becomes 2 and 3.5 becomes 4.
      const auto l = static_cast<int32_t>(std::nearbyint(s.x));
      const auto t = static_cast<int32_t>(std::nearbyint(s.y));
      const auto x = static_cast<int32_t>(std::nearbyint(px));
      const auto y = static_cast<int32_t>(std::nearbyint(py));
      // Right and bottom edges count as hits here, so a sprite at 0 with width 10 is hit at x =
      // 10. On equal z the sprite found first stays: a parent before its children, an older
      // sibling before a younger one.
      if (l <= x && x <= l + s.w && t <= y && y <= t + s.h && (!result || result->z < s.z))
        result = &s;
    }
    for (M* c : s.children) Probe(*c, px - s.x, py - s.y, result);
  }

  void Note(const std::string& s) {
    if (log) log->push_back(s);
  }

  M root;
  int nextId = 1;
  int32_t allCount = 0, drawCount = 0, collisionCount = 0;
  bool done = false;
  TRect collisionRect;
  std::vector<M*> deadList;
  std::vector<uint32_t> pixels;
  uint32_t patternValue[kPatterns] = {};
  std::vector<std::string>* log = nullptr;
};

// ---------------------------------------------------------------------------------------
// The engine's side

struct TEngineSide;

// The engine's counterpart of the kLogged branches in TModel. Each override must write the same
// note and act in the same order as its branch there, or the logs part at the first such call.
class TLoggedSprite : public TSprite {
 public:
  TLoggedSprite(TSprite* parent, TEngineSide& side, int id, const TSpriteRecipe& spec)
      : TSprite(parent),
        side_(side),
        id_(id),
        spec_(spec),
        resorts_(spec.renderResorts),
        renderSpawns_(spec.renderSpawns),
        nudges_(spec.renderNudges) {}
  ~TLoggedSprite() override;
  void Render() override;
  void Advance(int32_t moveCount) override;
  void Collided(TSprite* other, bool& done) override;
  bool CanCollideWith(TSprite* other) override;
  // The extra pixel matches grow in TModel::Bounds, so the two have to change together.
  TRect BoundsRect() const override {
    TRect r = TSprite::BoundsRect();
    ++r.Right;
    return r;
  }

 private:
  TEngineSide& side_;
  int id_;
  TSpriteRecipe spec_;
  int spawned_ = 0, resorts_, renderSpawns_, nudges_;
};

// An image sprite of a class of its own: the passes must take the virtual road for it.
class TLoggedImage : public TImageSprite {
 public:
  TLoggedImage(TSprite* parent, TEngineSide& side, int id)
      : TImageSprite(parent), side_(side), id_(id) {}
  ~TLoggedImage() override;

 private:
  TEngineSide& side_;
  int id_;
};

struct TEngineSide {
  explicit TEngineSide(TImageWorld& w) : world(w), engine(w.engine) {
    // One row of four 8 x 8 patterns, each in a single colour: x = 17 lies in pattern 2, so a
    // pixel's colour tells which pattern was drawn.
    item = world.MakeItem(kPattern * kPatterns, kPattern, kPattern, kPattern,
                          [](int32_t x, int32_t) { return kColor[x / kPattern]; });
  }

  TSprite* Create(TSprite* parent, const TSpriteRecipe& s) {
    // Ids are handed out by counting, as in TModel::Create. Both sides must therefore create in
    // the same order, inside passes as well, for an id to mean the same sprite.
    const int id = nextId++;
    TSprite* made = nullptr;
    switch (s.kind) {
      case kPlain:
        made = new TSprite(parent);
        break;
      case kImage:
        made = new TImageSprite(parent);
        break;
      case kMap: {
        auto* map = new TBackgroundSprite(parent);
        map->Tile = s.tile;
        made = map;
        break;
      }
      case kLogged:
        made = new TLoggedSprite(parent, *this, id, s);
        break;
      default:
        made = new TLoggedImage(parent, *this, id);
    }
    made->X = s.x;
    made->Y = s.y;
    made->Width = s.w;
    made->Height = s.h;
    made->Visible = s.visible;
    made->Movable = s.movable;
    if (s.kind != kMap) made->Collidable = s.collidable;
    if (auto* image = dynamic_cast<TImageSprite*>(made)) {
      if (s.hasImage) {
        // The image comes after the plain width and height because setting it gives the sprite the
        // image's size. The recipe's box is then put back when the width is not a multiple of 3.
        image->SetImage(item);
        if (s.w % 3 != 0) {  // a box of its own size around the image
          image->Width = s.w;
          image->Height = s.h;
        }
      }
      image->AnimLooped = s.looped;
      image->Tile = s.tile;
      image->AnimCount = s.animCount;
      image->AnimStart = s.animStart;
      image->AnimPos = s.animPos;
      image->AnimSpeed = s.animSpeed;
    }
    byId[id] = made;
    idOf[made] = id;
    made->SetZ(s.z);
    return made;
  }

  // Forgets the sprites that are gone, after a step that may have destroyed some.
  void Prune() {
    // Rebuilt from the tree rather than by checking stored pointers, which may already be freed.
    // at() throws if a sprite in the tree was never registered by Create.
    std::map<const TSprite*, int> live;
    std::vector<const TSprite*> stack{&engine};
    while (!stack.empty()) {
      const TSprite* s = stack.back();
      stack.pop_back();
      if (s != &engine) live[s] = idOf.at(s);
      if (const TList<TSprite*>* children = s->Children())
        for (TSprite* c : *children) stack.push_back(c);
    }
    idOf = live;
    byId.clear();
    for (auto& [s, id] : idOf) byId[id] = const_cast<TSprite*>(s);
  }

  // Null gives -1, which the hit test compares with the model's "nothing found". The engine itself
  // is not in the map, so asking for its id throws.
  int IdOf(const TSprite* s) const { return s ? idOf.at(s) : -1; }

  void Note(const std::string& s) {
    if (log) log->push_back(s);
  }

  TImageWorld& world;
  TSpriteEngine& engine;
  TPictureCollectionItem* item;
  int nextId = 1;
  std::map<int, TSprite*> byId;
  std::map<const TSprite*, int> idOf;
  std::vector<std::string>* log = nullptr;
};

// Called from the derived destructors, which run before TSprite's own. The sprite is still linked
// at that point, so the counts include it, as in TModel::Destroy.
void NoteFree(TEngineSide& side, TSprite& self, int id) {
  side.Note("f" + std::to_string(id) + ":" + std::to_string(self.Parent()->Count()) + ":" +
            std::to_string(side.engine.AllCount()) + ":" +
            std::to_string(side.engine.DeadList().Count()));
}

TLoggedSprite::~TLoggedSprite() {
  NoteFree(side_, *this, id_);
}
TLoggedImage::~TLoggedImage() {
  NoteFree(side_, *this, id_);
}

void TLoggedSprite::Render() {
  side_.Note("r" + std::to_string(id_));
  if (resorts_ > 0) {
    --resorts_;
    SetZ(Z() + 1);
  }
  if (renderSpawns_ > 0) {
    --renderSpawns_;
    side_.Create(Parent(), SpawnRecipe(id_, 100));
  }
  if (nudges_ > 0) {
    --nudges_;
    Parent()->X += 3.25;
  }
}

void TLoggedSprite::Advance(int32_t moveCount) {
  side_.Note("a" + std::to_string(id_) + ":" + std::to_string(moveCount));
  if (spawned_ < spec_.advanceSpawns) {
    const TSpriteRecipe s = SpawnRecipe(id_, spawned_++);
    side_.Create(s.z % 2 ? this : Parent(), s);
  }
}

void TLoggedSprite::Collided(TSprite* other, bool& done) {
  side_.Note("h" + std::to_string(id_) + ">" + std::to_string(side_.IdOf(other)));
  if (spec_.collidedMode == 1) done = true;
  if (spec_.collidedMode == 2) Dead();
  if (spec_.collidedMode == 3) Collidable = false;
  if (spec_.collidedMode == 4) Parent()->X -= 6.5;
}

bool TLoggedSprite::CanCollideWith(TSprite* other) {
  side_.Note("q" + std::to_string(id_) + ">" + std::to_string(side_.IdOf(other)));
  return spec_.accepts;
}

// ---------------------------------------------------------------------------------------
// Comparison

// The whole tree as text: each sprite with its children and draw order, flags and state.
std::string Describe(TModel& m) {
  // Children are pushed in reverse so that the stack hands them out in order, parents first. The
  // other Describe must produce the same text character for character. Doubles print with six
  // significant digits, so smaller differences do not show.
  std::ostringstream out;
  std::vector<TModel::M*> stack{&m.root};
  while (!stack.empty()) {
    TModel::M* s = stack.back();
    stack.pop_back();
    std::vector<int> kids, draw;
    for (auto* c : s->children) kids.push_back(c->id);
    for (auto* c : s->draw) draw.push_back(c->id);
    out << s->id << " c[" << Join(kids) << "] d[" << Join(draw) << "] z" << s->z << " dead"
        << s->dead << " col" << s->collidable;
    if (TModel::IsImage(*s)) out << " pos" << s->animPos << " speed" << s->animSpeed;
    out << '\n';
    for (auto it = s->children.rbegin(); it != s->children.rend(); ++it) stack.push_back(*it);
  }
  std::vector<int> dead;
  for (auto* d : m.deadList) dead.push_back(d->id);
  out << "all " << m.allCount << " dead[" << Join(dead) << "]\n";
  return out.str();
}

std::string Describe(TEngineSide& e) {
  std::ostringstream out;
  std::vector<TSprite*> stack{&e.engine};
  while (!stack.empty()) {
    TSprite* s = stack.back();
    stack.pop_back();
    const int id = s == &e.engine ? 0 : e.IdOf(s);
    std::vector<int> kids, draw;
    std::vector<TSprite*> ordered;
    if (const TList<TSprite*>* children = s->Children())
      for (TSprite* c : *children) ordered.push_back(c);
    for (TSprite* c : ordered) kids.push_back(e.IdOf(c));
    if (const TList<TSprite*>* list = s->DrawList())
      for (TSprite* c : *list) draw.push_back(e.IdOf(c));
    // Count, Items and the absence of both lists without children agree with the lists.
    EXPECT_EQ(s->Count(), static_cast<int32_t>(ordered.size()));
    EXPECT_EQ(s->Children() == nullptr, s->DrawList() == nullptr);
    // A sample of the indices, 0, 7, 14 and so on, is enough to tie Items to the list.
    for (size_t i = 0; i < ordered.size(); i += 7)
      EXPECT_EQ(s->Items(static_cast<int32_t>(i)), ordered[i]);
    out << id << " c[" << Join(kids) << "] d[" << Join(draw) << "] z" << s->Z() << " dead"
        << s->IsDead() << " col" << s->Collidable;
    if (auto* image = dynamic_cast<TImageSprite*>(s))
      out << " pos" << image->AnimPos << " speed" << image->AnimSpeed;
    out << '\n';
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) stack.push_back(*it);
  }
  std::vector<int> dead;
  for (TSprite* d : e.engine.DeadList()) dead.push_back(e.IdOf(d));
  out << "all " << e.engine.AllCount() << " dead[" << Join(dead) << "]\n";
  return out.str();
}

// ---------------------------------------------------------------------------------------
// The scripts

class SpriteModelTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(SpriteModelTest, TheEngineFollowsThePlainRulesStepByStep) {
  const unsigned seed = GetParam();
  std::mt19937 r(seed);
  std::vector<std::string> modelLog, engineLog;
  TModel model;
  TImageWorld world(kSurfaceW, kSurfaceH);
  TEngineSide side(world);
  // The logged sprites report to the side while they are destroyed: empty the engine
  // before the side goes, however the test ends.
  struct TEmptyFirst {
    // Locals are destroyed in reverse order, so declaring this after side makes it run first, also
    // when an ASSERT returns early.
    TEngineSide& side;
    ~TEmptyFirst() {
      side.log = nullptr;
      side.engine.Clear();
    }
  } emptyFirst{side};
  model.log = &modelLog;
  side.log = &engineLog;
  for (int p = 0; p < kPatterns; ++p) model.patternValue[p] = world.Value(kColor[p]);

  // The live model sprites, by id.
  auto live = [&] {
    std::vector<TModel::M*> all, stack{&model.root};
    while (!stack.empty()) {
      TModel::M* s = stack.back();
      stack.pop_back();
      if (s != &model.root) all.push_back(s);
      for (auto* c : s->children) stack.push_back(c);
    }
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->id < b->id; });
    return all;
  };

  const int kSteps = 1000;
  for (int step = 0; step < kSteps; ++step) {
    std::vector<TModel::M*> sprites = live();
    auto anyModel = [&]() -> TModel::M* {
      return sprites.empty()
                 ? nullptr
                 : sprites[static_cast<size_t>(Pick(r, 0, static_cast<int>(sprites.size()) - 1))];
    };
    auto engineOf = [&](TModel::M* m) { return side.byId.at(m->id); };
    std::string what;
    // One draw from 0 to 99 picks the step, and the ranges below are its shares: 50 to 57, for
    // example, makes 8 in 100 a move.
    int op = Pick(r, 0, 99);
    // Besides filling the world, this ensures that anyModel never returns null in the branches
    // that use its result unchecked.
    if (sprites.size() < 12) op = 0;
    if (sprites.size() > 400 && op < 30) op = 40;  // keep the world from growing forever

    if (op < 30) {  // create, often nested
      TModel::M* parent = sprites.empty() || Chance(r, 55) ? &model.root : anyModel();
      const TSpriteRecipe s = RandomRecipe(r);
      what = "create under " + std::to_string(parent->id);
      model.Create(parent, s);
      side.Create(parent == &model.root ? static_cast<TSprite*>(&side.engine) : engineOf(parent),
                  s);
    } else if (op < 42) {
      TModel::M* m = anyModel();
      const int32_t z = Pick(r, -2, 2);
      what = "z " + std::to_string(m->id) + " " + std::to_string(z);
      model.SetZ(m, z);
      engineOf(m)->SetZ(z);
    } else if (op < 49) {
      TModel::M* m = anyModel();
      what = "dead " + std::to_string(m->id);
      model.Dead(m);
      engineOf(m)->Dead();
    } else if (op < 50) {  // most of the world at once, in no particular order
      what = "mass dead";
      std::shuffle(sprites.begin(), sprites.end(), r);
      for (TModel::M* m : sprites)
        if (Chance(r, 60)) {
          model.Dead(m);
          engineOf(m)->Dead();
        }
    } else if (op < 58) {
      const int32_t moveCount = Pick(r, 1, 3);
      what = "move " + std::to_string(moveCount);
      // The model goes first and the engine repeats the step from the same state. Neither draws
      // from r, so the script does not depend on what a pass creates.
      model.Move(model.root, moveCount);
      side.engine.Move(moveCount);
    } else if (op < 65) {
      what = "draw";
      model.Draw();
      world.ClearSurface();
      side.engine.Draw();
      ASSERT_EQ(side.engine.DrawCount(), model.drawCount) << "seed " << seed << " step " << step;
      for (int32_t y = 0; y < kSurfaceH; ++y)
        for (int32_t x = 0; x < kSurfaceW; ++x)
          ASSERT_EQ(world.At(x, y), model.pixels[static_cast<size_t>(y * kSurfaceW + x)])
              << "pixel " << x << "," << y << " seed " << seed << " step " << step;
    } else if (op < 75) {
      // Often from a logged sprite, whose Collided acts on the query.
      TModel::M* m = anyModel();
      for (int tries = 0; tries < 8 && m->spec.kind != kLogged && Chance(r, 60); ++tries)
        m = anyModel();
      what = "collide " + std::to_string(m->id);
      const int32_t expected = model.Collide(m);
      ASSERT_EQ(engineOf(m)->Collide(), expected) << "seed " << seed << " step " << step;
    } else if (op < 80) {
      what = "remove dead";
      model.RemoveDead();
      side.engine.RemoveDead();
    } else if (op < 83) {
      TModel::M* m = anyModel();
      what = "destroy " + std::to_string(m->id);
      // Looked up before the model destroys m, because engineOf reads m->id.
      TSprite* e = engineOf(m);
      model.Destroy(m);
      delete e;
    } else if (op < 85) {
      TModel::M* m = anyModel();
      what = "clear " + std::to_string(m->id);
      while (!m->children.empty()) model.Destroy(m->children.back());
      engineOf(m)->Clear();
    } else if (op < 92) {
      TModel::M* m = anyModel();
      TSprite* e = engineOf(m);
      const int flag = Pick(r, 0, 3);
      what = "flag " + std::to_string(flag) + " of " + std::to_string(m->id);
      // Both sides receive one value worked out from the model. Visible and Movable are not in
      // Describe, so a difference in them shows only through later passes.
      if (flag == 0) e->Visible = m->visible = !m->visible;
      if (flag == 1) e->Movable = m->movable = !m->movable;
      if (flag == 2) e->Collidable = m->collidable = !m->collidable;
      if (flag == 3) {
        e->X = m->x = Quarter(r, -20, 70);
        e->Y = m->y = Quarter(r, -20, 55);
      }
    } else if (op < 97) {
      const int32_t x = Pick(r, -10, 74), y = Pick(r, -10, 58);
      what = "sprite at " + std::to_string(x) + "," + std::to_string(y);
      TModel::M* found = model.SpriteAt(x, y);
      ASSERT_EQ(side.IdOf(side.engine.SpriteAt(x, y)), found ? found->id : -1)
          << "seed " << seed << " step " << step;
    } else {
      what = "scroll";
      side.engine.X = model.root.x = Quarter(r, -12, 12);
      side.engine.Y = model.root.y = Quarter(r, -12, 12);
    }
    // Has to come before Describe, and before the next step looks sprites up through byId.
    side.Prune();
    ASSERT_EQ(engineLog, modelLog) << what << ", seed " << seed << " step " << step;
    ASSERT_EQ(Describe(side), Describe(model)) << what << ", seed " << seed << " step " << step;
    // Cleared after each comparison, so a mismatch belongs to the step named in the message.
    modelLog.clear();
    engineLog.clear();
  }
}

// The end of the range is excluded: seeds 1 to 24, each with 1000 steps.
INSTANTIATE_TEST_SUITE_P(Seeds, SpriteModelTest, ::testing::Range(1u, 25u));

}  // namespace
}  // namespace vd
