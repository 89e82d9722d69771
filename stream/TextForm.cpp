/*
 * Converts a component stream between its binary form and an indented text form, in both
 * directions. Going to text, BinaryToText walks the records recursively through a TReader and
 * appends to one string. Going to binary, TextToBinary is a recursive-descent parser with one
 * token of lookahead that hands each construct to a TWriter as it is recognised, so no tree is
 * built. ParseObject and ParseValue start with their first token in tok_ and leave the one after
 * their construct there. Both classes count depth in a scope guard and give up at kMaxNesting.
 */
#include "valdrune/stream/TextForm.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "valdrune/stream/FloatText.h"
#include "valdrune/stream/Reader.h"
#include "valdrune/stream/Resource.h"
#include "valdrune/stream/Writer.h"

namespace vd {

// ---------------------------------------------------------------------------------------
// Binary to text

namespace {

constexpr size_t kStringPiece = 64;  // characters per line of a long string
constexpr size_t kBinaryLine = 32;   // bytes per line of binary data

std::string Indent(int level) {
  return std::string(static_cast<size_t>(level) * 2, ' ');
}

// The amount counts ten-thousandths, so 12500 becomes 1.25c and -5 becomes -0.0005c. The c suffix
// leads the number to ParseCurrency on the way back.
std::string CurrencyText(int64_t amount) {
  // Negating as unsigned also works for INT64_MIN, whose magnitude 2^63 does not fit an int64_t.
  uint64_t mag = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  std::string s = amount < 0 ? "-" : "";
  s += std::to_string(mag / 10000);
  std::string frac = std::to_string(mag % 10000);
  // The remainder comes without leading zeros: 120500 leaves 500, which must become 0500 before
  // trailing zeros go, or 12.05 would read 12.5.
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) s += "." + frac;
  return s + "c";
}

// Printable ASCII in quotes, everything else as #code.
template <class Unit>
std::string Quote(const Unit* units, size_t n) {
  // Quotes open and close as the text switches between printable and coded characters: It's and a
  // line feed give 'It''s'#10. A digit after a code opens a quote first, so it cannot be taken for
  // part of the code.
  std::string out;
  bool open = false;
  for (size_t i = 0; i < n; ++i) {
    // Through the unsigned type a byte above 127 gives its own value, such as #233, and not a huge
    // number from sign extension.
    uint32_t c = static_cast<std::make_unsigned_t<Unit>>(units[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (!open) out += '\'';
      open = true;
      out += static_cast<char>(c);
      if (c == '\'') out += '\'';
    } else {
      if (open) out += '\'';
      open = false;
      out += '#' + std::to_string(c);
    }
  }
  if (open) out += '\'';
  // Even an empty string needs a token, or no value would follow the equals sign.
  if (out.empty()) out = "''";
  return out;
}

class BinaryToText {
 public:
  explicit BinaryToText(TStream& input) : r_(input) {}

  std::string Run() {
    r_.ReadSignature();
    ConvertObject(0);
    return std::move(out_);
  }

 private:
  // Counts one level for as long as it lives, also when an exception unwinds, and so bounds the
  // recursion that the input can cause.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) {
      // The test precedes the increment: a constructor that throws gets no destructor call, so
      // depth_ must still be unchanged here.
      if (depth_ >= kMaxNesting) throw EReadError(msg::InvalidPropertyValue);
      ++depth_;
    }
    ~Nesting() { --depth_; }

   private:
    int& depth_;
  };

  // A record is an optional prefix, the class name, the object name, a list of properties and a
  // list of child objects, each list with its own end mark. The text puts the name first, as in
  // Button1: TButton, and an unnamed object shows just its class.
  void ConvertObject(int level) {
    Nesting n(depth_);
    uint8_t flags;
    int32_t childPos;
    r_.ReadPrefix(flags, childPos);
    std::string cls = r_.ReadStr();
    std::string name = r_.ReadStr();
    out_ += Indent(level);
    out_ += (flags & ffInherited) ? "inherited " : (flags & ffInline) ? "inline " : "object ";
    if (!name.empty()) out_ += name + ": ";
    out_ += cls;
    // The flag decides, not the number, so a stored position of 0 is still shown as [0].
    if (flags & ffChildPos) out_ += " [" + std::to_string(childPos) + "]";
    out_ += '\n';
    while (!r_.EndOfList()) ConvertProperty(level + 1);
    r_.ReadListEnd();
    while (!r_.EndOfList()) ConvertObject(level + 1);
    r_.ReadListEnd();
    out_ += Indent(level) + "end\n";
  }

