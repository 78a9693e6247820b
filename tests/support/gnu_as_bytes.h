// The machine code GNU as makes of pieces of AT&T assembly text, for tests
// that compare generated x86-64 code with it (binutils, test-only).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace ZorvikTest {

inline std::string ReadBinaryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of each text (empty texts give none). Each piece goes into a
// 255-byte slot of .text (on a 256-byte boundary), ended and padded with
// int3, its length into a byte of .data. Empty on failure, with the failure
// added to the test.
inline std::vector<std::string> AssembleWithGnuAs(const std::vector<std::string>& texts) {
  TempDirectory folder;
  {
    std::ofstream source(folder / "cases.s");
    for (size_t i = 0; i < texts.size(); ++i) {
      source << ".text\n.balign 256, 0xcc\nstart" << i << ":\n" << texts[i] << "\nend" << i
             << ":\nint3\n.data\n.byte end" << i << " - start" << i << "\n";
    }
  }
  const std::string object = folder / "cases.o";
  const std::string command = "as --64 -o " + object + " " + (folder / "cases.s") +
                              " && objcopy -O binary --only-section=.text " + object + " " +
                              (folder / "text.bin") + " && objcopy -O binary --only-section=.data " +
                              object + " " + (folder / "lengths.bin");
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    return {};
  }
  const std::string text = ReadBinaryFile(folder / "text.bin");
  const std::string lengths = ReadBinaryFile(folder / "lengths.bin");
  if (lengths.size() != texts.size()) {
    ADD_FAILURE() << "as gave " << lengths.size() << " lengths for " << texts.size() << " pieces";
    return {};
  }
  std::vector<std::string> bytes;
  for (size_t i = 0; i < texts.size(); ++i) {
    bytes.push_back(text.substr(256 * i, static_cast<uint8_t>(lengths[i])));
  }
  return bytes;
}

}  // namespace ZorvikTest
