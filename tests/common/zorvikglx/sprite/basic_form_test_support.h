// Helpers of the basic-form tests: documents parsed from text, resources
// served from memory, and a sprite that records the commands a form sends.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "sprite_test_support.h"

namespace basic_form_test {

// Named files held in memory; any other name does not open.
class MemoryOpener : public SSystem::SFileOpener {
 public:
  std::map<std::u16string, std::vector<uint8_t>> files;
  std::vector<std::u16string> opened;

  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned) override {
    opened.emplace_back(path);
    auto found = files.find(path);
    if (found == files.end()) {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(found->second.data(), static_cast<unsigned>(found->second.size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
  bool IsExistingFile(const char16_t* path) override { return files.count(path) != 0; }
  int QueryFileState(const char16_t*, SSystem::FILE_STATE*) override { return 1; }
  void ListFiles(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
};

// Reads text as a document into parser; the result of ReadDocument.
inline int ReadText(ZorvikGL::ZGLBasicFormParser& parser, const std::string& text) {
  SSystem::SXMLDocument document;
  if (document.ReadDocument(text.data(), text.size(), nullptr) != 0) {
    return -1;
  }
  return parser.ReadDocument(&document);
}

struct Command {
  std::u16string id;
  uint64_t param;
  uint64_t code;
  int priority;
  bool overwritable;
};

// Stands for the sprite that shows a form: records what reaches it.
class CommandSprite : public ZorvikGL::ZGLSprite {
 public:
  bool BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                     bool overwritable) override {
    commands.push_back({command != nullptr ? command : u"", param, code, priority, overwritable});
    return true;
  }
  bool OnCommand(const char16_t* command, uint64_t param, uint64_t code, int priority, bool overwritable) override {
    return BubbleCommand(command, param, code, priority, overwritable);
  }
  int SetMouseCapture() override {
    ++captures;
    return 0;
  }
  int ReleaseMouseCapture() override {
    ++releases;
    return 0;
  }
  std::vector<Command> commands;
  int captures = 0;
  int releases = 0;
};

}  // namespace basic_form_test
