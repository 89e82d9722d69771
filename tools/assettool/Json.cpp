#include "tools/assettool/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vd::tool {

TJson& TJson::Push(TJson value) {
  array_.push_back(std::move(value));
  return array_.back();
}

TJson& TJson::Set(const std::string& name, TJson value) {
  for (Member& m : object_)
    if (m.first == name) {
      m.second = std::move(value);
      return *this;
    }
  object_.emplace_back(name, std::move(value));
  return *this;
}

namespace {
[[noreturn]] void WrongKind(std::string_view what, const char* expected) {
  throw EJsonError(Format("%s must be %s", {std::string(what), expected}));
}
}  // namespace

bool TJson::AsBool(std::string_view what) const {
  if (kind_ != Kind::Bool) WrongKind(what, "true or false");
  return int_ != 0;
}

int64_t TJson::AsInteger(std::string_view what) const {
  if (kind_ != Kind::Integer) WrongKind(what, "an integer");
  return int_;
}

int64_t TJson::AsInteger(std::string_view what, int64_t lo, int64_t hi) const {
  if (kind_ != Kind::Integer || int_ < lo || int_ > hi)
    throw EJsonError(
        Format("%s must be an integer from %d to %d",
               {std::string(what), static_cast<long long>(lo), static_cast<long long>(hi)}));
  return int_;
}

const std::string& TJson::AsString(std::string_view what) const {
  if (kind_ != Kind::String) WrongKind(what, "a string");
  return str_;
}

const std::vector<TJson>& TJson::AsArray(std::string_view what) const {
  if (kind_ != Kind::Array) WrongKind(what, "an array");
  return array_;
}

const std::vector<TJson::Member>& TJson::AsObject(std::string_view what) const {
  if (kind_ != Kind::Object) WrongKind(what, "an object");
  return object_;
}

const TJson* TJson::Find(std::string_view name) const {
  for (const Member& m : object_)
    if (m.first == name) return &m.second;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Writing

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

void TJson::DumpTo(std::string& out, int level) const {
  const std::string inner(static_cast<size_t>(level + 1) * 2, ' ');
  switch (kind_) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += int_ ? "true" : "false";
      return;
    case Kind::Integer:
      out += std::to_string(int_);
      return;
    case Kind::Float: {
      if (!std::isfinite(float_)) {
        out += "null";  // JSON has no infinities
        return;
      }
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g", float_);
      out += buf;
      return;
    }
    case Kind::String:
      out += JsonQuote(str_);
      return;
    case Kind::Array:
      if (array_.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < array_.size(); ++i) {
        out += inner;
        array_[i].DumpTo(out, level + 1);
        out += i + 1 < array_.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<size_t>(level) * 2, ' ') + "]";
      return;
    case Kind::Object:
      if (object_.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < object_.size(); ++i) {
        out += inner + JsonQuote(object_[i].first) + ": ";
        object_[i].second.DumpTo(out, level + 1);
        out += i + 1 < object_.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<size_t>(level) * 2, ' ') + "}";
      return;
  }
}

std::string TJson::Dump() const {
  std::string out;
  DumpTo(out, 0);
  return out + "\n";
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  TJson Document() {
    TJson v = Value(0);
    Space();
    if (pos_ != text_.size()) Fail("text after the end of the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    throw EJsonError(Format("line %d: %s", {line, what}));
  }

  void Space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool Take(char c) {
    Space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) Fail(std::string("'") + c + "' expected");
  }

  bool Word(std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  TJson Value(int depth) {
    if (depth > 64) Fail("values nest too deeply");
    Space();
    if (pos_ >= text_.size()) Fail("value expected");
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      TJson obj = TJson::Object();
      if (Take('}')) return obj;
      do {
        Space();
        if (pos_ >= text_.size() || text_[pos_] != '"') Fail("member name expected");
        std::string name = String();
        if (obj.Find(name)) Fail("member \"" + name + "\" given twice");
        Expect(':');
        obj.Set(name, Value(depth + 1));
      } while (Take(','));
      Expect('}');
      return obj;
    }
    if (c == '[') {
      ++pos_;
      TJson arr = TJson::Array();
      if (Take(']')) return arr;
      do arr.Push(Value(depth + 1));
      while (Take(','));
      Expect(']');
      return arr;
    }
    if (c == '"') return TJson(String());
    if (Word("true")) return TJson(true);
    if (Word("false")) return TJson(false);
    if (Word("null")) return TJson();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    Fail("value expected");
  }

  TJson Number() {
    const size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    bool integral = true;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c >= '0' && c <= '9') {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        integral = false;
        ++pos_;
      } else {
        break;
      }
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      int64_t v = 0;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) return TJson(v);
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ec != std::errc() || r.ptr != last) Fail("bad number");
    return TJson(d);
  }

  unsigned Hex4() {
    if (text_.size() - pos_ < 4) Fail("bad \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return v;
  }

  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string String() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("unterminated string");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!Word("\\u")) Fail("unpaired surrogate");
            const uint32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail("unpaired surrogate");
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail("bad escape in a string");
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

TJson TJson::Parse(std::string_view text) {
  return Parser(text).Document();
}

}  // namespace vd::tool