  void ConvertProperty(int level) {
    out_ += Indent(level) + r_.ReadStr() + " = ";
    ConvertValue(level);
    out_ += '\n';
  }

  // Long strings are split into pieces joined by +, which ParseString puts together again: 130
  // characters give pieces of 64, 64 and 2. The split counts units before quoting, so a line can
  // be longer than 64 characters.
  template <class Unit>
  void WriteString(const std::basic_string<Unit>& s, int level) {
    if (s.size() <= kStringPiece) {
      out_ += Quote(s.data(), s.size());
      return;
    }
    for (size_t i = 0; i < s.size(); i += kStringPiece) {
      if (i > 0) out_ += " +\n" + Indent(level + 1);
      out_ += Quote(s.data() + i, std::min(kStringPiece, s.size() - i));
    }
  }

  // NextValue only looks at the tag. Typed reads such as ReadInteger or ReadString consume it
  // themselves, while the branches that fetch raw bits or walk a list must take it off with
  // ReadValue first.
  void ConvertValue(int level) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    switch (r_.NextValue()) {
      case ValueTag::List: {
        Nesting n(depth_);
        r_.ReadValue();
        out_ += '(';
        while (!r_.EndOfList()) {
          out_ += '\n' + Indent(level + 1);
          ConvertValue(level + 1);
        }
        r_.ReadListEnd();
        out_ += ')';
        return;
      }
      case ValueTag::Int8:
      case ValueTag::Int16:
      case ValueTag::Int32:
        out_ += std::to_string(r_.ReadInteger());
        return;
      case ValueTag::Extended: {
        // The stored bits, not a double: the text must give them back exactly.
        r_.ReadValue();
        TExtended80 x;
        r_.Read(x.data(), static_cast<int64_t>(x.size()));
        out_ += ExtendedToText(x);
        return;
      }
      case ValueTag::Single:
        r_.ReadValue();
        // The suffixes s, c and d keep the stored type: WriteFloatToken picks the tag from them,
        // and a float without one becomes an Extended.
        out_ += SingleToText(r_.ReadUInt32()) + "s";
        return;
      case ValueTag::Currency:
        out_ += CurrencyText(r_.ReadCurrency());
        return;
      case ValueTag::Date:
        r_.ReadValue();
        out_ += DoubleToText(r_.ReadUInt64()) + "d";
        return;
      case ValueTag::String:
      case ValueTag::LString:
        WriteString(r_.ReadString(), level);
        return;
      case ValueTag::WString:
        WriteString(r_.ReadWideString(), level);
        return;
      case ValueTag::Ident:
      case ValueTag::False:
      case ValueTag::True:
      case ValueTag::Nil:
      case ValueTag::Null:
        out_ += r_.ReadIdent();
        return;
      case ValueTag::Binary: {
        std::vector<uint8_t> bytes = r_.ReadBinary();
        out_ += '{';
        for (size_t i = 0; i < bytes.size(); ++i) {
          // A line starts before every 32nd byte, the first included, so empty data stays a bare
          // {}.
          if (i % kBinaryLine == 0) out_ += '\n' + Indent(level + 1);
          out_ += kHex[bytes[i] >> 4];
          out_ += kHex[bytes[i] & 15];
        }
        out_ += '}';
        return;
      }
      case ValueTag::Set: {
        std::vector<std::string> names = r_.ReadSet();
        out_ += '[';
        for (size_t i = 0; i < names.size(); ++i) out_ += (i ? ", " : "") + names[i];
        out_ += ']';
        return;
      }
      case ValueTag::Collection: {
        Nesting n(depth_);
        r_.ReadValue();
        out_ += '<';
        while (!r_.EndOfList()) {
          out_ += '\n' + Indent(level + 1) + "item";
          // An item may carry an integer ahead of its property list, shown as item [3]. It has to
          // be taken before ReadListBegin, which expects the list mark.
          ValueTag t = r_.NextValue();
          if (t == ValueTag::Int8 || t == ValueTag::Int16 || t == ValueTag::Int32)
            out_ += " [" + std::to_string(r_.ReadInteger()) + "]";
          r_.ReadListBegin();
          out_ += '\n';
          while (!r_.EndOfList()) ConvertProperty(level + 2);
          r_.ReadListEnd();
          out_ += Indent(level + 1) + "end";
        }
        r_.ReadListEnd();
        out_ += '>';
        return;
      }
    }
    // Reached only by a tag without a case above, as each case returns by itself.
    throw EReadError(msg::InvalidPropertyValue);
  }

  TReader r_;
  std::string out_;
  int depth_ = 0;
};

}  // namespace

