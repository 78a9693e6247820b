// The XML names of the IK flags.
#include "common/zorvikgl/render3d/s3d_model_bone_records.h"

namespace ZorvikGL {

const SSystem::SXMLDocument::NAMED_VALUE g_s3dIKFlagNames[] = {
    {u"min_bent", ikFlagMinBent},         {u"max_bent", ikFlagMaxBent},
    {u"bend_direction", ikFlagBendDirection}, {u"parent_axis", ikFlagParentAxis},
    {u"ik_terminate", ikFlagTerminate},   {nullptr, 0},
};

}  // namespace ZorvikGL
