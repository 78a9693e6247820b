// The fixture of the file and stream class tests: a machine with the file
// classes, scripts run against a temporary folder ("$D" in a script stands
// for it), and the folder's files read and written as bytes.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "common/system/s_initialize.h"
#include "pl_script_support.h"
#include "support/temp_directory.h"

namespace PalimorTest {

class StreamClassTest : public ScriptTest {
 protected:
  // The openers reach paths through the engine's URL opener.
  static void SetUpTestSuite() { SSystem::Initialize(); }
  static void TearDownTestSuite() { SSystem::Finalize(); }

  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x4));
    context = new Palimor::PLContext(machine);
  }

  // The script with every "$D" replaced by the folder.
  std::string InFolder(std::string source) const {
    for (size_t at = source.find("$D"); at != std::string::npos; at = source.find("$D", at)) {
      source.replace(at, 2, folder.Path());
    }
    return source;
  }
  std::string RunIn(const std::string& source, bool declare = true) { return Run(InFolder(source), declare); }
  // RunIn on a fresh machine.
  std::string RunFresh(const std::string& source) {
    TearDown();
    SetUp();
    return RunIn(source);
  }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The bytes as upper-case hexadecimal pairs joined by blanks.
  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
      if (!text.empty()) {
        text += ' ';
      }
      text += digits[byte >> 4];
      text += digits[byte & 15];
    }
    return text;
  }

  // One script case over a fresh machine and folder contents: the file
  // "in.bin" holds input; the expected text ("$D" replaced as in scripts)
  // is the result, or the bytes of "out.bin" as Hex when output is set.
  struct FileRow {
    std::string input;
    const char* source;
    const char* expected;
    bool output;
  };
  void RunFileRows(const FileRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      std::remove((folder / "out.bin").c_str());
      WriteFile("in.bin", rows[i].input);
      std::string result = RunIn(rows[i].source);
      std::string actual = rows[i].output ? Hex(ReadFile("out.bin")) : result;
      EXPECT_EQ(InFolder(rows[i].expected), actual) << rows[i].source << " -> " << result;
    }
  }

  ZorvikTest::TempDirectory folder;
};

}  // namespace PalimorTest
