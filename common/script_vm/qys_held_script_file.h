// QYSZorvik2::HeldScriptFile: the file an engine object reads on behalf of a
// script, taken from a script's File object that the script may delete at
// any time.
//
// A reader that works only inside the script's calls (a decoder) follows
// the script's file by weak reference and stops reading once it is gone. A
// reader with a thread of its own (a streaming player) cannot: the file may
// be deleted between the check and the read. It keeps a file of its own over
// the same data instead, which lives as long as the holder.
#pragma once

#include <memory>

#include "common/system/s_reference.h"

namespace SSystem {
class SFileInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API HeldScriptFile {
 public:
  HeldScriptFile() = default;
  ~HeldScriptFile();
  HeldScriptFile(const HeldScriptFile&) = delete;
  HeldScriptFile& operator=(const HeldScriptFile&) = delete;

  // Follows file (which stays the script's) by weak reference.
  void Follow(SSystem::SFileInterface* file);
  // Holds a file of its own with file's data from its position on: an
  // independent reopening when the file gives a faithful one, else a copy
  // of the remaining bytes (up to kMaxCopiedBytes). file is not moved.
  // False (holding nothing) when neither can be made.
  bool Keep(SSystem::SFileInterface* file);
  // Drops the followed or kept file; a kept one is deleted.
  void Release();

  // The kept file, or the followed one while it lives; null otherwise.
  SSystem::SFileInterface* Get() const;
  // True when a followed file has been deleted.
  bool IsGone() const;

  // The most a file without an independent reopening is copied.
  static constexpr uint64_t kMaxCopiedBytes = uint64_t{64} << 20;

 private:
  SSystem::SReference m_followed;
  SSystem::SFileInterface* m_pFollowed = nullptr;  // read only while m_followed holds it
  std::unique_ptr<SSystem::SFileInterface> m_pKept;
};

}  // namespace QYSZorvik2
