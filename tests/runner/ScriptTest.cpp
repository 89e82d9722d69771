#include "valdrune/runner/Script.h"

#include <gtest/gtest.h>

namespace vd::replay {
namespace {

struct TKeyLine {
  const char* Line;
  int64_t Code;
};

TEST(ScriptTest, KeysByNameOrCode) {
  const TKeyLine cases[] = {
      {"press Right", 0x27},  {"press F3", 0x72},       {"press A", 'A'},
      {"press Escape", 0x1B}, {"press escape", 0x1B},   {"press z", 'Z'},
      {"press Digit7", '7'},  {"press Numpad4", 0x64},  {"press F24", 0x87},
      {"press Enter", 0x0D},  {"press PageDown", 0x22}, {"press LShift", 0xA0},
      {"press 39", 39},       {"press 1", 1},           {"release Space", 0x20},
      {"press 65535", 65535},
  };
  for (const TKeyLine& c : cases) {
    std::vector<TCommand> commands;
    TScriptError error{};
    ASSERT_TRUE(ParseScript(c.Line, commands, error)) << c.Line << ": " << error.Reason;
    ASSERT_EQ(commands.size(), 1u) << c.Line;
    EXPECT_EQ(commands[0].A, c.Code) << c.Line;
  }
}

TEST(ScriptTest, AnUnknownKeyNameListsTheValidNames) {
  std::vector<TCommand> commands;
  TScriptError error{};
  EXPECT_FALSE(ParseScript("tick 1\npress Rigth  # typo\n", commands, error));
  EXPECT_EQ(error.Line, 2);
  EXPECT_EQ(error.Text, "press Rigth  # typo");
  EXPECT_NE(error.Reason.find("unknown key \"Rigth\""), std::string::npos) << error.Reason;
  for (const char* name : {" Right", " F3", " Escape", " A", " Digit0", " Numpad9", " F24"})
    EXPECT_NE(error.Reason.find(name), std::string::npos) << name;
  EXPECT_EQ(commands.size(), 1u);  // the line before stays

  // Neither a code out of range nor a second word is taken for a key; the reason is only
  // for names.
  for (const char* line : {"press 65536", "press -1", "press Right Left", "press"}) {
    commands.clear();
    error = {};
    EXPECT_FALSE(ParseScript(line, commands, error)) << line;
  }
}

}  // namespace
}  // namespace vd::replay
