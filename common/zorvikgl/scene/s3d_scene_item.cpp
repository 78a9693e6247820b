// The scene item: transformations through the spaces above it, colour,
// drawing and collision entries, listener forwards, record and scene lock.
#include "common/zorvikgl/scene/s3d_scene_item.h"

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Places an item in the world and puts it on render and collision buffers. A global transformation
// is the parent space's global one, then the attachment, then the local record; the position and
// orientation setters undo the first two to find the local value. Draw and BuildCollision work
// from the local record alone, between a push and a pop on the buffer, and call the virtual hooks
// and the listener inside that bracket. The owner space, not the parent, leads to the scene and
// its frame lock.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::Item, "ZorvikGL::S3DScene::Item", S3DPhysicsScene::Object, zglNewSceneItem)

namespace {

// The 8 bytes are the render class and flag word that WriteObject puts after the transform record;
// a field added there must be counted here too.
constexpr unsigned kItemRecordBytes = S3DScene::TransformRecord::kRecordBytes + 8;

// The multiplier with the alpha byte of a transparency (0 opaque, 255 and
// beyond invisible, below 0 opaque).
uint32_t WithTransparency(uint32_t multiplier, int32_t transparency) {
  // The clamp keeps 255 - clamped within one byte, so the shift cannot wrap. Transparency 64 gives
  // alpha 191, and 300 gives 0. The alpha already in the multiplier is discarded.
  const int32_t clamped = transparency < 0 ? 0 : transparency > 255 ? 255 : transparency;
  return (multiplier & 0x00FFFFFF) | (static_cast<uint32_t>(255 - clamped) << 24);
}

}  // namespace

// Forces the multiplier's alpha to 255 because Draw hands the transparency to the context as a
// separate argument; leaving alpha in would give the context a second opacity.
ZGLColorEffect zglSceneDrawEffect(const S3DScene::TransformRecord& record) {
  return {record.rgbColorMul | 0xFF000000, record.rgbColorAdd};
}

// The ceiling is 256 here, not the 255 of the alpha byte: 255 passes through unchanged, 300
// becomes 256 and -5 becomes 0.
unsigned zglSceneBufferTransparency(int32_t transparency) {
  return transparency < 0 ? 0u : transparency > 256 ? 256u : static_cast<unsigned>(transparency);
}

// Unlike zglSceneDrawEffect, this folds the transparency into the alpha byte, so one value carries
// it through the combination with the parent's effect.
ZGLColorEffect zglSceneColorEffect(const S3DScene::TransformRecord& record, S3DScene::Space* parent) {
  ZGLColorEffect own{WithTransparency(record.rgbColorMul, record.nTransparency), record.rgbColorAdd};
  if (parent == nullptr) {
    return own;
  }
  ZGLColorEffect effect;
  parent->GetColorEffect(&effect);
  ZGLColorEffect combined;
  effect.Combine(combined, own);
  return combined;
}

S3DSceneTransform zglSceneViewTransform(const S3DScene::TransformRecord& record, uint32_t flags, S3DScene* scene) {
  S3DSceneTransform out{record.matRotation, record.vPosition};
  // Without a scene there is no camera or eye to apply, so the local transformation is returned as
  // it stands.
  if (scene == nullptr) {
    return out;
  }
  // The camera turn comes before the eye is added, so only the local offset is rotated and not the
  // eye point itself.
  if ((flags & S3DScene::Item::flagCameraFixed) != 0) {
    scene->m_matCameraOrientation.Multiply(out.matrix, record.matRotation);
    scene->m_matCameraOrientation.TransformVector(out.position, record.vPosition);
  }
  if ((flags & (S3DScene::Item::flagEyeRelative | S3DScene::Item::flagCameraFixed)) != 0) {
    out.position.Add(out.position, scene->m_vEyePoint);
  }
  // Applies in every view mode, flagAbsolute alone included. An eye-relative item at (0,0,5) with
  // the eye at (10,0,0) and the view origin at (1,0,0) ends at (11,0,5).
  out.position.Add(out.position, scene->m_vViewOrigin);
  return out;
}

S3DScene::Item::Item() {
  m_matAttachment.SetIdentity();
  m_vAttachment = {0.0, 0.0, 0.0};
  m_transform.Reset();
}

S3DScene::Item::~Item() = default;

S3DScene::Space* S3DScene::Item::GetOwnerSpace() const {
  SSystem::SObject* target = m_refOwner.GetTarget();
  return target != nullptr ? vkl_cast<Space>(target) : nullptr;
}

S3DScene::Space* S3DScene::Item::GetParentSpace() const {
  SSystem::SObject* target = m_refParent.GetTarget();
  return target != nullptr ? vkl_cast<Space>(target) : nullptr;
}

// Since this follows the owner, SetParentSpaceKeepGlobal does not change which scene the item
// belongs to.
S3DScene* S3DScene::Item::GetScene() const {
  Space* owner = GetOwnerSpace();
  return owner != nullptr ? owner->GetScene() : nullptr;
}

