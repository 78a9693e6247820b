// The clipboard stand-in: the process-local store.
#include "linux/platform/pf_clipboard.h"

#include <mutex>

namespace ZPlatform {

namespace {

struct LocalClipboard {
  std::mutex mutex;
  std::string text;
  bool filled = false;
};

LocalClipboard& GetLocalClipboard() {
  static LocalClipboard* clipboard = new LocalClipboard;  // outlives every static user
  return *clipboard;
}

}  // namespace

bool GetClipboardText(std::string& text) {
  LocalClipboard& clipboard = GetLocalClipboard();
  std::lock_guard<std::mutex> lock(clipboard.mutex);
  if (!clipboard.filled) {
    return false;
  }
  text = clipboard.text;
  return true;
}

bool SetClipboardText(const std::string& text) {
  LocalClipboard& clipboard = GetLocalClipboard();
  std::lock_guard<std::mutex> lock(clipboard.mutex);
  clipboard.text = text;
  clipboard.filled = true;
  return true;
}

bool HasClipboardText() {
  LocalClipboard& clipboard = GetLocalClipboard();
  std::lock_guard<std::mutex> lock(clipboard.mutex);
  return clipboard.filled;
}

}  // namespace ZPlatform
