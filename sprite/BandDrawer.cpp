// The band threads of the drawing pass and the copy jobs they draw.
#include "BandDrawer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"

namespace vd::sprite_detail {

namespace {

// Below this many jobs a flush draws on the calling thread: waking the others costs more.
constexpr size_t kJobsWorthBands = 48;
// How long a worker looks for the next task before it parks.
constexpr int kSpinMicros = 200;

// A pause in a busy wait, which leaves the core's other thread the pipeline.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 64; ++i) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

constinit thread_local TBandDrawer* activeDrawer = nullptr;

bool DefaultHiddenSkip() {
  static const bool on = [] {
    const char* env = std::getenv("VALDRUNE_HIDDEN_SKIP");
    return !env || std::strcmp(env, "0") != 0;
  }();
  return on;
}

int32_t DefaultDrawThreads() {
#ifdef __EMSCRIPTEN__
  return 1;  // threads in a page need cross-origin isolation, which portals do not give
#else
  static const int32_t threads = [] {
    if (const char* env = std::getenv("VALDRUNE_THREADS")) {
      char* end = nullptr;
      const long v = std::strtol(env, &end, 10);
      if (end != env && *end == '\0' && v >= 1 && v <= 64) return static_cast<int32_t>(v);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int32_t>(std::clamp(hw, 1u, 4u));
  }();
  return threads;
#endif
}

// ---------------------------------------------------------------------------------------
// TBandPool

TBandPool::TBandPool(int32_t threads) {
  for (int32_t band = 1; band < threads; ++band)
    workers_.emplace_back([this, band] { Work(band); });
}

TBandPool::~TBandPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void TBandPool::Run(void (*task)(void*, int32_t), void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = task;
    context_ = context;
    open_ = true;
    ++generation_;
  }
  start_.notify_all();
  task(context, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;  // the work is all taken: a worker waking now sits this one out
  done_.wait(lock, [this] { return active_ == 0; });
}

void TBandPool::Work(int32_t thread) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (generation_ == seen && !stop_) {
      // A pass runs its tasks microseconds apart (culling, then bands): look for the next
      // one for a moment before parking, since waking a parked thread can take far longer
      // on a loaded system. Between frames the threads park.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicros);
      while (generation_.load(std::memory_order_relaxed) == seen &&
             std::chrono::steady_clock::now() < until)
        CpuRelax();
      lock.lock();
    }
    start_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    if (!open_) continue;
    ++active_;
    void (*task)(void*, int32_t) = task_;
    void* context = context_;
    lock.unlock();
    task(context, thread);
    lock.lock();
    if (--active_ == 0 && !open_) done_.notify_one();
  }
}

// ---------------------------------------------------------------------------------------
// TBandDrawer

const TBandDrawer::TPattern& TBandDrawer::PatternOf(const TPictureCollectionItem& item,
                                                    int32_t index) {
  // The patterns of one item in consecutive slots: a run of up to 64 never collides.
  const auto key = (reinterpret_cast<uintptr_t>(&item) >> 6) * 31 + static_cast<uint32_t>(index);
  TPattern& p = patterns_[key % std::size(patterns_)];
  if (p.item == &item && p.index == index) return p;
  // What the item's Draw copies: nothing when not initialised, for an index out of range
  // or a pattern without a surface.
  p = {&item, index, item.Initialized() ? item.PatternSurface(index) : nullptr,
       item.PatternRect(index), item.Transparent};
  // Mixed-in copies keep nothing; a keyed copy of a picture without alpha does.
  if (p.source && p.source->PixelFormat() != TSurfacePixelFormat::ARGB8888)
    p.source->PrepareCopies(p.srcRect, p.transparent);
  return p;
}

void TBandDrawer::AddPattern(TDirectDrawSurface& dest, const TPictureCollectionItem& item,
                             int32_t x, int32_t y, int32_t index, uint8_t alpha, TBlendMode mode) {
  const TPattern& p = PatternOf(item, index);
  if (!p.source) return;
  if (p.source == &dest) {
    // A copy within one surface reads what other bands write: drawn alone, in order.
    Flush();
    if (alpha == 255 && mode == TBlendMode::Blend)
      item.Draw(dest, x, y, index);
    else
      item.DrawAlpha(dest, x, y, index, alpha, mode);
    return;
  }
  // As the item draws: pictures with alpha and translucent or additive sprites are mixed
  // in, the rest copied.
  const bool blend = p.source->PixelFormat() == TSurfacePixelFormat::ARGB8888 || alpha != 255 ||
                     mode != TBlendMode::Blend;
  const int64_t bottom =
      std::min<int64_t>(int64_t{y} + (int64_t{p.srcRect.Bottom} - p.srcRect.Top), INT32_MAX);
  jobs_.push_back({&dest, p.source, p.srcRect, x, y, static_cast<int32_t>(bottom), p.transparent,
                   blend, alpha, mode});
}

void TBandDrawer::DrawJob(const TJob& job, const TRect* clip) {
  if (job.blend)
    job.dest->DrawBlend(job.x, job.y, job.srcRect, *job.source, job.transparent, job.alpha,
                        job.mode, clip);
  else
    job.dest->Draw(job.x, job.y, job.srcRect, *job.source, job.transparent, clip);
}

void TBandDrawer::DrawBand(void* self, int32_t) {
  auto& drawer = *static_cast<TBandDrawer*>(self);
  const int32_t bands = drawer.Threads();
  for (int32_t band; (band = drawer.nextBand_.fetch_add(1)) < bands;) DrawOneBand(drawer, band);
}

void TBandDrawer::DrawOneBand(TBandDrawer& drawer, int32_t band) {
  const int32_t bands = drawer.Threads();
  const TDirectDrawSurface* last = nullptr;
  TRect clip;
  for (const TJob& job : drawer.jobs_) {
    if (job.dest != last) {
      // Band `band` of `bands` equal rows of the destination.
      last = job.dest;
      const int64_t h = job.dest->Height();
      clip = {0, static_cast<int32_t>(h * band / bands), job.dest->Width(),
              static_cast<int32_t>(h * (band + 1) / bands)};
    }
    if (!job.source || job.bottom <= clip.Top || job.y >= clip.Bottom) continue;
    DrawJob(job, &clip);
  }
}

// Whether the bands may draw the jobs together: each destination must be nobody's source
// (a source must stay as it was made ready). Few destinations in practice: one surface.
bool TBandDrawer::BandSafe() const {
  std::vector<const TDirectDrawSurface*> dests;
  for (const TJob& job : jobs_)
    if (std::find(dests.begin(), dests.end(), job.dest) == dests.end()) {
      if (dests.size() == 4) return false;
      dests.push_back(job.dest);
    }
  if (dests.size() == 1) return true;  // AddPattern draws a copy within it alone
  for (const TJob& job : jobs_)
    if (std::find(dests.begin(), dests.end(), job.source) != dests.end()) return false;
  return true;
}

void TBandDrawer::Flush() {
  if (jobs_.empty()) return;
  if (jobs_.size() < kJobsWorthBands || Threads() == 1 || !BandSafe()) {
    for (const TJob& job : jobs_) DrawJob(job, nullptr);
  } else {
    // A copy onto a destination notes the change only while that destination keeps
    // something current for copies from it; noting it here first leaves the bands
    // nothing of the surface to write but pixels.
    for (const TJob& job : jobs_)
      if (&job == &jobs_.front() || job.dest != (&job - 1)->dest) job.dest->Bits();
    nextBand_ = 0;
    pool_.Run(&TBandDrawer::DrawBand, this);
  }
  jobs_.clear();
  std::fill(std::begin(patterns_), std::end(patterns_), TPattern{});
}

}  // namespace vd::sprite_detail
