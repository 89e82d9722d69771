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
#include <string>
#include <string_view>
#include <vector>

#include "tools/assettool/Json.h"
#include "valdrune/object/Streams.h"

namespace vd::tool {

struct TArchiveKind {
  const char* Kind;       // "images": the manifest's "kind" and the listing's "kind"
  const char* RootClass;  // the carrier class of its archives
  // Writes the items of the archive `file` to standard output: one line per item, or
  // with `json` one object {"kind": Kind, "items": [...]}.
  void (*List)(const std::string& file, bool json);
  // Writes one file per item into `dir` (which exists) and `dir`/manifest.json.
  // `decoded`: the kind's plain, decoded form of each item instead of its stored form.
  void (*Extract)(const std::string& file, const std::filesystem::path& dir, bool decoded);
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

// A file name for item `index` called `name`: the index in 3 or more digits, "_", the
// name with every character but ASCII letters, digits, '-', '_' and '.' replaced by '_'
// and no leading '.' (cut to 48 characters), then `extension`. Distinct indexes give
// distinct names, and no name can leave the folder it is written to.
std::string ItemFileName(int32_t index, std::string_view name, std::string_view extension);

// Whole files. ReadFileBytes raises EFOpenError; WriteFileBytes EFCreateError.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteTextFile(const std::filesystem::path& path, std::string_view text);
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
