// ZorvikGL::ZGLSharedImageCache: one decoded image for every user that
// opens the same file in the same way. Many sprites showing one picture
// (a screen of image layers of one file) then hold references to the same
// frames instead of each decoding a copy of its own: one copy in memory,
// one texture on each device, one upload, and draws of one texture after
// another that the renderers need not bind anew.
//
// An entry is keyed by the opener (whatever names the place the file is
// opened from, such as a module manager: one name may mean another file
// elsewhere), the file's name and the decoding options, and holds the
// decoded image. Its users get references (ZGLImageObject::NewReference)
// whose frames are the shared ones: the frames are read only by contract,
// and a user that wants to change its picture decodes or copies one of
// its own. An entry goes once its last user has let its references go; the
// cache finds such entries whenever it is asked for one (and by
// ReleaseUnused), so an image no longer shown is decoded anew when it is
// opened again. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

class ZGLImage;
struct ZGLImageBuffer;

class ZORVIK_API ZGLSharedImageCache {
 public:
  // Decodes the file: the image, or null when it cannot be had.
  using Decoder = std::function<std::unique_ptr<ZGLImage>()>;

  ZGLSharedImageCache();
  ~ZGLSharedImageCache();
  ZGLSharedImageCache(const ZGLSharedImageCache&) = delete;
  ZGLSharedImageCache& operator=(const ZGLSharedImageCache&) = delete;

  // A reference to the shared image of (opener, name, options), which
  // decode makes when no user holds one; null (nothing kept) when decode
  // fails. The caller owns the returned wrapper.
  std::unique_ptr<ZGLImage> Open(const void* opener, const std::u16string& name, uint64_t options,
                                 const Decoder& decode);
  // Lets go of the entries no user holds any more.
  void ReleaseUnused();
  // The entries kept, those no user holds any more let go first.
  size_t GetEntryCount();

 private:
  using Key = std::tuple<const void*, std::u16string, uint64_t>;
  struct Entry {
    std::unique_ptr<ZGLImage> image;
    // The frames' records and how many holders each had once the entry
    // was made: back at those counts, no user holds a frame.
    std::vector<ZGLImageBuffer*> frames;
    std::vector<int32_t> holders;
  };
  static bool IsUnused(const Entry& entry);
  static bool RecordFrames(Entry& entry);
  void ReleaseUnusedLocked();

  std::mutex m_lock;
  std::map<Key, Entry> m_entries;
};

}  // namespace ZorvikGL
