// The shared decoded images: their entries, the references handed out and
// the entries let go once no user holds their frames.
#include "common/zorvikgl/zgl_shared_image_cache.h"

#include <algorithm>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

// Shares decoded images by opener, name and options, giving each caller its own ZGLImage over a
// new reference to the stored one. Each entry notes its frames' reference counts when it is made,
// and a count above that mark later means a user still holds a frame. Nothing is told when a user
// lets go; the entry is dropped at the next call of Open, ReleaseUnused or GetEntryCount, which
// all sweep under m_lock.
ZGLSharedImageCache::ZGLSharedImageCache() = default;

ZGLSharedImageCache::~ZGLSharedImageCache() = default;

bool ZGLSharedImageCache::RecordFrames(Entry& entry) {
  auto* frames = vkl_cast<ZGLMultiImage>(entry.image->GetImageObject());
  if (frames == nullptr) {
    return false;
  }
  for (unsigned i = 0; i < frames->GetFrameCount(); ++i) {
    ZGLImageBuffer* record = frames->GetFrameBuffer(i);
    if (record == nullptr) {
      continue;
    }
    entry.frames.push_back(record);
    // The mark must be taken before the first reference is handed out, or that user would be
    // counted as part of the entry itself.
    entry.holders.push_back(__atomic_load_n(&record->nRefCount, __ATOMIC_ACQUIRE));
  }
  return !entry.frames.empty();
}

bool ZGLSharedImageCache::IsUnused(const Entry& entry) {
  for (size_t i = 0; i < entry.frames.size(); ++i) {
    if (__atomic_load_n(&entry.frames[i]->nRefCount, __ATOMIC_ACQUIRE) > entry.holders[i]) {
      return false;
    }
  }
  return true;
}

void ZGLSharedImageCache::ReleaseUnusedLocked() {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    it = IsUnused(it->second) ? m_entries.erase(it) : std::next(it);
  }
}

std::unique_ptr<ZGLImage> ZGLSharedImageCache::Open(const void* opener, const std::u16string& name,
                                                    uint64_t options, const Decoder& decode) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The sweep precedes the lookup, so an image nobody holds any more is decoded again even under
  // the same key.
  ReleaseUnusedLocked();
  Key key{opener, name, options};
  auto found = m_entries.find(key);
  if (found == m_entries.end()) {
    Entry entry;
    // Runs with m_lock held, so two threads asking for one key decode it once; the decoder must
    // not call back into this cache, as the mutex is not recursive.
    entry.image = decode();
    // An image whose frames cannot be counted cannot tell when its users
    // are gone: it goes to its caller unshared.
    if (entry.image == nullptr || !RecordFrames(entry)) {
      return std::move(entry.image);
    }
    found = m_entries.emplace(std::move(key), std::move(entry)).first;
  }
  ZGLImageObject* reference = found->second.image->NewReference(nullptr, -1, 0);
  if (reference == nullptr) {
    return nullptr;
  }
  auto image = std::make_unique<ZGLImage>();
  image->SetImageObject(reference, true);
  return image;
}

void ZGLSharedImageCache::ReleaseUnused() {
  std::lock_guard<std::mutex> guard(m_lock);
  ReleaseUnusedLocked();
}

size_t ZGLSharedImageCache::GetEntryCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  ReleaseUnusedLocked();
  return m_entries.size();
}

}  // namespace ZorvikGL
