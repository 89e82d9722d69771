#include "valdrune/runner/Script.h"

#include <charconv>
#include <limits>
#include <sstream>

#include "valdrune/window/KeyCodes.h"

namespace vd::replay {

namespace {

// The whole word must be a decimal number: "12x" stops before the end and fails. A number outside
// the range has already been stored in out when the answer is false.
bool Integer(const std::string& word, int64_t lo, int64_t hi, int64_t& out) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && p == end && out >= lo && out <= hi;
}

// A key as a code (0..65535) or a name; an unknown name sets `reason` to the list of names.
bool Key(const std::string& word, int64_t& out, std::string& reason) {
  if (Integer(word, 0, 0xFFFF, out)) return true;
  const int32_t code = VirtualKeyFromName(word);
  if (code >= 0) {
    out = code;
    return true;
  }
  reason = "unknown key \"" + word + "\"; keys are codes 0..65535 or one of:";
  for (const std::string& name : VirtualKeyNames()) reason += " " + name;
  return false;
}

bool ParseLine(const std::vector<std::string>& w, TCommand& c, std::string& reason) {
  using K = TCommand::TKind;
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  const std::string& verb = w[0];
  const size_t n = w.size();
  if (verb == "tick") {
    c.Kind = K::Tick;
    return n == 2 && Integer(w[1], 0, std::numeric_limits<int64_t>::max(), c.A);
  }
  if (verb == "move") {
    c.Kind = K::Move;
    return n == 3 && Integer(w[1], kMin32, kMax32, c.A) && Integer(w[2], kMin32, kMax32, c.B);
  }
  if (verb == "down" || verb == "up") {
    c.Kind = verb == "down" ? K::Down : K::Up;
    if (n != 4) return false;
    if (w[1] == "left")
      c.A = 0;
    else if (w[1] == "right")
      c.A = 1;
    else if (w[1] == "middle")
      c.A = 2;
    else
      return false;
    return Integer(w[2], kMin32, kMax32, c.B) && Integer(w[3], kMin32, kMax32, c.C);
  }
  if (verb == "press" || verb == "release") {
    c.Kind = verb == "press" ? K::Press : K::Release;
    return n == 2 && Key(w[1], c.A, reason);
  }
  if (verb == "joy") {
    if (n == 4 && w[1] == "axis") {
      c.Kind = K::JoyAxis;
      return Integer(w[2], -32768, 32767, c.A) && Integer(w[3], -32768, 32767, c.B);
    }
    if (n == 4 && w[1] == "button" && (w[3] == "down" || w[3] == "up")) {
      c.Kind = K::JoyButton;
      c.B = w[3] == "down";
      return Integer(w[2], 1, 32, c.A);
    }
    return false;
  }
  if (verb == "focus") {
    c.Kind = K::Focus;
    if (n != 2 || (w[1] != "lost" && w[1] != "gained")) return false;
    c.B = w[1] == "gained";
    return true;
  }
  if (verb == "screenshot" || verb == "state") {
    c.Kind = verb == "state" ? K::State : K::Screenshot;
    if (n != 2) return false;
    c.File = w[1];
    return true;
  }
  return false;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<TCommand>& commands, TScriptError& error) {
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string code = line.substr(0, line.find('#'));
    std::istringstream words(code);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    TCommand c;
    c.Line = number;
    std::string reason;
    if (!ParseLine(w, c, reason)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      error = {number, line, reason};
      return false;
    }
    commands.push_back(std::move(c));
  }
  return true;
}

}  // namespace vd::replay
