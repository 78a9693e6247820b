// ZorvikGL::UI::Clipboard over the platform's clipboard.
#include "common/zorvikglx/sprite/zglx_ui_clipboard.h"

#include <string>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_clipboard.h"

namespace ZorvikGL::UI::Clipboard {

// Converts text between UTF-16 and the platform clipboard's UTF-8 bytes; no state is kept here, so
// each call goes straight to ZPlatform.
bool GetPlaneText(SSystem::SString& text) {
  std::string bytes;
  if (!ZPlatform::GetClipboardText(bytes)) {
    return false;
  }
  text.FromMultiByte(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

bool SetPlaneText(const SSystem::SString& text) {
  SSystem::SArray<char> bytes;
  const char* data = text.ConvertToMultiByte(bytes);
  // The length is passed along so the text does not depend on a terminator; a null conversion
  // result stores empty text.
  return ZPlatform::SetClipboardText(data != nullptr ? std::string(data, bytes.GetLength()) : std::string());
}

bool HasPlaneText() { return ZPlatform::HasClipboardText(); }

}  // namespace ZorvikGL::UI::Clipboard
