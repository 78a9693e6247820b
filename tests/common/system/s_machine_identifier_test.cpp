// The machine identifier's frozen shape and its stability, and environment
// variable texts.
#include "common/system/s_machine_identifier.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "linux/platform/pf_machine.h"
#include "support/scoped_env.h"
#include "support/temp_directory.h"

namespace {

using SSystem::SString;

// Accepts digits and the capitals A to F only. Lower case fails, and so does an empty text. The
// cast keeps isdigit defined for characters with a negative value.
bool IsUpperHex(const std::string& text) {
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) {
      return false;
    }
  }
  return !text.empty();
}

// The documented rule, read independently: /etc/machine-id as text and the
// interfaces from /sys/class/net.
std::string Expected() {
  std::string expected;
  std::string line;
  std::ifstream machineId("/etc/machine-id");
  // A first line shorter than 8 characters adds nothing, and the identifier then consists of the
  // address alone.
  if (std::getline(machineId, line) && line.size() >= 8) {
    for (char c : line.substr(0, 8)) {
      expected += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  long bestIndex = -1;
  std::string bestAddress;
  std::error_code error;
  // With the error code a directory that cannot be opened gives an empty walk instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
    long index = 0;
    unsigned long flags = 0;
    std::string address;
    std::ifstream(entry.path() / "ifindex") >> index;
    // The file holds hexadecimal text, and the hex manipulator also accepts a 0x prefix.
    std::ifstream(entry.path() / "flags") >> std::hex >> flags;
    std::ifstream(entry.path() / "address") >> address;
    std::string hex;
    for (char c : address) {
      if (c != ':') {
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    // Skips interfaces with flag 0x8 set and those whose address is missing or all zeros. Among
    // the rest the lowest index wins whatever the directory order: after index 3, index 2 replaces
    // it, while a later 5 is passed over.
    if ((flags & 0x8) != 0 || hex.empty() || hex.find_first_not_of('0') == std::string::npos ||
        (bestIndex >= 0 && index >= bestIndex)) {
      continue;
    }
    bestIndex = index;
    bestAddress = hex;
  }
  if (!bestAddress.empty()) {
    // The @ stands only between two parts that are both present.
    expected += (expected.empty() ? "" : "@") + bestAddress;
  }
  return expected;
}

TEST(MachineIdentifierTest, ShapeAndStability) {
  SString first;
  SString second;
  // The function returns the very string it was given, not a copy.
  EXPECT_EQ(&SSystem::GetMachineIdentifier(first), &first);
  SSystem::GetMachineIdentifier(second);
  EXPECT_EQ(first, second);
  const std::string text = first.GetMultiByte();
  EXPECT_EQ(text, Expected());

  const size_t at = text.find('@');
  if (at != std::string::npos) {
    // Eight digits fill positions 0 to 7, so the separator is at 8 and the address starts at 9.
    EXPECT_EQ(at, 8u);
    EXPECT_TRUE(IsUpperHex(text.substr(0, 8))) << text;
    const std::string address = text.substr(9);
    EXPECT_TRUE(IsUpperHex(address)) << text;
    // Two digits per address byte, so the count must be even.
    EXPECT_EQ(address.size() % 2, 0u);
    EXPECT_NE(address, std::string(address.size(), '0'));
  } else if (!text.empty()) {
    EXPECT_TRUE(IsUpperHex(text)) << text;
  }
}

TEST(MachineIdentifierTest, MachineIdFileDigits) {
  ZorvikTest::TempDirectory directory;
  const struct {
    const char* content;
    bool ok;
    const char* digits;
  } cases[] = {
      {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", true, "3d1219c7c4c5404aaa1f6d2a48adfda4"},
      {"0000ABCD", true, "0000ABCD"},
      {"\n", false, ""},
      {"xyz", false, ""},
  };
  for (const auto& c : cases) {
    const std::string path = directory / "machine-id";
    // The temporary stream is closed at the end of this statement, so the whole content is on disk
    // before it is read.
    std::ofstream(path) << c.content;
    std::string digits;
    EXPECT_EQ(ZPlatform::ReadMachineId(digits, path.c_str()), c.ok) << c.content;
    // The digits come back in the case they were written, without the line end, and a refused file
    // leaves the string empty.
    EXPECT_EQ(digits, c.digits);
  }
  std::string digits;
  EXPECT_FALSE(ZPlatform::ReadMachineId(digits, (directory / "missing").c_str()));
}

TEST(EnvironmentVariableTextTest, SetEmptyAndMissing) {
  // Starts filled, so that a call which leaves the string alone cannot pass for one that sets it.
  SString out(u"stale");
  {
    ZorvikTest::ScopedEnv set("ZORVIK_TEST_VARIABLE", "値 value");
    const char16_t* text = SSystem::GetEnvironmentVariableText(u"ZORVIK_TEST_VARIABLE", out);
    ASSERT_NE(text, nullptr);
    // The result points into out itself, so it holds only as long as out is neither changed nor
    // destroyed.
    EXPECT_EQ(text, out.GetString());
    EXPECT_EQ(out, SString(u"値 value"));
  }
  {
    ZorvikTest::ScopedEnv empty("ZORVIK_TEST_VARIABLE", "");
    // A variable set to an empty text is answered like a missing one: null, with out cleared.
    EXPECT_EQ(SSystem::GetEnvironmentVariableText(u"ZORVIK_TEST_VARIABLE", out), nullptr);
    EXPECT_TRUE(out.IsEmpty());
  }
  // Filled again because the call before emptied it.
  out = u"stale";
  ZorvikTest::ScopedEnv missing("ZORVIK_TEST_VARIABLE", nullptr);
  EXPECT_EQ(SSystem::GetEnvironmentVariableText(u"ZORVIK_TEST_VARIABLE", out), nullptr);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(SSystem::GetEnvironmentVariableText(nullptr, out), nullptr);
}

}  // namespace
