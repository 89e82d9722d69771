// Archives: what the asset tool knows of each kind of archive, and the file handling the
// kinds share.
//
// A kind of archive is told apart by the class name of its stream's root component (the
// carrier: "TPictureCollectionComponent" for image archives). Each kind lives in its own
// source file of this folder and registers itself at start-up:
//
//   namespace { const bool kRegistered = vd::tool::RegisterArchiveKind({
//       "sounds", "TWaveCollectionComponent", ListSounds, ExtractSounds, PackSounds}); }
//
// `list`, `extract` and `pack` then find it by root class (list, extract) or by the
// manifest's "kind" (pack). Every operation reports failures by raising vd::Exception;
// the tool prints the message and exits with status 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/assettool/Json.h"
#include "valdrune/object/Streams.h"

namespace vd::tool {

// A folder that extraction writes into. No existing link or file is ever written through:
// each file is made new under a temporary name inside the folder and then renamed over
// the name it is meant to have, so a link planted there is replaced, not followed.
class TOutputFolder {
 public:
  // Creates `dir` (and its parents) when missing and opens it. Raises EFCreateError
  // "Cannot create folder %s: %s" (with the system's reason) when that fails or `dir` is
  // no folder.
  explicit TOutputFolder(const std::filesystem::path& dir);
  ~TOutputFolder();
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;

  const std::filesystem::path& Path() const { return dir_; }
  // Writes the file `name` (one name, no folder part) of the folder whole. Raises
  // EFCreateError "Cannot create file %s: %s" (the file's path, the system's reason) when
  // it cannot be.
  void Write(const std::string& name, const void* data, size_t size);
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(name, bytes.data(), bytes.size());
  }
  void Write(const std::string& name, std::string_view text) {
    Write(name, text.data(), text.size());
  }

 private:
  std::filesystem::path dir_;
  int fd_ = -1;
};

// How `extract` writes items: `Decoded`, the kind's plain decoded form instead of its
// stored form; `Png`, pictures as PNG files.
struct TExtractOptions {
  bool Decoded = false;
  bool Png = false;
};

struct TArchiveKind {
  const char* Kind;       // "images": the manifest's "kind" and the listing's "kind"
  const char* RootClass;  // the carrier class of its archives
  // Writes the items of the archive `file` to standard output: one line per item, or
  // with `json` one object {"kind": Kind, "items": [...]}.
  void (*List)(const std::string& file, bool json);
  // Writes one file per item into `dir` and manifest.json beside them.
  void (*Extract)(const std::string& file, TOutputFolder& dir, const TExtractOptions& options);
  // Builds the archive `file` from `manifest`, whose item files are named relative to
  // `manifestDir`.
  void (*Pack)(const std::string& file, const TJson& manifest,
               const std::filesystem::path& manifestDir);
};

// Adds a kind (answers true, for use in a static initialiser).
bool RegisterArchiveKind(const TArchiveKind& kind);
const TArchiveKind* FindKindByRootClass(std::string_view rootClass);
const TArchiveKind* FindKindByName(std::string_view kind);
// The registered kinds, in registration order.
const std::vector<TArchiveKind>& ArchiveKinds();

// The resource name of the archive header at the start of `stream` (bytes up to the
// first zero, at most 255), and the class name of the root component of the component
// stream after it. The stream is moved. Errors as the reader's.
struct TArchiveHead {
  std::string ResourceName;
  std::string RootClass;
};
TArchiveHead ReadArchiveHead(TStream& stream);

// Opens `path` for reading, sharing it with other readers only. Raises EFOpenError
// "Cannot open file %s: %s", the path and the system's reason ("No such file or
// directory", "Is a directory", "Permission denied", ...).
std::unique_ptr<TFileStream> OpenForReading(const std::string& path);

// Loads the archive `file` into `list` (an image list's or a sound list's collection, or
// anything else with LoadFromStream); answers the archive's header. Errors as the
// reader's, except EOutOfMemory "%s: Out of memory" naming the file; EFOpenError as
// OpenForReading's.
template <class TList>
TArchiveHead LoadArchive(const std::string& file, TList& list) {
  const std::unique_ptr<TFileStream> stream = OpenForReading(file);
  TArchiveHead head = ReadArchiveHead(*stream);
  stream->SetPosition(0);
  try {
    list.LoadFromStream(*stream);
  } catch (const EOutOfMemory& e) {
    throw EOutOfMemory(Format("%s: %s", {file, e.Message}));
  }
  return head;
}

// A file name for item `index` called `name`: the index in 3 or more digits, "_", the
// name with every character but ASCII letters, digits, '-', '_' and '.' replaced by '_'
// and no leading '.' (cut to 48 characters), then `extension`. Distinct indexes give
// distinct names, and no name can leave the folder it is written to.
std::string ItemFileName(int32_t index, std::string_view name, std::string_view extension);

// The largest file the tool reads whole (1 GiB).
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
// Whole files. ReadFileBytes reads a regular file of up to kMaxFileBytes and raises
// EFOpenError "Cannot open file %s" (": not a regular file", ": larger than %d bytes"
// added for a folder, FIFO or device, or a larger file: nothing is read from those).
// WriteFileBytes writes the file as
// TOutputFolder::Write does (a link at `path` is replaced, never followed; a failure leaves
// the old file as it was) and raises EFCreateError "Cannot create file %s".
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Writes a warning line ("assettool: %s") to standard error.
void Warn(std::string_view text);
// Writes `text` to standard output; EWriteError when it cannot be.
void PrintText(std::string_view text);

// Windows-1252 text (the archives' text) as UTF-8, for listings and manifests. Unlike
// the display conversion, every byte keeps a character of its own (the five bytes the
// code page leaves undefined become U+0081, U+008D, U+008F, U+0090 and U+009D), so that
// Utf8ToCp1252 gives the same bytes back.
std::string Cp1252ToUtf8Exact(std::string_view text);
// UTF-8 text (from a manifest) as Windows-1252; EJsonError naming `what` when a
// character has no place in that code page.
std::string Utf8ToCp1252(std::string_view utf8, std::string_view what);

}  // namespace vd::tool
