// Splitting parameter text into arguments: no shell rules, only quotes.
#include "linux/platform/pf_process.h"

#include <gtest/gtest.h>

namespace {

// Feeds a table of parameter texts to SplitParameterText and compares the arguments it returns;
// shell characters such as $ and | come back as plain text.
TEST(PlatformProcessTest, ParameterTextSplitsOnBlanksAndQuotesOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"one two", {"one", "two"}},
      {"  \"two words\"  three ", {"two words", "three"}},
      {"a\"b c\"d", {"ab cd"}},
      {"$(touch x); rm -rf / | cat > y", {"$(touch", "x);", "rm", "-rf", "/", "|", "cat", ">", "y"}},
      {"C:\\path\\file.txt", {"C:\\path\\file.txt"}},
      {"\\\"quoted\\\"", {"\"quoted\""}},
      {"\"end\\\\\" next", {"end\\", "next"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZPlatform::SplitParameterText(c.text), c.arguments) << c.text;
  }
  // A null text gives no arguments, as an empty one does, while a bare pair of quotes gives one
  // empty argument.
  EXPECT_TRUE(ZPlatform::SplitParameterText(nullptr).empty());
}

}  // namespace
