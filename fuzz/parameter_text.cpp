// Splits arbitrary parameter text into arguments: no overread, no argument
// longer than the text, and quoting the arguments back gives text that splits
// into the same arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/platform/pf_process.h"

namespace {

// Quotes one argument so that the splitting rules give it back unchanged.
std::string Quote(const std::string& argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the text ends at its first zero byte
  const std::vector<std::string> arguments = ZPlatform::SplitParameterText(text.c_str());
  size_t total = 0;
  std::string joined;
  for (const std::string& argument : arguments) {
    total += argument.size();
    joined += Quote(argument) + " ";
  }
  if (total > text.size()) {
    std::abort();
  }
  if (ZPlatform::SplitParameterText(joined.c_str()) != arguments) {
    std::abort();
  }
  return 0;
}
