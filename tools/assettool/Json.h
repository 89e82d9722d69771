// Json: the small JSON model the asset tool writes its listings and manifests in and reads
// manifests back from. Objects keep their members in the order given; numbers are kept
// as 64-bit integers when they are written as integers; strings are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "valdrune/core/SysUtils.h"

namespace vd::tool {

// A fault in a manifest's JSON text, or a value of the wrong kind: "%s" with the line
// where it was found when there is one.
class EJsonError : public Exception {
 public:
  using Exception::Exception;
};

class TJson {
 public:
  enum class Kind { Null, Bool, Integer, Float, String, Array, Object };
  using Member = std::pair<std::string, TJson>;

  TJson() = default;  // null
  TJson(std::nullptr_t) {}
  TJson(bool v) : kind_(Kind::Bool), int_(v ? 1 : 0) {}
  TJson(int v) : kind_(Kind::Integer), int_(v) {}
  TJson(int64_t v) : kind_(Kind::Integer), int_(v) {}
  TJson(uint32_t v) : kind_(Kind::Integer), int_(v) {}
  TJson(double v) : kind_(Kind::Float), float_(v) {}
  TJson(std::string v) : kind_(Kind::String), str_(std::move(v)) {}
  TJson(const char* v) : kind_(Kind::String), str_(v) {}
  static TJson Array() { return TJson(Kind::Array); }
  static TJson Object() { return TJson(Kind::Object); }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }

  // Appends to an array.
  TJson& Push(TJson value);
  // Sets an object's member (replacing one of the same name) and answers this object.
  TJson& Set(const std::string& name, TJson value);

  // Checked reads: EJsonError "%s must be ..." (`what` names the value) on a wrong kind.
  bool AsBool(std::string_view what) const;
  int64_t AsInteger(std::string_view what) const;
  // An integer inside [lo, hi].
  int64_t AsInteger(std::string_view what, int64_t lo, int64_t hi) const;
  const std::string& AsString(std::string_view what) const;
  const std::vector<TJson>& AsArray(std::string_view what) const;
  const std::vector<Member>& AsObject(std::string_view what) const;
  // An object's member, or nullptr when it has none (or this is no object).
  const TJson* Find(std::string_view name) const;

  // The text, members and elements one per line, indented by two spaces per level.
  std::string Dump() const;
  // Parses a whole document; EJsonError "line %d: %s" on bad text. Nesting deeper than
  // 64 levels is refused.
  static TJson Parse(std::string_view text);

 private:
  explicit TJson(Kind kind) : kind_(kind) {}
  void DumpTo(std::string& out, int level) const;

  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double float_ = 0;
  std::string str_;
  std::vector<TJson> array_;
  std::vector<Member> object_;
};

// `text` as a JSON string literal, quotes included (control characters escaped).
std::string JsonQuote(std::string_view text);

}  // namespace vd::tool
