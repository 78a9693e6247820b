// A progress interface that plays the user of the updater's operations.
#pragma once

#include <string>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/system/s_progressive_dialog.h"
#include "support/string_conversions.h"

namespace ZorvikTest {

// Plays the user of the progress interface: records what is shown, answers
// boxes from a script (OK when it runs out) and cancels once asked to.
class TransferUser : public SSystem::SProgressiveUserInterface {
 public:
  int Open() override {
    ++opened;
    return 0;
  }
  void Close() override {}
  int SetCaption(const char16_t* text) override {
    captions.push_back(ZorvikTest::Utf8(SSystem::SString(text)));
    return 0;
  }
  int SetMessage(const char16_t* text) override {
    lastMessage = ZorvikTest::Utf8(SSystem::SString(text));
    return 0;
  }
  int SetStatus(uint32_t, uint32_t) override {
    ++statuses;
    return 0;
  }
  bool IsCanceled() override { return cancelAfterStatuses >= 0 && statuses > cancelAfterStatuses; }
  int MessageBox(const char16_t* text, const char16_t* caption, int style) override {
    boxes.push_back(ZorvikTest::Utf8(SSystem::SString(text)));
    styles.push_back(style);
    boxCaption = ZorvikTest::Utf8(SSystem::SString(caption));
    if (answers.empty()) {
      return SSystem::MB_RESULT_OK;
    }
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

  std::vector<int> answers;
  std::vector<std::string> boxes;
  std::vector<int> styles;
  std::vector<std::string> captions;
  std::string boxCaption;
  std::string lastMessage;
  int statuses = 0;
  int cancelAfterStatuses = -1;  // cancels once more status updates came
  int opened = 0;
};

}  // namespace ZorvikTest
