#include "valdrune/game/GameState.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vd {

TForm1* Form1 = nullptr;
bool MouseOverPanel = false;
int32_t Mouse_Abs_X = 0, Mouse_Abs_Y = 0;
int32_t Mouse_X = 0, Mouse_Y = 0;
int32_t StartX = 0, StartY = 0;
int32_t EndX = 0, EndY = 0;
int32_t ScrollDX = 0, ScrollDY = 0;
TSprite* SelectedSprite = nullptr;

void ResetGameState() {
  MouseOverPanel = false;
  Mouse_Abs_X = Mouse_Abs_Y = 0;
  Mouse_X = Mouse_Y = 0;
  StartX = StartY = 0;
  EndX = EndY = 0;
  ScrollDX = ScrollDY = 0;
  SelectedSprite = nullptr;
}

namespace {
std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}
}  // namespace

std::function<std::tm()> LocalTimeNow = SystemLocalTime;

std::string OverlayTimeLocale;

namespace {
// UTF-8 to the overlay's 8-bit text: Latin-1 letters as they are (they are the same in
// Windows-1252), the spaces some locales put in times as a plain space, and '?' for what
// the code page cannot show (as Windows' own conversion to it does), so that a Greek
// "\xCE\xBC\xCE\xBC" or a Japanese date keeps its shape.
std::string Utf8ToLatin(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    uint32_t cp = b;
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (len > 1 && i + len <= in.size()) {
      cp = b & (0x7F >> len);
      for (size_t k = 1; k < len; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    }
    i += len;
    if (cp == 0xA0 || cp == 0x202F || cp == 0x2009)
      out += ' ';
    else if (cp < 0x80 || (cp >= 0xA1 && cp <= 0xFF))
      out += static_cast<char>(cp);
    else
      out += '?';
  }
  return out;
}

// The locale the time category of `name` comes from: `name` itself, or for "" the one the
// environment gives LC_TIME (LC_ALL, then LC_TIME, then LANG), as the C library takes it.
std::string TimeLocaleName(const std::string& name) {
  if (!name.empty()) return name;
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "C";
}

std::string MakeDateTimeText(const std::tm& t, const std::string& name) {
  // A locale object of its own, used only here: the process's locale stays as it is. Its
  // character type comes from the same locale as its time formats, so that CODESET names
  // the encoding strftime writes them in.
  constexpr int kMask = LC_TIME_MASK | LC_CTYPE_MASK;
  locale_t loc = newlocale(kMask, name.c_str(), static_cast<locale_t>(0));
  if (!loc) loc = newlocale(kMask, "C", static_cast<locale_t>(0));
  if (!loc) return {};
  std::string format = nl_langinfo_l(D_FMT, loc);
  format += ' ';
  format += nl_langinfo_l(T_FMT, loc);
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
  char text[256];
  size_t n = strftime_l(text, sizeof text, format.c_str(), &t, loc);
  freelocale(loc);
  return utf8 ? Utf8ToLatin(std::string(text, n)) : std::string(text, n);
}
}  // namespace

std::string LocalDateTimeText(const std::tm& t, const std::string& localeName) {
  // The overlay asks every frame for a text that changes once a second, and making it
  // takes a locale object: the last one made is kept, for the same time and locale name.
  static std::tm lastTime{};
  static std::string lastName, lastText;
  static bool made = false;
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string name = TimeLocaleName(localeName);
  const bool same = made && t.tm_sec == lastTime.tm_sec && t.tm_min == lastTime.tm_min &&
                    t.tm_hour == lastTime.tm_hour && t.tm_mday == lastTime.tm_mday &&
                    t.tm_mon == lastTime.tm_mon && t.tm_year == lastTime.tm_year &&
                    t.tm_wday == lastTime.tm_wday && t.tm_yday == lastTime.tm_yday &&
                    t.tm_isdst == lastTime.tm_isdst && name == lastName;
  if (!same) {
    lastText = MakeDateTimeText(t, name);
    lastTime = t;
    lastName = name;
    made = true;
  }
  return lastText;
}

}  // namespace vd
