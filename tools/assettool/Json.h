// Json: the asset tool's listings and manifests, through nlohmann-json. Objects keep their
// members in the order given (ordered_json), so listings read in a fixed order. This file
// adds what the tool needs on top: parsing that names the line of a fault, and checked
// reads whose messages name the value that is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "valdrune/core/SysUtils.h"

namespace vd::tool {

using TJson = nlohmann::ordered_json;

// A fault in a manifest's JSON text, or a value of the wrong kind: "line %d: %s" for the
// text, "%s must be ..." (naming the value) for a value.
class EJsonError : public Exception {
 public:
  using Exception::Exception;
};

// Parses a whole document. Raises EJsonError "line %d: what was expected" on bad text,
// "line %d: member "%s" given twice" when an object repeats a name, and refuses nesting
// deeper than 64 levels.
TJson ParseJson(std::string_view text);
// The text, members and elements one per line, indented by two spaces per level, with a
// final line break.
std::string DumpJson(const TJson& json);
// `text` (UTF-8) as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

// An object's member, or nullptr when it has none (or `object` is no object).
const TJson* FindMember(const TJson& object, std::string_view name);
// The member, or nullptr when it is missing or null.
const TJson* FindValue(const TJson& object, std::string_view name);

// Checked reads: EJsonError "%s must be ..." with `what` naming the value.
bool AsBool(const TJson& v, std::string_view what);
int64_t AsInteger(const TJson& v, std::string_view what);
// An integer inside [lo, hi].
int64_t AsInteger(const TJson& v, std::string_view what, int64_t lo, int64_t hi);
const std::string& AsString(const TJson& v, std::string_view what);
// A string naming a file: EJsonError "%s must be a file name without NUL characters" for
// a string holding one, which would cut the name short where the system reads it.
const std::string& AsFileName(const TJson& v, std::string_view what);
const TJson::array_t& AsArray(const TJson& v, std::string_view what);
const TJson& AsObject(const TJson& v, std::string_view what);

// Raises EJsonError "%s: unknown setting "%s"" for a member of `object` not in `known`.
void CheckSettings(const TJson& object, std::string_view what,
                   std::initializer_list<std::string_view> known);

}  // namespace vd::tool
