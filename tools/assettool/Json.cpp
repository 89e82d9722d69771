#include "tools/assettool/Json.h"

#include <algorithm>
#include <vector>

namespace vd::tool {

namespace {

constexpr size_t kMaxDepth = 64;

// Builds the document from the library's parse events. Done here rather than by its own
// DOM parser so that a repeated member name is refused (the library keeps the last one
// silently) and nesting is bounded, with the place of the fault named.
class TBuilder : public nlohmann::json_sax<TJson> {
 public:
  explicit TBuilder(std::string_view text) : text_(text) {}

  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(std::move(v)); }
  bool binary(binary_t&) override { return false; }  // never produced by JSON text
  bool start_object(std::size_t) override { return Open(TJson::object()); }
  bool start_array(std::size_t) override { return Open(TJson::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    // The name arrives before its value, so a repeat is refused before Place could overwrite the
    // first value. In {"a":1,"a":2} the second "a" stops the parse.
    if (open_.back()->contains(name))
      throw EJsonError(Format("%smember \"%s\" given twice", {Where(), name}));
    key_ = name;
    return true;
  }

  bool parse_error(std::size_t byte, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 2,
    // column 7: syntax error ... expected ...": keep what follows the place.
    std::string what = e.what();
    // The search starts at "parse error", past the bracketed id, so the first ": " found is the
    // one after the column. If either piece is absent, the text is kept whole.
    const size_t at = what.find(": ", what.find("parse error"));
    if (at != std::string::npos) what = what.substr(at + 2);
    const size_t end = std::min(byte > 0 ? byte - 1 : 0, text_.size());
    const auto line =
        1 + std::count(text_.begin(), text_.begin() + static_cast<ptrdiff_t>(end), '\n');
    throw EJsonError(Format("line %d: %s", {static_cast<int64_t>(line), what}));
  }

  TJson Take() { return std::move(root_); }

 private:
  // The container being filled, as a prefix: "items[2]: ", or "" at the root.
  std::string Where() const {
    return path_.empty() || path_.back().empty() ? "" : path_.back() + ": ";
  }

  // Stores a value under the innermost open container, or as the root, and returns its address for
  // Open to keep. Adding to a parent may move its elements, but the pointers in open_ stay good
  // because a parent gains nothing while a child of its is still open.
  TJson* Place(TJson value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    TJson& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    TJson& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool Put(TJson value) {
    Place(std::move(value));
    return true;
  }

  bool Open(TJson container) {
    // With 64 containers open the next one is refused; scalars do not count as a level.
    if (open_.size() >= kMaxDepth)
      throw EJsonError(Format("%svalues nest more than %d levels deep",
                              {Where(), static_cast<int64_t>(kMaxDepth)}));
    // The path has to be worked out before Place adds the container, while the array's size is
    // still the new element's index. With two elements in "items", an object opened next lies at
    // "items[2]", and an array under its member "tiles" at "items[2].tiles".
    std::string path;
    if (!open_.empty()) {
      const std::string& up = path_.back();
      path = open_.back()->is_array()
                 ? up + Format("[%d]", {static_cast<int64_t>(open_.back()->size())})
             : up.empty() ? key_
                          : up + "." + key_;
    }
    path_.push_back(std::move(path));
    // open_ and path_ grow and shrink together; Where and Open rely on their last entries
    // describing the same container.
    open_.push_back(Place(std::move(container)));
    return true;
  }

  bool Close() {
    open_.pop_back();
    path_.pop_back();
    return true;
  }

  std::string_view text_;
  TJson root_;
  std::vector<TJson*> open_;       // the containers being filled, outermost first
  std::vector<std::string> path_;  // where each lies: "items[2].tiles"
  std::string key_;                // the member name whose value comes next
};

[[noreturn]] void WrongKind(std::string_view what, const char* expected) {
  throw EJsonError(Format("%s must be %s", {std::string(what), expected}));
}

}  // namespace

TJson ParseJson(std::string_view text) {
  TBuilder builder(text);
  if (!TJson::sax_parse(text.begin(), text.end(), &builder))
    throw EJsonError("line 1: the text is not JSON");  // parse_error raises before this
  return builder.Take();
}

std::string DumpJson(const TJson& json) {
  // With the replace handler, bytes that are not valid UTF-8 come out as the replacement character
  // instead of making dump throw.
  return json.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

std::string JsonQuote(std::string_view text) {
  return TJson(std::string(text)).dump(-1, ' ', false, TJson::error_handler_t::replace);
}

const TJson* FindMember(const TJson& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(name));
  return it == object.end() ? nullptr : &*it;
}

const TJson* FindValue(const TJson& object, std::string_view name) {
  const TJson* v = FindMember(object, name);
  return v && !v->is_null() ? v : nullptr;
}

bool AsBool(const TJson& v, std::string_view what) {
  if (!v.is_boolean()) WrongKind(what, "true or false");
  return v.get<bool>();
}

int64_t AsInteger(const TJson& v, std::string_view what) {
  // The library counts unsigned numbers as integers too, so 9223372036854775808 passes the first
  // test and needs the second, or the conversion would turn it negative. A number written as 1.0
  // is a float and is refused.
  if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX))
    WrongKind(what, "an integer");
  return v.get<int64_t>();
}

int64_t AsInteger(const TJson& v, std::string_view what, int64_t lo, int64_t hi) {
  // The order matters: kind and upper limit are settled before the value is read as int64_t for
  // the comparison. Both bounds are inclusive.
  const bool fits = v.is_number_integer() &&
                    !(v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX) &&
                    v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
  if (!fits)
    throw EJsonError(
        Format("%s must be an integer from %d to %d",
               {std::string(what), static_cast<long long>(lo), static_cast<long long>(hi)}));
  return v.get<int64_t>();
}

const std::string& AsString(const TJson& v, std::string_view what) {
  if (!v.is_string()) WrongKind(what, "a string");
  // The reference points into `v`, so it is good only while that value lives unchanged.
  return v.get_ref<const std::string&>();
}

const std::string& AsFileName(const TJson& v, std::string_view what) {
  const std::string& name = AsString(v, what);
  if (name.find('\0') != std::string::npos) WrongKind(what, "a file name without NUL characters");
  return name;
}

const TJson::array_t& AsArray(const TJson& v, std::string_view what) {
  if (!v.is_array()) WrongKind(what, "an array");
  return v.get_ref<const TJson::array_t&>();
}

const TJson& AsObject(const TJson& v, std::string_view what) {
  if (!v.is_object()) WrongKind(what, "an object");
  return v;
}

void CheckSettings(const TJson& object, std::string_view what,
                   std::initializer_list<std::string_view> known) {
  // AsObject returns the caller's own object, so the loop does not walk a temporary. Names must
  // match exactly, case included, and the first unknown one in member order is reported.
  for (const auto& member : AsObject(object, what).items())
    if (std::find(known.begin(), known.end(), member.key()) == known.end())
      throw EJsonError(
          Format("%s: unknown setting \"%s\"", {std::string(what), std::string(member.key())}));
}

}  // namespace vd::tool
