// A small JSON reader for the replay driver's state dumps.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vd::testing {

// Parses a whole JSON text into a tree of values and gives typed access to it. The private parsing
// functions share one index into the text, each leaving it just past what it consumed, and
// ParseValue calls itself for nested values. Wrong kinds, missing members and malformed text end
// in exceptions, so a test can chain accessors without checking each step.
class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  static Json Parse(const std::string& text) {
    size_t at = 0;
    Json v = ParseValue(text, at);
    SkipSpace(text, at);
    if (at != text.size()) throw std::runtime_error("JSON: text after the value");
    return v;
  }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  double Number() const { return Expect(Kind::Number).number_; }
  // The number is held as a double, so a fraction is cut toward zero and integers beyond 2^53 may
  // lose their last digits.
  int64_t Int() const { return static_cast<int64_t>(Number()); }
  bool Bool() const { return Expect(Kind::Bool).bool_; }
  const std::string& Str() const { return Expect(Kind::String).string_; }
  const std::vector<Json>& Items() const { return Expect(Kind::Array).items_; }
  size_t Size() const { return Items().size(); }
  // The index is checked: at() throws std::out_of_range past the end.
  const Json& operator[](size_t i) const { return Items().at(i); }
  // The result refers into this object's map, so it must not outlive the object.
  const Json& operator[](const char* key) const {
    const auto& m = Expect(Kind::Object).members_;
    auto it = m.find(key);
    if (it == m.end()) throw std::runtime_error(std::string("JSON: no member ") + key);
    return it->second;
  }
  bool Has(const char* key) const { return Expect(Kind::Object).members_.count(key) > 0; }
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (const Json& j : Items()) out.push_back(j.Str());
    return out;
  }

 private:
  // Accessors go through here, so reading a field that does not belong to the kind throws instead
  // of giving its default.
  const Json& Expect(Kind k) const {
    if (kind_ != k) throw std::runtime_error("JSON: value of another kind");
    return *this;
  }
  static void SkipSpace(const std::string& t, size_t& at) {
    while (at < t.size() && (t[at] == ' ' || t[at] == '\n' || t[at] == '\r' || t[at] == '\t')) ++at;
  }
  // Skips white space, then requires and consumes c.
  static void Want(const std::string& t, size_t& at, char c) {
    SkipSpace(t, at);
    if (at >= t.size() || t[at] != c) throw std::runtime_error(std::string("JSON: expected ") + c);
    ++at;
  }
  static std::string ParseString(const std::string& t, size_t& at) {
    Want(t, at, '"');
    std::string out;
    while (at < t.size() && t[at] != '"') {
      char c = t[at++];
      if (c == '\\') {
        // A backslash as the last character leaves the loop, and the Want below then throws for
        // the missing closing quote.
        if (at >= t.size()) break;
        char e = t[at++];
        if (e == 'u') {
          const unsigned code = std::stoul(t.substr(at, 4), nullptr, 16);
          at += 4;
          out += static_cast<char>(code);  // the dumps escape control characters only
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
      } else {
        out += c;
      }
    }
    Want(t, at, '"');
    return out;
  }
  static Json ParseValue(const std::string& t, size_t& at) {
    SkipSpace(t, at);
    if (at >= t.size()) throw std::runtime_error("JSON: no value");
    Json v;
    const char c = t[at];
    if (c == '{') {
      v.kind_ = Kind::Object;
      ++at;
      SkipSpace(t, at);
      // At the end of the text t[at] is the string's terminating null, which matches no bracket,
      // so the parsing below throws on the missing piece.
      if (t[at] == '}') return ++at, v;
      for (;;) {
        std::string key = ParseString(t, at);
        Want(t, at, ':');
        // emplace keeps the first value when a key is repeated.
        v.members_.emplace(key, ParseValue(t, at));
        SkipSpace(t, at);
        if (t[at] == ',') {
          ++at;
          continue;
        }
        Want(t, at, '}');
        return v;
      }
    }
    if (c == '[') {
      v.kind_ = Kind::Array;
      ++at;
      SkipSpace(t, at);
      if (t[at] == ']') return ++at, v;
      for (;;) {
        v.items_.push_back(ParseValue(t, at));
        SkipSpace(t, at);
        if (t[at] == ',') {
          ++at;
          continue;
        }
        Want(t, at, ']');
        return v;
      }
    }
    if (c == '"') {
      v.kind_ = Kind::String;
      v.string_ = ParseString(t, at);
      return v;
    }
    for (const char* word : {"true", "false", "null"}) {
      const std::string w = word;
      // This matches a prefix: for "truex" it consumes "true", and Parse then throws for the text
      // left over.
      if (t.compare(at, w.size(), w) == 0) {
        at += w.size();
        v.kind_ = w == "null" ? Kind::Null : Kind::Bool;
        v.bool_ = w == "true";
        return v;
      }
    }
    char* end = nullptr;
    v.number_ = std::strtod(t.c_str() + at, &end);
    // strtod leaves end at its start when it finds no number. That also catches a comma before a
    // closing bracket, as ']' begins no value.
    if (end == t.c_str() + at) throw std::runtime_error("JSON: bad value");
    at = static_cast<size_t>(end - t.c_str());
    v.kind_ = Kind::Number;
    return v;
  }

  Kind kind_ = Kind::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<Json> items_;
  std::map<std::string, Json> members_;
};

}  // namespace vd::testing
