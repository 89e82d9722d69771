#include "valdrune/window/FileWatch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "valdrune/backend/Backend.h"
#include "valdrune/window/Forms.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#include <unistd.h>
#define VALDRUNE_INOTIFY 1
#endif

namespace vd {

namespace {

std::optional<bool>& WatchingSetting() {
  static std::optional<bool> on;
  return on;
}

// One watched file: its folder's notification descriptor and its name in that folder.
struct TEntry {
  int Folder = -1;
  std::string Name;
  std::function<void()> Changed;
};

// The process's one notification queue, polled from the application's idle passes.
class TWatcher final : public IIdleHandler {
 public:
  static TWatcher& Instance() {
    Application();  // made first, so that it is destroyed after the watcher
    static TWatcher w;
    return w;
  }

  int32_t Add(const std::string& path, std::function<void()> changed) {
    const int32_t id = nextId_++;
    TEntry e;
    e.Changed = std::move(changed);
#ifdef VALDRUNE_INOTIFY
    if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
      std::error_code ec;
      const std::filesystem::path full = std::filesystem::absolute(path, ec);
      std::filesystem::path folder = full.parent_path();
      const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
      if (!ec) folder = real;
      e.Folder = inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
      e.Name = full.filename().string();
    }
#endif
    entries_.emplace(id, std::move(e));
    if (!registered_) {
      Application().AddIdleHandler(this, true);
      registered_ = true;
    }
    return id;
  }

  // The folder's notification stays: other entries may share it, and a folder watched
  // twice has one descriptor.
  void Remove(int32_t id) {
    entries_.erase(id);
  }

  int32_t Poll() {
    std::vector<int32_t> changed;
#ifdef VALDRUNE_INOTIFY
    if (fd_ < 0) return 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;  // EAGAIN: nothing more waits
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (at > n || ev->len == 0) continue;
        const std::string name(ev->name);  // NUL-padded by the kernel
        for (const auto& [id, e] : entries_)
          if (e.Folder == ev->wd && e.Name == name) changed.push_back(id);
      }
    }
#endif
    int32_t called = 0;
    std::vector<int32_t> done;
    for (int32_t id : changed) {
      if (std::find(done.begin(), done.end(), id) != done.end()) continue;
      done.push_back(id);
      // A handler may end watches, its own included: look each one up afresh.
      auto it = entries_.find(id);
      if (it == entries_.end()) continue;
      std::function<void()> fn = it->second.Changed;
      ++called;
      Application().Guard(fn);
    }
    return called;
  }

  void Idle() override {
    Poll();
  }
  // A quarter of a second keeps a program without a frame timer noticing changes.
  uint32_t IdleDue(uint32_t) const override {
    return entries_.empty() ? kWaitForever : 250;
  }
  void ActiveChanged(bool) override {}

 private:
  TWatcher() = default;
  ~TWatcher() {
    if (registered_) Application().RemoveIdleHandler(this);
#ifdef VALDRUNE_INOTIFY
    if (fd_ >= 0) close(fd_);
#endif
  }

  int fd_ = -1;
  int32_t nextId_ = 1;
  bool registered_ = false;
  std::map<int32_t, TEntry> entries_;
};

}  // namespace

bool FileWatching() {
  std::optional<bool>& on = WatchingSetting();
  if (!on) {
    const char* env = std::getenv("VALDRUNE_WATCH");
    on = env && std::string(env) == "1";
  }
  return *on;
}

void SetFileWatching(bool on) {
  WatchingSetting() = on;
}

TFileWatch::TFileWatch(const std::string& path, std::function<void()> changed)
    : path_(path), id_(TWatcher::Instance().Add(path, std::move(changed))) {}

TFileWatch::~TFileWatch() {
  TWatcher::Instance().Remove(id_);
}

void ReloadReporting(const std::string& file, const std::function<void()>& reload) {
  try {
    reload();
  } catch (Exception& e) {
    e.Message = file + ": " + e.Message;  // the error keeps its class for OnException
    Application().HandleException(e);
  } catch (const std::exception& e) {
    Application().HandleException(Exception(file + ": " + e.what()));
  }
}

void KeepWatching(std::unique_ptr<TFileWatch>& watch, const std::string& fileName,
                  std::function<void()> reload) {
  if (watch && watch->Path() == fileName) return;
  watch.reset();
  if (FileWatching())
    watch = std::make_unique<TFileWatch>(
        fileName, [fileName, reload = std::move(reload)] { ReloadReporting(fileName, reload); });
}

int32_t PollFileWatches() {
  return TWatcher::Instance().Poll();
}

}  // namespace vd
