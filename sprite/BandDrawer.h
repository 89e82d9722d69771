// Drawing a frame on several threads: the drawing pass, instead of copying each pattern at
// once, writes down what it would copy (the copy jobs, in drawing order); the jobs are then
// drawn with the destination cut into horizontal bands, one thread per band, each thread
// drawing every job that reaches its band, in order, clipped to it. Each pixel is written
// by one thread in the same order as on one thread, so the frame is the same.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "valdrune/core/Types.h"
#include "valdrune/graphics/BlitCover.h"
#include "valdrune/images/DXDraws.h"

namespace vd {

class TDirectDrawSurface;
class TPictureCollectionItem;
class TImageSprite;

namespace sprite_detail {

// Threads made once and parked between frames. Run runs a task on the calling thread and
// on each parked thread that wakes while it does: the task shares its work out itself
// (pieces taken from a counter) and returns when none is left, so a thread that wakes late
// (a loaded system may take milliseconds) finds nothing to do and holds nobody up.
class TBandPool {
 public:
  explicit TBandPool(int32_t threads);
  ~TBandPool();
  TBandPool(const TBandPool&) = delete;
  TBandPool& operator=(const TBandPool&) = delete;

  int32_t Threads() const { return static_cast<int32_t>(workers_.size()) + 1; }
  // `task(context, thread)` on the calling thread (thread 0) and on the workers (1 ..
  // Threads() - 1) that join before it returns there; returns when those are done.
  void Run(void (*task)(void*, int32_t), void* context);

 private:
  void Work(int32_t thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  std::atomic<uint64_t> generation_{0};  // a new task each time it changes
  bool open_ = false;                    // workers may still join the current task
  int32_t active_ = 0;                   // workers on the current task
  bool stop_ = false;
  void (*task_)(void*, int32_t) = nullptr;
  void* context_ = nullptr;
};

// The copy jobs of one drawing pass and their drawing in bands.
class TBandDrawer {
 public:
  explicit TBandDrawer(int32_t threads) : pool_(threads) {}
  int32_t Threads() const { return pool_.Threads(); }

  // Pattern `index` of `item` onto `dest` at (x, y), as the item's Draw (with `alpha` 255
  // and TBlendMode::Blend) or DrawAlpha would copy it.
  void AddPattern(TDirectDrawSurface& dest, const TPictureCollectionItem& item, int32_t x,
                  int32_t y, int32_t index, uint8_t alpha, TBlendMode mode);
  // Draws the jobs written down so far (on the bands' threads when they are worth it).
  void Flush();

  // One copy written down.
  struct TJob {
    TDirectDrawSurface* dest;
    const TDirectDrawSurface* source;  // none: nothing to draw
    TRect srcRect;
    int32_t x, y;
    int32_t bottom;  // rows y .. bottom - 1 are those the copy can reach (before clipping)
    bool transparent;
    bool blend;  // mixed in (DrawBlend) with alpha and mode, else copied (Draw)
    uint8_t alpha;
    TBlendMode mode;
  };

  // What the flat pass keeps between frames beside the engine's drawing order: whether the
  // order is all image sprites without children, and their images, found for the engine's
  // lists and shape versions it names.
  struct TFlat {
    const void* lists = nullptr;
    uint64_t drawVersion = ~uint64_t{0}, shapeVersion = ~uint64_t{0};
    bool usable = false;
    std::vector<const TPictureCollectionItem*> images;
    // Each frame: every pattern of those images, made ready for copies (an image's
    // patterns in a row from its base in `patterns`, parallel to `images`; -1: none).
    struct TPatternEntry {
      const TDirectDrawSurface* source;  // none: the pattern draws nothing
      TRect srcRect;
      bool transparent;
      bool alphaPixels;  // an ARGB8888 picture, always mixed in
      const blit::TOpaqueRows* rows;  // for copies from the top down, when the source has them
      uint16_t fill;  // what part of the rectangle a copy writes, in 256ths
    };
    std::vector<TPatternEntry> patterns;
    std::vector<int32_t> imageBase;
    // A copy of the flat pass: a pattern of the frame's table at (x, y), so that the lists
    // written while culling stay small (the surface and the band are those of the pass).
    struct TCopy {
      int32_t x, y;
      uint16_t pattern;
      uint8_t alpha;
      TBlendMode mode;
    };
    static_assert(sizeof(TCopy) == 12);
    // Each frame: per chunk of sprites and band, the copies (in drawing order) that reach
    // the band, kept in the band's own list so that its thread reads them in a row; per
    // chunk, the sprites counted and whether a position was out of range.
    std::vector<std::vector<TCopy>> bins;
    std::vector<int32_t> counts;
    std::vector<uint8_t> outOfRange;
    // Per chunk: the pixels its copies reach on the surface, summed, and whether one of
    // them is mixed in (translucent, additive or a picture with alpha); a frame of opaque
    // copies reaching many times the surface is drawn from the top down.
    std::vector<int64_t> areas;
    std::vector<uint8_t> mixed;
    // Each band's coverage for that, kept between frames for its memory.
    std::vector<blit::TCoverage> covers;
  } flat;