// The attachment, render priority, extra class mask and listener are not stored, so ReadObject
// leaves them as they were.
int S3DScene::Item::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  m_transform.Write(writer);
  writer.I32(m_nRenderClass).U32(m_flags);
  return writer.WriteTo(file) ? 0 : 1;
}

int S3DScene::Item::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  if (!reader.Load(file, kItemRecordBytes)) {
    return 1;
  }
  m_transform.Read(reader);
  m_nRenderClass = reader.I32();
  m_flags = reader.U32();
  return 0;
}

// The qualified call writes just the item part; a virtual call would land in the derived
// WriteObject that uses this helper.
ZGLObjectSavingMapper* S3DScene::Item::WriteItemPartForReferences(SSystem::SFileInterface* file) {
  return Item::WriteObject(file) == 0 ? ZGLObjectSavingMapper::GetCurrentMapper() : nullptr;
}

// The frame the local record is relative to, attachment included. It is the identity for an
// absolute item, whose local record already is its global one.
S3DSceneTransform S3DScene::Item::ParentTransform() {
  Space* parent = GetParentSpace();
  if (parent == nullptr || (m_flags & flagAbsolute) != 0) {
    return S3DSceneTransform::Identity();
  }
  S3DSceneTransform global;
  parent->GetGlobalTransformation(&global.matrix, &global.position);
  return global.Attach(m_matAttachment, m_vAttachment);
}

// In a view mode the local record is returned without camera or eye; those enter only through
// ViewTransform.
S3DSceneTransform S3DScene::Item::GlobalTransform() {
  if (GetParentSpace() == nullptr || (m_flags & flagViewModes) != 0) {
    return {m_transform.matRotation, m_transform.vPosition};
  }
  return ParentTransform().Compose(m_transform.matRotation, m_transform.vPosition);
}

void S3DScene::Item::GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) {
  GlobalTransform().Store(outMatrix, outPosition);
}

void S3DScene::Item::GetParentTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) {
  ParentTransform().Store(outMatrix, outPosition);
}

S3DVector& S3DScene::Item::GetPosition(S3DVector& out) {
  out = GlobalTransform().position;
  return out;
}

void S3DScene::Item::SetPosition(const S3DVector& position) {
  if (GetParentSpace() == nullptr || (m_flags & flagAbsolute) != 0) {
    m_transform.vPosition = position;
    return;
  }
  // Solves the parent frame for the local position: subtract its origin, then apply its inverse
  // matrix. With an unrotated parent frame at (10,0,0), a requested (12,0,0) is stored as (2,0,0).
  const S3DSceneTransform parent = ParentTransform();
  S3DMatrix inverse;
  inverse.Inverse(parent.matrix);
  S3DVector offset;
  position.Subtract(offset, parent.position);
  inverse.TransformVector(m_transform.vPosition, offset);
}

S3DFloatQuaternion& S3DScene::Item::GetOrientation(S3DFloatQuaternion& out) {
  const S3DMatrix global = GlobalTransform().matrix;
  S3DFloatMatrix matrix;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      matrix.At(row, column) = static_cast<float>(global.At(row, column));
    }
  }
  matrix.w1 = matrix.w2 = matrix.w3 = 0.0f;
  out.FromMatrix(matrix);
  return out;
}

// Needs no case for a missing parent, because ParentTransform is then the identity. The whole
// local matrix is replaced, so a scale it held is lost. If the parent frame already has the
// requested rotation, the local matrix becomes the identity.
void S3DScene::Item::SetOrientation(const S3DFloatQuaternion& orientation) {
  const S3DMatrix rotation =
      S3DSceneTransform::QuaternionMatrix(orientation.q0, orientation.q1, orientation.q2, orientation.q3);
  S3DMatrix inverse;
  inverse.Inverse(ParentTransform().matrix);
  inverse.Multiply(m_transform.matRotation, rotation);
}

// Raises a change bit, which SetOrientation does not.
void S3DScene::Item::SetLocalMatrix(const S3DMatrix& matrix) {
  m_transform.matRotation = matrix;
  m_transform.flagsChanged |= setMatrix;
}

void S3DScene::Item::SetLocalPosition(const S3DVector& position) {
  m_transform.vPosition = position;
  m_transform.flagsChanged |= setPosition;
}

void S3DScene::Item::GetColorEffect(ZGLColorEffect* out) { *out = zglSceneColorEffect(m_transform, GetParentSpace()); }

void S3DScene::Item::GetTransformationRelativeTo(S3DMatrix* outMatrix, S3DVector* outPosition,
                                                 const S3DMatrix* frameMatrix, const S3DVector* framePosition) {
  GlobalTransform().RelativeTo(*frameMatrix, *framePosition).Store(outMatrix, outPosition);
}

void S3DScene::Item::GetTransformationInSpace(S3DMatrix* outMatrix, S3DVector* outPosition, Space* space) {
  if (space == nullptr) {
    GetGlobalTransformation(outMatrix, outPosition);
    return;
  }
  S3DSceneTransform frame;
  space->GetGlobalTransformation(&frame.matrix, &frame.position);
  GetTransformationRelativeTo(outMatrix, outPosition, &frame.matrix, &frame.position);
}

