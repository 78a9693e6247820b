// Where the media players find a file named by path: the native disk path
// that libav reads, or none when the file lives only inside an engine
// container (an archive, a memory file).
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {
class SEnvironmentInterface;
class SString;
}  // namespace SSystem

namespace ZorvikGL {

// The full path of path through the openers; when that names no disk file,
// the file is opened for shared reading (through environment when given,
// else the default environment, the default URL opener or the disk), and
// when it is a plain disk file its own path is taken. 0 with out set, or 1.
ZORVIK_API int zglResolveMediaPath(SSystem::SString& out, const char16_t* path,
                                   SSystem::SEnvironmentInterface* environment);

}  // namespace ZorvikGL