  // One job, cut to `clip` when given.
  static void DrawJob(const TJob& job, const TRect* clip);

  // For the flat pass (TSpriteEngine::DrawFlat): a task run on every thread (which share
  // the work out among themselves).
  void RunOnEach(void (*task)(void*, int32_t), void* context) { pool_.Run(task, context); }

 private:
  // What a pattern copies from: found through the item and made ready for copies from
  // several threads once per flush (nothing else runs meanwhile that could change them).
  struct TPattern {
    const TPictureCollectionItem* item = nullptr;
    int32_t index = 0;
    const TDirectDrawSurface* source = nullptr;  // none: the pattern draws nothing
    TRect srcRect;
    bool transparent = false;
  };
  // Takes bands until none is left (a task of the pool), drawing each with DrawOneBand.
  static void DrawBand(void* self, int32_t thread);
  static void DrawOneBand(TBandDrawer& drawer, int32_t band);
  bool BandSafe() const;
  const TPattern& PatternOf(const TPictureCollectionItem& item, int32_t index);

  TBandPool pool_;
  std::vector<TJob> jobs_;
  std::atomic<int32_t> nextBand_{0};  // the next band a thread of Flush takes
  TPattern patterns_[64];             // direct-mapped by item and index
};

// The drawer of the drawing pass running on this thread, or none (patterns are then drawn
// at once).
// constinit: no dynamic initialisation, so every access is a plain thread-local load rather
// than a call through the wrapper that would run one.
extern constinit thread_local TBandDrawer* activeDrawer;

// Pattern `index` of `item` onto `dest` at (x, y) with `alpha` and `mode` (255 and
// TBlendMode::Blend: the item's Draw): written down for the bands while a threaded pass
// runs, else drawn now.
inline void DrawPattern(TDirectDrawSurface& dest, const TPictureCollectionItem& item, int32_t x,
                        int32_t y, int32_t index, uint8_t alpha = 255,
                        TBlendMode mode = TBlendMode::Blend) {
  if (TBandDrawer* drawer = activeDrawer)
    drawer->AddPattern(dest, item, x, y, index, alpha, mode);
  else if (alpha == 255 && mode == TBlendMode::Blend)
    item.Draw(dest, x, y, index);
  else
    item.DrawAlpha(dest, x, y, index, alpha, mode);
}

// While it lives, patterns are drawn at once (a sprite class's own Render runs alone, in
// its place, after what was written down before it has been drawn).
class TDrawAlone {
 public:
  TDrawAlone() : drawer_(activeDrawer) {
    if (drawer_) {
      drawer_->Flush();
      activeDrawer = nullptr;
    }
  }
  ~TDrawAlone() { activeDrawer = drawer_; }
  TDrawAlone(const TDrawAlone&) = delete;
  TDrawAlone& operator=(const TDrawAlone&) = delete;

 private:
  TBandDrawer* drawer_;
};

// A frame of opaque copies is drawn from the top down, each copy writing only what none
// above it wrote, once the pixels its copies write add up to this many times the
// surface's: below it the copies from the top down, which test and mark what they write
// (about twice the work of a plain copy where little is hidden), cost more than they save.
constexpr int64_t kHiddenSkipFrom = 12;
// Whether the engines skip hidden copies by default: unless VALDRUNE_HIDDEN_SKIP is 0.
bool DefaultHiddenSkip();

// The number of threads the drawing pass uses by default: VALDRUNE_THREADS when it holds a
// number from 1 to 64, else the hardware's threads up to 4 (1 in the browser build).
int32_t DefaultDrawThreads();

}  // namespace sprite_detail
}  // namespace vd
