// FileWatch: reloading on change, for development. A watch follows one file through the
// kernel's file notifications (inotify, set on the file's folder, so that a file replaced
// by a rename, as editors and TPicture::SaveToFile save, is seen as well as one written in
// place) and hands each change to its handler from the application's idle pass, that is
// between frames, never in the middle of one.
//
// Image lists, sound lists and maps watch the files they were loaded from while
// FileWatching() is on, and reload a changed one in place, so that the sprites that show it
// show the new pictures (valdrune/images/DXDraws.h, valdrune/sounds/DXSounds.h,
// valdrune/tiled/TiledWatch.h). The environment variable VALDRUNE_WATCH=1 turns it on for
// any program built on the engine. Where the system has no file notifications (the browser
// build) a watch never fires.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vd {

// Whether loads watch their files: as set by SetFileWatching, or, until it is called, true
// exactly when the environment variable VALDRUNE_WATCH is "1".
bool FileWatching();
// Turns watching on or off for the loads that follow (watches made before stay).
void SetFileWatching(bool on);

// Watches one file while it lives.
class TFileWatch {
 public:
  // Calls `changed` from an idle pass after the file at `path` has been written and closed,
  // created, or renamed into place (once however many changes came since the last pass;
  // errors escaping it go to the error box). The file need not exist yet; its folder must,
  // or the watch never fires.
  TFileWatch(const std::string& path, std::function<void()> changed);
  // Stops the watch; a change already seen is dropped.
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // The path as given.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int32_t id_;
};

// Runs `reload`, the reading of a changed file; an error escaping it goes to the
// application's error handling (TApplication::HandleException: the error box, or
// OnException) as "FILE: MESSAGE" (`file` as given), once for each change. What the handlers
// of the lists' and maps' watches run.
void ReloadReporting(const std::string& file, const std::function<void()>& reload);

// Keeps `watch` on `fileName` while FileWatching() is on, for what loads from files: a
// watch already on that path stays; otherwise the one held goes and, while watching is on, a
// new one runs `reload` through ReloadReporting at each change.
void KeepWatching(std::unique_ptr<TFileWatch>& watch, const std::string& fileName,
                  std::function<void()> reload);

// Reads the file notifications that are waiting and calls the handler of every watched file
// that changed; answers how many were called. The application's idle pass calls it (the
// first watch registers the idle handler that does); tests may call it directly.
int32_t PollFileWatches();

}  // namespace vd
