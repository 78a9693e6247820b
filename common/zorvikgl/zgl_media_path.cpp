// The native path of a media file.
#include "common/zorvikgl/zgl_media_path.h"

#include "common/system/s_environment_interface.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

// Turns a media path into a native disk path in two steps: a full-path lookup that must name an
// existing file, then a real open whose file object gives its own path.
int zglResolveMediaPath(SSystem::SString& out, const char16_t* path, SSystem::SEnvironmentInterface* environment) {
  if (path == nullptr || path[0] == 0) {
    return 1;
  }
  SSystem::SString full;
  if (SSystem::GetFullPathOfFile(full, path) == 0 && !full.IsEmpty() && SSystem::IsExistingFile(full)) {
    out = full;
    return 0;
  }
  constexpr unsigned kSharedRead = SSystem::modeRead | SSystem::shareRead;
  SSystem::SFileInterface* file = environment != nullptr ? environment->OpenFile(path, kSharedRead)
                                                         : SSystem::SFileInterface::OpenDefaultFile(path, kSharedRead);
  // A file object that is not an SFile gives null here, so the result is 1 and out keeps its old
  // value.
  auto* disk = vkl_cast<SSystem::SFile>(static_cast<SSystem::SFileOpener*>(file));
  const int result = disk != nullptr ? 0 : 1;
  if (disk != nullptr) {
    out = disk->GetPath();
  }
  delete file;
  return result;
}

}  // namespace ZorvikGL
