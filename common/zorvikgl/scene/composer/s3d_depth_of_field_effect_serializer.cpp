// ZorvikGL::S3DDepthOfFieldEffectSerializer: the depth-of-field rows and the
// focus depth measured from the camera.
#include "common/zorvikgl/scene/composer/s3d_depth_of_field_effect_serializer.h"

#include <cmath>

#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace ZorvikGL {

// Keeps the focus of a depth-of-field effect on the place where the item stands. The rows write
// the blur and range values straight into inherited fields through ScalarField, while the focus
// depth has no row and is worked out from the item's position. OnPrepareClass measures it before
// handing over to the base class, so the depth is up to date when the item is registered.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDepthOfFieldEffectSerializer, "ZorvikGL::S3DDepthOfFieldEffectSerializer",
                               &S3DCommonEffectorItemSerializer::m_RuntimeClass,
                               &S3DDepthOfFieldEffectSerializer::CreateObject)

namespace {

const S3DSceneComposer::PARAMETER_DESCRIPTOR kDepthOfFieldRows[] = {
    {u"blur_gauss", S3DSceneComposer::typeScalar, 0x1040, u"ガウス", u"ぼかし係数", 0.0, 20.0},
    {u"dof_near_depth", S3DSceneComposer::typeScalar, 0x1000, u"手前深度", nullptr, 0.0, 0.0},
    {u"dof_far_depth", S3DSceneComposer::typeScalar, 0x1000, u"奥深度", nullptr, 0.0, 0.0},
};
// Three rows after the 21 inherited ones make 24. The count is checked but not the order, which
// must follow rowBlurGauss, rowNearDepth, rowFarDepth.
static_assert(sizeof(kDepthOfFieldRows) / sizeof(kDepthOfFieldRows[0]) ==
              S3DDepthOfFieldEffectSerializer::kDepthOfFieldRowCount -
                  S3DCommonEffectorItemSerializer::kEffectorRowCount);

// The point transformed by (matrix, position).
S3DVector Transformed(const S3DMatrix& matrix, const S3DVector& position, const S3DVector& point) {
  // The matrix is applied first and the position added after, so the position itself is not
  // rotated.
  S3DVector out;
  matrix.TransformVector(out, point);
  return out.Add(out, position);
}

}  // namespace

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DDepthOfFieldEffectSerializer::kDepthOfFieldTable = {
    &kEffectorTable, kDepthOfFieldRowCount - kEffectorRowCount, kDepthOfFieldRows};

S3DDepthOfFieldEffectSerializer::S3DDepthOfFieldEffectSerializer()
    : S3DCommonEffectorItemSerializer(u"dof_effector", &kDepthOfFieldTable) {
  // The effector is the object itself, seen through its DepthOfFieldEffector base.
  m_pEffector = this;
  m_nLayerOrder = 22;
  m_nPlacement = placeBelow;
}

S3DDepthOfFieldEffectSerializer::~S3DDepthOfFieldEffectSerializer() = default;

VKLObject* S3DDepthOfFieldEffectSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DDepthOfFieldEffectSerializer);
}

float* S3DDepthOfFieldEffectSerializer::ScalarField(uint32_t index) {
  switch (index) {
    // Gives the address of the field behind a row, so one function serves reading and writing;
    // null marks a row that is not one of these three.
    case rowBlurGauss: return &m_fpBlurDeviation;
    case rowNearDepth: return &m_fpNearFocusRange;
    case rowFarDepth: return &m_fpFarFocusRange;
    default: return nullptr;
  }
}

bool S3DDepthOfFieldEffectSerializer::IsParameterValidation(uint32_t index) {
  return index == rowPosition || S3DCommonEffectorItemSerializer::IsParameterValidation(index);
}

const char16_t* S3DDepthOfFieldEffectSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"被写界深度" : S3DCommonEffectorItemSerializer::GetCategoryName(category);
}

void S3DDepthOfFieldEffectSerializer::MeasureFocusDepth(S3DScene* scene) {
  // With no render camera, or one that is not an S3DScene::Camera, the former focus depth is kept.
  auto* camera = vkl_cast<S3DScene::Camera>(scene->GetRenderCamera());
  if (camera == nullptr) {
    return;
  }
  S3DMatrix parent;
  S3DVector parentPosition;
  camera->GetParentTransformation(&parent, &parentPosition);
  // Eye and target are carried by the camera's parent transformation into global space, where the
  // item's position is compared with them.
  const S3DVector eye = Transformed(parent, parentPosition, *camera->GetEyePosition());
  const S3DVector target = Transformed(parent, parentPosition, *camera->GetTargetPoint());
  S3DVector sight;
  target.Subtract(sight, eye);
  const double length = sight.Length();
  // If eye and target coincide, the division is skipped, the sight stays a zero vector and the
  // focus depth becomes 0.
  if (length > 0.0) {
    sight.Multiply(1.0 / length, sight);
  }
  S3DMatrix matrix;
  S3DVector global;
  S3DScene::Item::GetGlobalTransformation(&matrix, &global);
  S3DVector offset;
  global.Subtract(offset, eye);
  // The dot product with the unit sight keeps only the part along the view. With the eye at the
  // origin looking along +z, an item at (3, 0, −5) gives −5 and thus a depth of 5; the 3 sideways
  // does not count.
  m_fpFocusDepth = static_cast<float>(std::fabs(offset.DotProduct(sight)));
}

void S3DDepthOfFieldEffectSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  // MeasureFocusDepth uses the scene without a check of its own, so the null test has to stay
  // here.
  if (renderClass == S3DScene::classPrerender && scene != nullptr) {
    MeasureFocusDepth(scene);
  }
  S3DCommonEffectorItemSerializer::OnPrepareClass(scene, renderClass);
}

}  // namespace ZorvikGL