void S3DScene::Item::SetParentSpaceKeepGlobal(Space* newParent) {
  if (newParent == GetParentSpace()) {
    return;
  }
  // Must be taken before the attachment and parent reference are overwritten, as ParentTransform
  // reads both.
  const S3DSceneTransform current = ParentTransform();
  Space* target = newParent != nullptr ? newParent : GetOwnerSpace();
  S3DSceneTransform attachment = current;
  if (target != nullptr) {
    S3DSceneTransform frame;
    target->GetGlobalTransformation(&frame.matrix, &frame.position);
    // The local record stays untouched; the attachment absorbs the difference. Moving from an
    // unrotated frame at (10,0,0) to a space at (4,0,0) gives the attachment (6,0,0).
    attachment = current.RelativeTo(frame.matrix, frame.position);
  }
  m_matAttachment = attachment.matrix;
  m_vAttachment = attachment.position;
  if (target != nullptr) {
    m_refParent.Attach(target);
  } else {
    m_refParent.Detach();
  }
}

S3DSceneTransform S3DScene::Item::ViewTransform(S3DScene* scene) const {
  return zglSceneViewTransform(m_transform, m_flags, scene);
}

void S3DScene::Item::Update(S3DScene*, uint32_t) {}

void S3DScene::Item::PrepareFrame(S3DScene*) {}

int S3DScene::Item::SetRenderMode(int mode) { return m_pListener != nullptr ? m_pListener->OnSetRenderMode(mode) : 0; }

int S3DScene::Item::PrepareResources(ResourceTarget* target, int param) {
  return m_pListener != nullptr ? m_pListener->OnPrepareResources(target, param) : 0;
}

void S3DScene::Item::PrepareClass(S3DScene* scene, int renderClass) {
  if (m_pListener != nullptr) {
    m_pListener->OnPrepareClass(scene, renderClass);
  }
}

void S3DScene::Item::BuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  // A new item has only flagDraw, so it adds no collision geometry until flagCollide is set.
  if ((m_flags & flagCollide) == 0) {
    return;
  }
  collision->PushTransformation();
  if ((m_flags & flagViewModes) != 0) {
    const S3DSceneTransform view = ViewTransform(scene);
    collision->SetMatrixTransformation(view.matrix, view.position, nullptr, 0);
  } else {
    // Only the local record is added. For the result to match GlobalTransform, the buffer must
    // already hold the parent's transformation and the attachment.
    collision->AddMatrixTransformation(m_transform.matRotation, m_transform.vPosition, nullptr, 0);
  }
  AddCollisionGeometry(scene, collision);
  if (m_pListener != nullptr) {
    m_pListener->OnBuildCollision(scene, collision);
  }
  collision->PopTransformation();
}

void S3DScene::Item::Draw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  if ((m_flags & flagDraw) == 0) {
    return;
  }
  context->PushTransformation();
  const ZGLColorEffect effect = zglSceneDrawEffect(m_transform);
  const unsigned transparency = zglSceneBufferTransparency(m_transform.nTransparency);
  if ((m_flags & flagViewModes) != 0) {
    const S3DSceneTransform view = ViewTransform(scene);
    context->SetMatrixTransformation(view.matrix, view.position, &effect, transparency);
  } else {
    context->AddMatrixTransformation(m_transform.matRotation, m_transform.vPosition, &effect, transparency);
    // The distance tests take the context, so they run once the item's transformation is on it.
    // View-mode items are never tested. This early exit needs its own pop to balance the push
    // above.
    if (scene != nullptr && (((m_flags & flagHideNear) != 0 && scene->IsNearHidden(context)) ||
                             ((m_flags & flagHideFar) != 0 && scene->IsFarHidden(context)))) {
      context->PopTransformation();
      return;
    }
  }
  // Set ahead of the listener and Render, so the priority is in place before either emits
  // geometry.
  context->SetOptionalFeature(featureRenderPriority, m_nRenderPriority, nullptr, 0);
  if (m_pListener != nullptr) {
    m_pListener->OnBeforeDraw(scene, context, a, b);
  }
  Render(scene, context, a, b);
  if (m_pListener != nullptr) {
    m_pListener->OnAfterDraw(scene, context, a, b);
  }
  context->PopTransformation();
}

void S3DScene::Item::AddCollisionGeometry(S3DScene*, S3DRenderBufferInterface*) {}

// A derived Render that does not call this one cuts off OnRender, while OnBeforeDraw and
// OnAfterDraw still arrive from Draw.
int S3DScene::Item::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  return m_pListener != nullptr ? m_pListener->OnRender(scene, context, a, b) : 0;
}

// The scene is looked up anew by each lock call, so the item must stay under the same scene
// between LockScene and UnlockScene, or the release goes to a different lock.
int S3DScene::Item::LockScene(int64_t milliseconds) { return S3DScene::WaitFrameLock(GetScene(), milliseconds); }

int S3DScene::Item::UnlockScene() { return S3DScene::ReleaseFrameLock(GetScene()); }

int S3DScene::Item::GetSceneLockCount() { return S3DScene::GetFrameLockCount(GetScene()); }

}  // namespace ZorvikGL