std::string ObjectBinaryToText(TStream& input) {
  return BinaryToText(input).Run();
}

// Accepts a stream with or without a resource header. One byte is read to tell them apart, 0xFF
// being the marker that ReadResourceHeader checks, and the position is put back because both
// routes start from there. The input must therefore support seeking.
std::string ObjectStreamToText(TStream& input) {
  int64_t start = input.Position();
  uint8_t first = 0;
  bool header = input.Read(&first, 1) == 1 && first == 0xFF;
  input.SetPosition(start);
  if (header) ReadResourceHeader(input);
  return ObjectBinaryToText(input);
}

// ---------------------------------------------------------------------------------------
// Text to binary

namespace {

// Char covers a single character that starts no other token, so it is left to the parser to accept
// or refuse it.
enum class Tok { End, Symbol, Integer, Float, String, Char };

struct Token {
  Tok kind = Tok::End;
  std::string text;     // Symbol: the name; Float: the digits; Char: the character
  int64_t integer = 0;  // Integer
  char suffix = 0;      // Float: 's', 'c', 'd' or 0
  std::u16string str;   // String: code units
  bool wide = false;    // String: a code above 255
  int line = 1;
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// The result -1 marks a character that is no hex digit, which also ends the digit loops.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Lexer and parser share this class. While the parser judges tok_, pos_ stands just behind that
// token, and ParseBinary relies on this to read raw characters.
class TextToBinary {
 public:
  TextToBinary(std::string_view text, TStream& output) : src_(text), w_(output) {}

  void Run() {
    // Loads the first token, since ParseObject looks at tok_ at once.
    Next();
    w_.WriteSignature();
    ParseObject();
    if (tok_.kind != Tok::End) Error("End of text expected");
    // Flushed here because the writer's destructor swallows write errors; this way they reach the
    // caller.
    w_.FlushBuffer();
  }

 private:
  [[noreturn]] void Error(std::string_view what) const { ErrorAt(tok_.line, what); }
  // For faults found once the token is behind us, perhaps on an earlier line.
  [[noreturn]] static void ErrorAt(int line, std::string_view what) {
    throw EParserError(Format("%s on line %d", {what, line}));
  }

  // --- Lexer

  void SkipSpace() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      ++pos_;
    }
  }

