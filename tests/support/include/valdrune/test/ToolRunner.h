// Runs a command-line tool as a user would and captures what it did.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vd::test {

// Gives a test its own folder and runs programs through the shell, collecting their output there.
// Tests derive from TToolTest: SetUp makes the folder that Path and Run work in, and TearDown
// deletes it. Run sends both output streams to files in that folder and returns their text in a
// TRun. A status of -1 means that there was no normal exit to read a status from.
struct TRun {
  int status = -1;  // the exit status
  std::string out, err;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  const std::string s = ReadAll(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder for one test, removed afterwards.
class TToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          (std::string("tooltest_") + info->test_suite_name() + "_" + info->name() + "_" +
           std::to_string(::getpid()));
    // A process that runs the same test again gets the same folder name, so leftovers are cleared
    // first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Runs `program` with `args`, each passed as one word.
  TRun Run(const std::string& program, std::initializer_list<std::string> args) const {
    auto quote = [](const std::string& s) {
      std::string q = "'";
      // The shell takes everything between single quotes literally except the quote itself, which
      // has to close, add an escaped quote and open again: it's becomes 'it'\''s'.
      for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return q + "'";
    };
    std::string cmd = quote(program);
    for (const std::string& a : args) cmd += " " + quote(a);
    const auto out = dir / ".stdout", err = dir / ".stderr";
    cmd += " >" + quote(out.string()) + " 2>" + quote(err.string());
    TRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    // Removed once read, so a test that walks the folder does not meet them.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
  }

  // Plants a link called `name` in the folder to a file outside what the tool is told of.
  void PlantLink(const std::string& name) const {
    WriteAll(dir / "outside.txt", "keep me");
    std::filesystem::create_symlink(std::filesystem::absolute(dir / "outside.txt"), dir / name);
  }
  // The tool replaced the planted link with a file of its own instead of writing through it.
  void ExpectLinkReplaced(const std::string& name) const {
    EXPECT_EQ(ReadAll(dir / "outside.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / name)) << name;
  }

  std::filesystem::path dir;
};

}  // namespace vd::test
