// TiledWatch: a map kept up to date with its files, for development. While file watching is
// on (valdrune/window/FileWatch.h: SetFileWatching, or VALDRUNE_WATCH=1), a change of the map
// file or of one of its TSX files reads the map again between frames and hands it to the
// game, which fills its background sprites from it as it did at start.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "valdrune/tiled/TiledMap.h"

namespace vd {
class TFileWatch;
}  // namespace vd

namespace vd::tiled {

// A map read from its file, read again when its files change.
class TTiledMapWatch {
 public:
  // Reads `file` (ReadTiledMap, with its errors) and calls `apply` with the map (its
  // errors pass on). While FileWatching() is on, the map file and its tilesets' files are
  // then watched: after a change the map is read again and given to `apply`, between
  // frames. A map that fails to read is not applied (the game keeps the old one); that
  // error, or one of `apply`, is shown once in the error box, as "FILE: MESSAGE" (the file
  // that changed).
  TTiledMapWatch(std::filesystem::path file, std::function<void(const TTiledMap&)> apply);
  // Stops watching.
  ~TTiledMapWatch();
  TTiledMapWatch(const TTiledMapWatch&) = delete;
  TTiledMapWatch& operator=(const TTiledMapWatch&) = delete;

  // The map as last read and applied.
  const TTiledMap& Map() const { return map_; }

 private:
  void Load();

  std::filesystem::path file_;
  std::function<void(const TTiledMap&)> apply_;
  TTiledMap map_;
  std::vector<std::unique_ptr<TFileWatch>> watches_;
};

}  // namespace vd::tiled
