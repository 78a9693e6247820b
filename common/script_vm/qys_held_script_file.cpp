// QYSZorvik2::HeldScriptFile.
#include "common/script_vm/qys_held_script_file.h"

#include "common/system/s_byte_buffer.h"
#include "common/system/s_file_interface.h"

namespace QYSZorvik2 {

namespace {

using SSystem::SFileInterface;

// An independent file over file's data standing at position, or null. Some
// files "duplicate" into an empty file of their kind (network streams): a
// copy whose length differs, or that cannot reach the position, is none.
SFileInterface* ReopenAt(SFileInterface* file, uint64_t position) {
  std::unique_ptr<SFileInterface> copy(file->Duplicate());
  if (copy == nullptr || copy->GetLength() != file->GetLength()) {
    return nullptr;
  }
  if (copy->Seek(static_cast<int64_t>(position), SFileInterface::SeekBegin) != position) {
    return nullptr;
  }
  return copy.release();
}

// The bytes of file from position to its known length, in memory; null
// when there are none or too many. file ends where it started.
SFileInterface* CopyFrom(SFileInterface* file, uint64_t position) {
  const uint64_t length = file->GetLength();
  if (length <= position || length - position > HeldScriptFile::kMaxCopiedBytes) {
    return nullptr;
  }
  auto copy = std::make_unique<SSystem::SByteBuffer>();
  copy->ReadFromFile(file, static_cast<int>(length - position));
  if (file->IsSeekable()) {
    file->Seek(static_cast<int64_t>(position), SFileInterface::SeekBegin);
  }
  return copy->GetLength() != 0 ? copy.release() : nullptr;
}

}  // namespace

HeldScriptFile::~HeldScriptFile() { Release(); }

void HeldScriptFile::Follow(SFileInterface* file) {
  Release();
  m_followed.Attach(file);
  m_pFollowed = file;
}

bool HeldScriptFile::Keep(SFileInterface* file) {
  Release();
  if (file == nullptr) {
    return false;
  }
  const uint64_t position = file->GetPosition();
  SFileInterface* own = ReopenAt(file, position);
  m_pKept.reset(own != nullptr ? own : CopyFrom(file, position));
  return m_pKept != nullptr;
}

void HeldScriptFile::Release() {
  m_followed.Detach();
  m_pFollowed = nullptr;
  m_pKept.reset();
}

SFileInterface* HeldScriptFile::Get() const {
  if (m_pKept != nullptr) {
    return m_pKept.get();
  }
  return IsGone() ? nullptr : m_pFollowed;
}

bool HeldScriptFile::IsGone() const { return m_pFollowed != nullptr && m_followed.GetTarget() == nullptr; }

}  // namespace QYSZorvik2
