#include "tools/assettool/Archives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "valdrune/core/SysUtils.h"
#include "valdrune/stream/Reader.h"
#include "valdrune/stream/Resource.h"

namespace vd::tool {

namespace {
// Built on the first call, because other source files register from static initialisers that may
// run before this file's own globals would exist.
std::vector<TArchiveKind>& Kinds() {
  static std::vector<TArchiveKind> kinds;
  return kinds;
}
}  // namespace

// Adding to the vector can move its elements, so pointers from the Find functions hold only until
// the next registration.
bool RegisterArchiveKind(const TArchiveKind& kind) {
  Kinds().push_back(kind);
  return true;
}

const TArchiveKind* FindKindByRootClass(std::string_view rootClass) {
  for (const TArchiveKind& k : Kinds())
    if (SameText(k.RootClass, rootClass)) return &k;
  return nullptr;
}

const TArchiveKind* FindKindByName(std::string_view kind) {
  for (const TArchiveKind& k : Kinds())
    if (k.Kind == kind) return &k;
  return nullptr;
}

const std::vector<TArchiveKind>& ArchiveKinds() {
  return Kinds();
}

TArchiveHead ReadArchiveHead(TStream& stream) {
  TArchiveHead head;
  const int64_t start = stream.Position();
  ReadResourceHeader(stream);
  const int64_t body = stream.Position();
  // The name runs from offset 3 to its zero byte, which the header reader has found.
  const int64_t nameLength = std::min<int64_t>(body - start - 10, 255);
  if (nameLength > 0) {
    head.ResourceName.resize(static_cast<size_t>(nameLength));
    stream.SetPosition(start + 3);
    stream.ReadBuffer(head.ResourceName.data(), nameLength);
    stream.SetPosition(body);
  }
  TReader reader(stream);
  reader.ReadSignature();
  uint8_t flags;
  int32_t childPos;
  reader.ReadPrefix(flags, childPos);
  head.RootClass = reader.ReadStr();
  return head;
}

std::string ItemFileName(int32_t index, std::string_view name, std::string_view extension) {
  std::string stem;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (stem.empty() && c == '.') continue;  // no hidden files, no "..": dots only inside
    // Index 7, name "../a b" and extension ".bmp" give 007__a_b.bmp: the leading dots go, the
    // slash and the space become '_'.
    stem += plain ? c : '_';
    if (stem.size() == 48) break;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03d", index);
  std::string out = number;
  if (!stem.empty()) out += "_" + stem;
  return out + std::string(extension);
}

namespace {
// The system's reason for the failure that left `err` in errno.
std::string Reason(int err) {
  return std::strerror(err);
}

[[noreturn]] void CannotCreate(const std::string& path, int err) {
  throw EFCreateError(Format("%s: %s", {Format(msg::FCreateError, {path}), Reason(err)}));
}
}  // namespace

std::unique_ptr<TFileStream> OpenForReading(const std::string& path) {
  try {
    return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
  } catch (const EFOpenError&) {
    // Asked again, for the reason: the stream's own message has none.
    int err = EWOULDBLOCK;  // it opens: a writer holds it
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
      err = errno;
    else if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
      err = EISDIR;
    if (fd >= 0) ::close(fd);
    throw EFOpenError(Format("%s: %s", {Format(msg::FOpenError, {path}), Reason(err)}));
  }
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  return ReadRegularFile(path.string(), kMaxFileBytes);
}

namespace {
// Writes the file `name` of the open folder `dirFd` whole; `path` names it in errors.
// A fresh name that nothing can already be: O_EXCL with O_NOFOLLOW refuses whatever
// (link or file) is there, and the rename then replaces the entry `name` itself.
void WriteInFolder(int dirFd, const std::string& name, const std::string& path, const void* data,
                   size_t size) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    CannotCreate(path, EINVAL);
  static unsigned counter = 0;
  std::string temp;
  int out = -1;
  for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
    temp = Format(".assettool-%d-%u.tmp", {static_cast<int>(::getpid()), counter++});
    out = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) CannotCreate(path, errno);
  const auto* p = static_cast<const uint8_t*>(data);
  int err = 0;  // the first failure's errno
  while (err == 0 && size > 0) {
    const ssize_t n = ::write(out, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      err = n < 0 ? errno : ENOSPC;
    else
      p += n, size -= static_cast<size_t>(n);
  }
  if (::close(out) != 0 && err == 0) err = errno;
  if (err == 0 && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    CannotCreate(path, err);
  }
}
}  // namespace

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) CannotCreate(path.string(), errno);
  try {
    WriteInFolder(fd, path.filename().string(), path.string(), bytes.data(), bytes.size());
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void Warn(std::string_view text) {
  std::fprintf(stderr, "assettool: %.*s\n", static_cast<int>(text.size()), text.data());
}

TOutputFolder::TOutputFolder(const std::filesystem::path& dir) : dir_(dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = ec ? ec.value() : errno;  // why the folder could not be made, or opened
    throw EFCreateError(Format("Cannot create folder %s: %s", {dir.string(), Reason(err)}));
  }
}

TOutputFolder::~TOutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

void TOutputFolder::Write(const std::string& name, const void* data, size_t size) {
  WriteInFolder(fd_, name, (dir_ / name).string(), data, size);
}

void PrintText(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw EWriteError(msg::WriteError);
}

namespace {
// The UTF-8 form of every byte of the code page. The five bytes it leaves undefined
// become the control characters of the same number, so that every byte has a form of
// its own and comes back unchanged.
const std::vector<std::string>& ByteForms() {
  static const std::vector<std::string> forms = [] {
    std::vector<std::string> f(256);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      // In UTF-8, U+0080 to U+00BF are C2 followed by the same byte, so 0x81 becomes C2 81.
      if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
        f[static_cast<size_t>(b)] = {static_cast<char>(0xC2), byte};
      else
        f[static_cast<size_t>(b)] = Cp1252ToUtf8(std::string_view(&byte, 1));
    }
    return f;
  }();
  return forms;
}
}  // namespace

std::string Cp1252ToUtf8Exact(std::string_view text) {
  std::string out;
  for (char c : text) out += ByteForms()[static_cast<unsigned char>(c)];
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8, std::string_view what) {
  if (Utf8ValidLength(utf8) != utf8.size())
    throw EJsonError(Format("%s is not valid UTF-8", {std::string(what)}));
  std::optional<std::string> text = vd::Utf8ToCp1252(utf8);
  if (!text)
    throw EJsonError(
        Format("%s holds a character the archive's code page lacks", {std::string(what)}));
  return std::move(*text);
}

}  // namespace vd::tool