  void Next() {
    SkipSpace();
    // A fresh token has kind End, so at the end of the text it is left as it is, and further calls
    // give End again.
    tok_ = Token();
    tok_.line = line_;
    if (pos_ >= src_.size()) return;
    // The order matters for signs: a minus before a digit belongs to the number, and either sign
    // before INF or NAN goes to LexNonFinite. Any other sign is a Char, which is how the + between
    // string pieces reaches ParseString.
    char c = src_[pos_];
    if (IsIdentStart(c)) {
      size_t start = pos_;
      while (pos_ < src_.size() && (IsIdentStart(src_[pos_]) || IsDigit(src_[pos_]))) ++pos_;
      tok_.kind = Tok::Symbol;
      tok_.text = std::string(src_.substr(start, pos_ - start));
    } else if (IsDigit(c) || (c == '-' && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1]))) {
      LexNumber();
    } else if ((c == '-' || c == '+') && (AtWord(pos_ + 1, "inf") || AtWord(pos_ + 1, "nan"))) {
      LexNonFinite();
    } else if (c == '$') {
      LexHexNumber();
    } else if (c == '\'' || c == '#') {
      LexString();
    } else {
      ++pos_;
      tok_.kind = Tok::Char;
      tok_.text = std::string(1, c);
    }
  }

  // A fraction, an exponent or a suffix makes a Float even if the value is whole: 5 is an Integer,
  // 5.0 and 5s are Floats.
  void LexNumber() {
    size_t start = pos_;
    if (src_[pos_] == '-') ++pos_;
    bool isFloat = false;
    auto digits = [&] {
      size_t d = pos_;
      while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
      return pos_ > d;
    };
    digits();
    // A point counts only with a digit behind it; in "12." it is left as the next token.
    if (pos_ + 1 < src_.size() && src_[pos_] == '.' && IsDigit(src_[pos_ + 1])) {
      ++pos_;
      digits();
      isFloat = true;
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      // An e without digits is no exponent, so the position goes back to it. LexSuffix then
      // rejects the number because a letter follows.
      size_t save = pos_++;
      if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
      if (digits())
        isFloat = true;
      else
        pos_ = save;
    }
    std::string number(src_.substr(start, pos_ - start));
    if (LexSuffix()) isFloat = true;
    if (isFloat) {
      tok_.kind = Tok::Float;
      tok_.text = std::move(number);
      return;
    }
    int64_t v = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    // 4294967295 is refused here, while the same bits can be given as $FFFFFFFF.
    if (r.ec != std::errc() || v < INT32_MIN || v > INT32_MAX) Error("Integer out of range");
    tok_.kind = Tok::Integer;
    tok_.integer = v;
  }

  // The width suffix of a float, if one follows; the number must end there.
  bool LexSuffix() {
    bool found = false;
    if (pos_ < src_.size()) {
      // Setting bit 0x20 turns a capital letter into a small one, so S, C and D count too. A
      // suffix must stand alone: 1.5s is accepted, 1.5sec is an error.
      char s = static_cast<char>(src_[pos_] | 0x20);
      bool alone =
          pos_ + 1 >= src_.size() || !(IsIdentStart(src_[pos_ + 1]) || IsDigit(src_[pos_ + 1]));
      if ((s == 's' || s == 'c' || s == 'd') && alone) {
        ++pos_;
        tok_.suffix = s;
        found = true;
      }
    }
    if (pos_ < src_.size() && (IsIdentStart(src_[pos_]) || IsDigit(src_[pos_])))
      Error("Invalid number");
    return found;
  }

  bool AtWord(size_t at, std::string_view word) const {
    // Callers pass a position no further than the end of the text, so the subtraction cannot wrap.
    // The word must be in lower case, as only the text is folded.
    if (src_.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if ((src_[at + i] | 0x20) != word[i]) return false;
    return true;
  }

  // +INF, -INF, +NAN, -NAN, a NaN with its fraction bits: +NAN($7FFF); a suffix may follow.
  void LexNonFinite() {
    size_t start = pos_;
    bool nan = AtWord(pos_ + 1, "nan");
    // Skips the sign and three letters. A bracketed part must close on the same line; its content
    // is kept in the token but not checked here.
    pos_ += 4;
    if (nan && pos_ < src_.size() && src_[pos_] == '(') {
      size_t close = src_.find(')', pos_);
      if (close == std::string_view::npos || src_.find('\n', pos_) < close) Error("Invalid number");
      pos_ = close + 1;
    }
    tok_.kind = Tok::Float;
    tok_.text = std::string(src_.substr(start, pos_ - start));
    LexSuffix();
  }

  // The digits give the bits of a 32-bit integer, so $7FFFFFFF is the largest value and $FFFFFFFF
  // is -1.
  void LexHexNumber() {
    ++pos_;
    size_t start = pos_;
    uint64_t v = 0;
    while (pos_ < src_.size() && HexValue(src_[pos_]) >= 0) {
      v = v * 16 + static_cast<uint64_t>(HexValue(src_[pos_]));
      // Tested after each digit, so v stays below 2^36 and the multiplication cannot overflow.
      if (v > UINT32_MAX) Error("Integer out of range");
      ++pos_;
    }
    if (pos_ == start) Error("Invalid number");
    tok_.kind = Tok::Integer;
    tok_.integer = static_cast<int32_t>(static_cast<uint32_t>(v));  // the 32-bit pattern
  }

  // Quoted parts and codes that touch each other form one token: 'It''s'#13#10 holds six units.
  void LexString() {
    tok_.kind = Tok::String;
    while (pos_ < src_.size() && (src_[pos_] == '\'' || src_[pos_] == '#')) {
      if (src_[pos_] == '#') {
        ++pos_;
        uint32_t code = 0;
        size_t start = pos_;
        if (pos_ < src_.size() && src_[pos_] == '$') {
          ++pos_;
          start = pos_;
          while (pos_ < src_.size() && HexValue(src_[pos_]) >= 0) {
            code = code * 16 + static_cast<uint32_t>(HexValue(src_[pos_++]));
            // The limit keeps a code within one UTF-16 unit and, tested after each digit, keeps
            // the sum from overflowing. A character beyond it takes two codes, a surrogate pair.
            if (code > 0xFFFF) Error("Invalid character code");
          }
        } else {
          while (pos_ < src_.size() && IsDigit(src_[pos_])) {
            code = code * 10 + static_cast<uint32_t>(src_[pos_++] - '0');
            if (code > 0xFFFF) Error("Invalid character code");
          }
        }
        if (pos_ == start) Error("Invalid character code");
        if (code > 255) tok_.wide = true;
        tok_.str += static_cast<char16_t>(code);
        continue;
      }
      ++pos_;  // the opening quote
      for (;;) {
        if (pos_ >= src_.size() || src_[pos_] == '\n' || src_[pos_] == '\r')
          Error("Unterminated string");
        char c = src_[pos_++];
        if (c == '\'') {
          if (pos_ < src_.size() && src_[pos_] == '\'') {
            ++pos_;
          } else {
            break;
          }
        }
        // Source bytes go in one by one and unsigned, so byte 0xE9 becomes unit 233 and a narrow
        // string gets the same byte back.
        tok_.str += static_cast<char16_t>(static_cast<unsigned char>(c));
      }
    }
  }

  // --- Parser

  bool IsSymbol(const char* s) const { return tok_.kind == Tok::Symbol && SameText(tok_.text, s); }
  bool IsChar(char c) const { return tok_.kind == Tok::Char && tok_.text[0] == c; }
  void Expect(char c) {
    if (!IsChar(c)) Error(Format("'%s' expected", {std::string(1, c)}));
    Next();
  }
  std::string Identifier() {
    if (tok_.kind != Tok::Symbol) Error("Identifier expected");
    // The text is moved out first because Next replaces tok_.
    std::string s = std::move(tok_.text);
    Next();
    return s;
  }
  std::string DottedIdentifier() {
    std::string s = Identifier();
    while (IsChar('.')) {
      Next();
      s += '.';
      s += Identifier();
    }
    return s;
  }
  int32_t IntegerValue() {
    if (tok_.kind != Tok::Integer) Error("Integer expected");
    // Both number lexers keep the value within 32 bits, so the cast loses nothing.
    auto v = static_cast<int32_t>(tok_.integer);
    Next();
    return v;
  }
  bool AtObject() const {
    return IsSymbol("object") || IsSymbol("inherited") || IsSymbol("inline");
  }

  class Nesting {
   public:
    explicit Nesting(TextToBinary& p) : p_(p) {
      if (p_.depth_ >= kMaxNesting) p_.Error("Nesting too deep");
      ++p_.depth_;
    }
    ~Nesting() { --p_.depth_; }

   private:
    TextToBinary& p_;
  };

  // In "object Button1: TButton [2]" the first identifier is taken for the class until a colon
  // shows that it was the name. The lines are noted on the way because the length checks run when
  // those tokens are already gone.
  void ParseObject() {
    Nesting n(*this);
    uint8_t flags = 0;
    if (IsSymbol("inherited"))
      flags = ffInherited;
    else if (IsSymbol("inline"))
      flags = ffInline;
    else if (!IsSymbol("object"))
      Error("'object' expected");
    Next();
    int clsLine = tok_.line, nameLine = tok_.line;
    std::string name, cls = Identifier();
    if (IsChar(':')) {
      Next();
      name = std::move(cls);
      clsLine = tok_.line;
      cls = Identifier();
    }
    int32_t childPos = 0;
    if (IsChar('[')) {
      Next();
      childPos = IntegerValue();
      Expect(']');
      flags |= ffChildPos;
    }
    // A record without a prefix starts with the class name's length byte, which a reader
    // takes for a prefix from 0xF0 on; longer names would be cut and read wrongly.
    if (cls.size() > (flags != 0 ? 255u : 239u)) ErrorAt(clsLine, "Class name too long");
    if (name.size() > 255) ErrorAt(nameLine, "Name too long");
    w_.WritePrefix(flags, childPos);
    // The stream has the class before the name, the reverse of the text.
    w_.WriteStr(cls);
    w_.WriteStr(name);
    while (!AtObject() && !IsSymbol("end")) ParseProperty();
    // Closes the properties. From here to end only objects may follow, so a property after a child
    // fails in ParseObject.
    w_.WriteListEnd();
    while (!IsSymbol("end")) ParseObject();
    w_.WriteListEnd();
    Next();
  }

  void ParseProperty() {
    const int line = tok_.line;
    std::string name = DottedIdentifier();
    if (name.size() > 255) ErrorAt(line, "Property name too long");
    Expect('=');
    w_.WriteStr(name);
    ParseValue();
  }

  // `inList`: an element of a list, where a Null would end the list instead.
  void ParseValue(bool inList = false) {
    const int line = tok_.line;
    switch (tok_.kind) {
      case Tok::Integer:
        w_.WriteInteger(tok_.integer);
        Next();
        return;
      case Tok::Float:
        WriteFloatToken();
        Next();
        return;
      case Tok::String:
        return ParseString();
      case Tok::Symbol: {
        // WriteIdent gives True, False and nil tags of their own but not Null, so Null is caught
        // here.
        std::string ident = DottedIdentifier();
        if (SameText(ident, "Null")) {
          if (inList) ErrorAt(line, "Null cannot be stored in a list");
          return w_.WriteValue(ValueTag::Null);
        }
        if (ident.size() > 255) ErrorAt(line, "Identifier too long");
        return w_.WriteIdent(ident);
      }
      case Tok::Char:
        break;
      case Tok::End:
        Error("Value expected");
    }
    if (IsChar('[')) return ParseSet();
    if (IsChar('(')) {
      Nesting n(*this);
      Next();
      // Elements stand side by side without separators. A missing bracket still ends the loop, as
      // ParseValue throws at the end of the text.
      w_.WriteListBegin();
      while (!IsChar(')')) ParseValue(true);
      Next();
      return w_.WriteListEnd();
    }
    if (IsChar('{')) return ParseBinary();
    if (IsChar('<')) return ParseCollection();
    Error("Value expected");
  }

  // Each width is rounded from the decimal text itself, never through another width.
  void WriteFloatToken() {
    // This refers into tok_, so Next may be called only after the method returns.
    const std::string& s = tok_.text;
    switch (tok_.suffix) {
      case 'c':
        return w_.WriteCurrency(ParseCurrency(s));
      case 's': {
        uint32_t bits = 0;
        if (!TextToSingle(s, bits)) Error("Invalid number");
        w_.WriteValue(ValueTag::Single);
        return w_.WriteUInt32(bits);
      }
      case 'd': {
        uint64_t bits = 0;
        if (!TextToDouble(s, bits)) Error("Invalid number");
        w_.WriteValue(ValueTag::Date);
        return w_.WriteUInt64(bits);
      }
      default: {
        TExtended80 x{};
        if (!TextToExtended(s, x)) Error("Invalid number");
        w_.WriteValue(ValueTag::Extended);
        return w_.Write(x.data(), x.size());
      }
    }
  }

  // A currency amount, exact: at most 4 decimals, no exponent; from
  // -922337203685477.5808 to 922337203685477.5807.
  int64_t ParseCurrency(const std::string& s) {
    size_t i = 0;
    bool negative = s[i] == '-';
    if (negative) ++i;
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
    uint64_t v = 0;
    int decimals = -1;
    // Appends one digit. Error does not return, so a value that overflowed or passed the limit is
    // never used.
    auto push = [&](int digit) {
      if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, unsigned(digit), &v) ||
          v > limit)
        Error("Invalid currency value");
    };
    // Here decimals is -1 until a point is seen. For 1.25 the digits give 125 with decimals at 2,
    // and two zeros then make 12500; 3 gets four zeros and becomes 30000. An exponent, INF or NAN
    // fails the digit test.
    for (; i < s.size(); ++i) {
      if (s[i] == '.') {
        decimals = 0;
        continue;
      }
      if (!IsDigit(s[i]) || decimals == 4) Error("Invalid currency value");
      push(s[i] - '0');
      if (decimals >= 0) ++decimals;
    }
    for (int k = decimals < 0 ? 0 : decimals; k < 4; ++k) push(0);
    return static_cast<int64_t>(negative ? 0 - v : v);  // 2^63 wraps to the smallest amount
  }

  void ParseString() {
    std::u16string s;
    bool wide = false;
    for (;;) {
      s += tok_.str;
      // One wide piece makes the whole string wide.
      wide = wide || tok_.wide;
      Next();
      if (!IsChar('+')) break;
      Next();
      if (tok_.kind != Tok::String) Error("String expected");
    }
    if (wide) return w_.WriteWideString(s);
    std::string bytes(s.size(), '\0');
    // No piece was wide, so each unit is at most 255 and fits a byte.
    for (size_t i = 0; i < s.size(); ++i) bytes[i] = static_cast<char>(s[i]);
    w_.WriteString(bytes);
  }

  void ParseSet() {
    Next();
    std::vector<std::string> names;
    // An empty pair of brackets is an empty set; after a comma another name must follow.
    if (!IsChar(']')) {
      for (;;) {
        const int line = tok_.line;
        names.push_back(Identifier());
        if (names.back().size() > 255) ErrorAt(line, "Identifier too long");
        if (!IsChar(',')) break;
        Next();
      }
    }
    Expect(']');
    w_.WriteSet(names);
  }

  void ParseBinary() {
    // Read the digits straight from the text: they are not tokens of their own.
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. White space may fall even inside a
    // pair, so "4 F" is 0x4F. Next must not run before this loop, as it would take the first
    // digits for a token.
    int high = -1;
    for (;;) {
      // At this point tok_ is still the opening brace, so a missing end is reported where the data
      // began. The other errors first move tok_.line to the place they were found.
      if (pos_ >= src_.size()) Error("'}' expected");
      char c = src_[pos_++];
      if (c == '}') break;
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      int v = HexValue(c);
      if (v < 0) {
        tok_.line = line_;
        Error("Invalid binary value");
      }
      if (high < 0) {
        high = v;
      } else {
        bytes.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    if (high >= 0) {
      tok_.line = line_;
      Error("Invalid binary value");
    }
    w_.WriteBinary(bytes.data(), bytes.size());
    Next();
  }

  // An item is an optional integer and a property list. Anything other than another item must be
  // the closing bracket.
  void ParseCollection() {
    Nesting n(*this);
    Next();
    w_.WriteValue(ValueTag::Collection);
    while (IsSymbol("item")) {
      Next();
      if (IsChar('[')) {
        Next();
        w_.WriteInteger(IntegerValue());
        Expect(']');
      }
      w_.WriteListBegin();
      while (!IsSymbol("end")) ParseProperty();
      Next();
      w_.WriteListEnd();
    }
    Expect('>');
    w_.WriteListEnd();
  }

  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
  TWriter w_;
  int depth_ = 0;
};

}  // namespace

// After an error the output may already hold the start of the stream, since the writer's
// destructor flushes what was buffered.
void ObjectTextToBinary(std::string_view text, TStream& output) {
  TextToBinary(text, output).Run();
}

}  // namespace vd
