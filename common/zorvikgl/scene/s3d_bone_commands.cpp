// ZorvikGL::S3DBoneSerializer: the edit commands of a bone.
#include "common/zorvikgl/scene/s3d_bone_serializer.h"

namespace ZorvikGL {

void S3DBoneSerializer::RunCommand(uint32_t) {}

}  // namespace ZorvikGL
