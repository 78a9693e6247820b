// ZorvikGL::S3DBillboardSerializer: the parameter table, the image and mesh
// target look-ups, the per-frame batch, its hand-overs and its two ways of
// being drawn.
#include "common/zorvikgl/scene/s3d_billboard_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Collects billboard quads each frame and either draws them as a billboard item or writes them as
// triangles into the mesh of another item. PrepareFrame empties the batch and may add one quad of
// the item's own; AppendParticles then adds quads to parallel arrays indexed by quad, under
// m_lock. Render draws the batch when there is an image and no mesh target is named; with a target
// named, PrepareClass emits it to the target in the classPrerender2 pass. Image and target are
// kept by name and looked up when the name changes or in ResolveReferences. Zoom and centre reach
// m_image only through UpdateImageMetrics, so both ways of drawing call it first.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBillboardSerializer, "ZorvikGL::S3DBillboardSerializer",
                               &S3DScene::BillboardItem::m_RuntimeClass, &S3DBillboardSerializer::CreateObject)

namespace {

using Composer = S3DSceneComposer;

// The parameter methods address a row by its number, so the order here has to agree with the row
// constants they switch on. A row inserted in the middle shifts the number of each row after it.
const Composer::PARAMETER_DESCRIPTOR kBillboardRows[] = {
    {u"image", Composer::typeSelector, 0x1004, u"画像", nullptr, 0.0, 0.0},
    {u"mesh_target", Composer::typeSelector, 0x1005, u"メッシュ出力先", nullptr, 0.0, 0.0},
    {u"billboard_center_x", Composer::typeScalar, 0x1040, u"中心Ｘ", nullptr, 0.0, 1.0},
    {u"billboard_center_y", Composer::typeScalar, 0x1040, u"中心Ｙ", nullptr, 0.0, 1.0},
    {u"billboard_zoom_x", Composer::typeScalar, 0x1000, u"拡大Ｘ", nullptr, 0.0, 0.0},
    {u"billboard_zoom_y", Composer::typeScalar, 0x1000, u"拡大Ｙ", nullptr, 0.0, 0.0},
    {u"billboard_angle", Composer::typeScalar, 0x1000, u"回転角", nullptr, 0.0, 0.0},
    {u"billboard_z_bias", Composer::typeScalar, 0x1000, u"Ｚバイアス", nullptr, 0.0, 0.0},
    {u"billboard_z_operation", Composer::typeSelector, 0x100c, u"Ｚバッファ", nullptr, 0.0, 0.0},
    {u"alpha_dithering", Composer::typeBoolean, 0x1001, u"αディザ", nullptr, 0.0, 0.0},
    {u"billboard_visible", Composer::typeBoolean, 0x1001, u"自身を表示", nullptr, 0.0, 0.0},
    {u"billboard_auto_dir", Composer::typeBoolean, 0x1001, u"自動方向", nullptr, 0.0, 0.0},
    {u"billboard_normal", Composer::typeDirection, 0x1000, u"法線方向", nullptr, 0.0, 0.0},
};
// Stops the build when a row is added or removed without changing kBillboardRowCount. It checks
// the count, not the order.
static_assert(sizeof(kBillboardRows) / sizeof(kBillboardRows[0]) ==
              S3DBillboardSerializer::kBillboardRowCount - Composer::ItemCommonSerializer::kItemRowCount);

// The two bits that together hold the Z operation. They are cleared as a pair before a new one is
// set; with neither set the operation is z_write.
constexpr uint32_t kDepthBits = static_cast<uint32_t>(shadingNoZBuffer | shadingZBufferNoWrite);

// Grows array to at least length entries filled with fill; the length it
// had before.
template <class T>
unsigned FillUpTo(SSystem::SArray<T>& array, unsigned length, const T& fill) {
  // Grows but never shrinks. The data pointer is fetched after SetLength, since growing may move
  // the storage. With 3 entries and length 5, entries 3 and 4 get fill and 3 is returned.
  const unsigned had = array.GetLength();
  if (had < length) {
    array.SetLength(length);
    std::fill(array.GetData() + had, array.GetData() + length, fill);
  }
  return had;
}

// The n given values appended after filling up to e.
template <class T, class U>
void AppendAfter(SSystem::SArray<T>& array, unsigned e, const T& fill, unsigned n, const U* values) {
  // Leaves the array at exactly e + n entries, with the new values starting at index e even if the
  // array was still empty. T and U must have the same size, because the values are copied through
  // a cast pointer.
  FillUpTo(array, e, fill);
  array.SetLength(e + n);
  std::copy(values, values + n, reinterpret_cast<U*>(array.GetData() + e));
}

}  // namespace

// Chains to the common item table, so these rows are numbered from kItemRowCount on.
const Composer::PARAMETER_DESCRIPTOR_TABLE S3DBillboardSerializer::kBillboardTable = {
    &ItemCommonSerializer::kItemTable, kBillboardRowCount - kItemRowCount, kBillboardRows};

// The getter and the setter of the Z operation use these by position: 0 for shadingNoZBuffer, 1
// for shadingZBufferNoWrite, 2 for neither.
const char16_t* const S3DBillboardSerializer::kZOperationNames[3] = {u"no_z_operation", u"no_z_write", u"z_write"};

// A new billboard starts with only shadingZBufferNoWrite in its mask, so its Z operation reads
// back as "no_z_write" and its dithering as false.
S3DBillboardSerializer::S3DBillboardSerializer() : S3DSceneComposerItemJoin(u"billboard", &kBillboardTable) {
  m_maskExclusion[0] = static_cast<uint32_t>(shadingZBufferNoWrite);
  m_flags |= flagPrepareFrame;
}

S3DBillboardSerializer::~S3DBillboardSerializer() = default;

// The cast to S3DScene::Item fixes the base through which the VKLObject pointer is reached.
VKLObject* S3DBillboardSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DBillboardSerializer); }

// ---- look-ups

void S3DBillboardSerializer::LoadImage() {
  // Without a composer or with an empty name the image is set to null, so clearing the name also
  // drops the image shown before.
  S3DSceneComposer* document = GetComposer();
  SetImage(document != nullptr && !m_strImage.IsEmpty() ? document->GetAssets().GetImage(m_strImage.GetString())
                                                        : nullptr);
}

// An empty name is a valid state and counts as success: it releases the target and withdraws the
// prerender class bit. False means a name is given but cannot be found, and a missing composition
// counts as that too.
bool S3DBillboardSerializer::ResolveMeshTarget() {
  const uint32_t prerender2 = 1u << S3DScene::classPrerender2;
  if (m_strMeshTarget.IsEmpty()) {
    m_refMeshTarget = nullptr;
    m_maskExtraClass &= ~prerender2;
    return true;
  }
  Composition* composition = GetComposition();
  ItemSerializer* found = composition != nullptr ? composition->FindItem(m_strMeshTarget.GetString()) : nullptr;
  if (found == nullptr) {
    return false;
  }
  m_refMeshTarget = found;
  m_maskExtraClass |= prerender2;
  return true;
}

// Adds kResolveMeshTarget to the base's result when the named target is not found. An image that
// cannot be loaded is not reported in the result.
uint32_t S3DBillboardSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemCommonSerializer::ResolveReferences(composition, flags);
  // An empty name leaves the present image alone here, whereas calling LoadImage would set it to
  // null.
  if ((flags & kResolveImage) != 0 && !m_strImage.IsEmpty()) {
    LoadImage();
  }
  if ((flags & kResolveMeshTarget) != 0 && !ResolveMeshTarget()) {
    result |= kResolveMeshTarget;
  }
  return result;
}

// ---- parameters

S3DVector S3DBillboardSerializer::GetVectorParameter(uint32_t index) {
  return index == rowNormal ? m_vNormal : ItemCommonSerializer::GetVectorParameter(index);
}

void S3DBillboardSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowNormal) {
    m_vNormal = value;
  } else {
    ItemCommonSerializer::SetVectorParameter(index, value);
  }
}

double S3DBillboardSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowCenterX: return m_centre[0];
    case rowCenterY: return m_centre[1];
    case rowZoomX: return m_zoom[0];
    case rowZoomY: return m_zoom[1];
    case rowAngle: return m_image.angle;
    case rowZBias: return m_image.depthOffset;
    default: return ItemCommonSerializer::GetScalarParameter(index);
  }
}

void S3DBillboardSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowCenterX: m_centre[0] = value; break;
    case rowCenterY: m_centre[1] = value; break;
    case rowZoomX: m_zoom[0] = value; break;
    case rowZoomY: m_zoom[1] = value; break;
    // Angle and Z bias live in m_image in single precision, so a value set as double reads back
    // rounded: 0.1 comes back as about 0.1000000015.
    case rowAngle: m_image.angle = static_cast<float>(value); break;
    case rowZBias: m_image.depthOffset = static_cast<float>(value); break;
    default: ItemCommonSerializer::SetScalarParameter(index, value);
  }
}

bool S3DBillboardSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowAlphaDithering: return (m_maskExclusion[0] & shadingTextureDithering) != 0;
    case rowVisible: return m_flagVisible;
    case rowAutoDirection: return m_flagAutoDirection;
    default: return ItemCommonSerializer::GetBooleanParameter(index);
  }
}

void S3DBillboardSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowAlphaDithering:
      // The mask word also holds the depth bits, so only the dithering bit may change here.
      m_maskExclusion[0] = value ? m_maskExclusion[0] | static_cast<uint32_t>(shadingTextureDithering)
                                 : m_maskExclusion[0] & ~static_cast<uint32_t>(shadingTextureDithering);
      break;
    case rowVisible: m_flagVisible = value; break;
    case rowAutoDirection: m_flagAutoDirection = value; break;
    default: ItemCommonSerializer::SetBooleanParameter(index, value);
  }
}

const char16_t* S3DBillboardSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowImage: return m_strImage.GetString();
    case rowMeshTarget: return m_strMeshTarget.GetString();
    case rowZOperation:
      // shadingNoZBuffer is tested first and wins if both depth bits are set.
      if ((m_maskExclusion[0] & shadingNoZBuffer) != 0) {
        return kZOperationNames[0];
      }
      return kZOperationNames[(m_maskExclusion[0] & shadingZBufferNoWrite) != 0 ? 1 : 2];
    default: return ItemCommonSerializer::GetCommandParameter(index);
  }
}

void S3DBillboardSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null is treated as empty text for the rows handled here; the base class gets the pointer as it
  // came.
  const char16_t* value = text != nullptr ? text : u"";
  if (index == rowImage) {
    // Setting the same name again does nothing, so it does not reload the image.
    if (m_strImage.Compare(value) != 0) {
      m_strImage = value;
      LoadImage();
    }
  } else if (index == rowMeshTarget) {
    if (m_strMeshTarget.Compare(value) != 0) {
      m_strMeshTarget = value;
      // A name not found yet stays in m_strMeshTarget, so a later ResolveReferences with
      // kResolveMeshTarget can look it up again.
      ResolveMeshTarget();
    }
  } else if (index == rowZOperation) {
    // Both bits are cleared first, so at most one is set afterwards. "no_z_write" sets
    // shadingZBufferNoWrite and reads back as name 1; "z_write" and unknown text set neither and
    // read back as name 2.
    m_maskExclusion[0] &= ~kDepthBits;
    if (SSystem::SString(value).Compare(kZOperationNames[0]) == 0) {
      m_maskExclusion[0] |= static_cast<uint32_t>(shadingNoZBuffer);
    } else if (SSystem::SString(value).Compare(kZOperationNames[1]) == 0) {
      m_maskExclusion[0] |= static_cast<uint32_t>(shadingZBufferNoWrite);
    }
  } else {
    ItemCommonSerializer::SetCommandParameter(index, text);
  }
}

bool S3DBillboardSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowImage) {
    SSystem::SObjectArray<SSystem::SString> ids;
    if (S3DSceneComposer* document = GetComposer()) {
      document->ListAssetIds(ids, &ZGLImageObject::m_RuntimeClass);
    }
    for (const SSystem::SString* id : ids) {
      // Skips an id already in names, including entries the caller put there before the call.
      const bool repeated = std::any_of(names.begin(), names.end(),
                                        [id](const SSystem::SString* seen) { return seen->Compare(*id) == 0; });
      if (!repeated) {
        names.Add(new SSystem::SString(*id));
      }
    }
    return true;
  }
  if (index == rowMeshTarget) {
    if (Composition* composition = GetComposition()) {
      composition->ListItemPaths(names, &S3DMeshBufferItemSerializer::m_RuntimeClass, nullptr);
    }
    return true;
  }
  if (index == rowZOperation) {
    for (const char16_t* name : kZOperationNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  return ItemCommonSerializer::GetParameterEnumeration(index, names);
}

// Switches off rows of the common item table that this item does not use; the billboard has its
// own zoom rows for X and Y in place of rowZoom.
bool S3DBillboardSerializer::IsParameterValidation(uint32_t index) {
  switch (index) {
    case rowZoom:
    case rowColorMul:
    case rowColorAdd:
    case rowForceToon:
    case rowForceBorder:
    case rowFreeToon:
    case rowFreeBorder:
    case rowUseCollision:
    case rowHideNear:
    case rowHideFar: return false;
    default: return true;
  }
}

const char16_t* S3DBillboardSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"ビルボード設定" : ItemCommonSerializer::GetCategoryName(category);
}

// ---- the batch

void S3DBillboardSerializer::UpdateImageMetrics() {
  // Turns the centre fractions into pixels and the zoom into a scale per pixel of the longer side,
  // which keeps the image's proportions. For a 200 by 100 image with centre 0.5, 0.5 and zoom 1, 1
  // the anchor is 100, 50 and both scales are 0.005. Without an image the former values stay.
  ZGLImageObject* image = GetImage();
  if (image == nullptr) {
    return;
  }
  const ZGLSize size = image->GetSize();
  const double longer = std::max(size.w, size.h);
  m_image.anchorX = static_cast<float>(size.w * m_centre[0]);
  m_image.anchorY = static_cast<float>(size.h * m_centre[1]);
  m_image.scaleX = static_cast<float>(m_zoom[0] / longer);
  m_image.scaleY = static_cast<float>(m_zoom[1] / longer);
}

// With automatic direction off, m_vNormal is returned as it is, neither normalised nor
// transformed. With it on, the camera's viewing line is brought into the item's space; if there is
// no camera, m_vNormal goes through that same conversion.
S3DFloatVector S3DBillboardSerializer::DefaultDirection() {
  S3DVector d = m_vNormal;
  if (!m_flagAutoDirection) {
    return {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
  }
  S3DScene* scene = GetScene();
  S3DScene::Camera* camera = nullptr;
  if (scene != nullptr) {
    // The render camera comes first; the current camera stands in when there is none or it is not
    // an S3DScene::Camera.
    camera = vkl_cast<S3DScene::Camera>(scene->GetRenderCamera());
    if (camera == nullptr) {
      camera = vkl_cast<S3DScene::Camera>(scene->GetCurrentCamera());
    }
  }
  if (camera != nullptr) {
    S3DMatrix parent;
    S3DVector origin;
    // Eye and target are relative to the camera's parent, so their difference is turned by the
    // parent's matrix. It is a direction, so the parent's origin plays no part.
    camera->GetParentTransformation(&parent, &origin);
    S3DVector local;
    camera->GetTargetPoint()->Subtract(local, *camera->GetEyePosition());
    parent.TransformVector(d, local);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Eye and target at the same point give length zero; the test avoids dividing by it, and the
    // vector stays zero.
    if (length > 0.0) {
      d = {d.x / length, d.y / length, d.z / length};
    }
  }
  // Into the item's space, in single precision as the quads are built.
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  S3DMatrix inverse;
  inverse.Inverse(matrix);
  const float v[3] = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
  float out[3];
  // The result is not normalised again, so the item's scale shows in it: an item enlarged by 2
  // turns a unit direction into one of length 0.5.
  for (int row = 0; row < 3; ++row) {
    out[row] = static_cast<float>(inverse.At(row, 0)) * v[0] + static_cast<float>(inverse.At(row, 1)) * v[1] +
               static_cast<float>(inverse.At(row, 2)) * v[2];
  }
  return {out[0], out[1], out[2]};
}

void S3DBillboardSerializer::FillDefaultOrientations(unsigned count) {
  // Leaves before the camera look-up and matrix inversion when each quad already has an
  // orientation. Existing entries are never rewritten.
  if (m_arrayTurns.GetLength() >= count) {
    return;
  }
  const S3DFloatVector d = DefaultDirection();
  FillUpTo(m_arrayTurns, count, S3DVertexPosition{d.x, d.y, d.z, 0.0f});
}

void S3DBillboardSerializer::AppendParticles(uint32_t count, const S3DParticleVector* positions,
                                             const int32_t* frames, const ZGLColorEffect* colours, const float* sizes,
                                             const S3DParticleVector* orientations, const float* aspects) {
  // Keeps the arrays in step: positions, frames, colours, scales and turns all end at e + n
  // entries, whichever optional pointers are null. Stretches are either empty or of that same
  // length.
  SSystem::SCriticalSection::Scope lock(m_lock);
  const unsigned e = m_arrayPositions.GetLength();
  // Quads beyond the limit are dropped: with room for 10 left, a count of 25 adds the first 10.
  // The inner min keeps the unsigned subtraction from wrapping should e ever exceed the limit.
  const unsigned n = std::min<uint32_t>(count, SSystem::kMaxBillboardQuads - std::min(e, SSystem::kMaxBillboardQuads));
  if (n == 0 || positions == nullptr) {
    return;
  }
  // The copies below reinterpret the caller's structures as vertex structures, which needs equal
  // sizes.
  static_assert(sizeof(S3DParticleVector) == sizeof(S3DVertexPosition));
  static_assert(sizeof(ZGLColorEffect) == sizeof(S3DVertexColorPair));
  AppendAfter(m_arrayPositions, e, S3DVertexPosition{}, n, reinterpret_cast<const S3DVertexPosition*>(positions));
  if (frames != nullptr) {
    AppendAfter(m_arrayFrames, e, 0u, n, reinterpret_cast<const uint32_t*>(frames));
  } else {
    FillUpTo(m_arrayFrames, e + n, 0u);
  }
  const S3DVertexColorPair neutral{0xFFFFFFFFu, 0u};
  if (colours != nullptr) {
    AppendAfter(m_arrayColors, e, neutral, n, reinterpret_cast<const S3DVertexColorPair*>(colours));
  } else {
    FillUpTo(m_arrayColors, e + n, neutral);
  }
  if (sizes != nullptr) {
    AppendAfter(m_arrayScales, e, 1.0f, n, sizes);
  } else {
    FillUpTo(m_arrayScales, e + n, 1.0f);
  }
  if (aspects != nullptr) {
    AppendAfter(m_arrayStretches, e, 1.0f, n, aspects);
  } else if (m_arrayStretches.GetLength() != 0) {
    FillUpTo(m_arrayStretches, e + n, 1.0f);
  }
  // Given orientations cover only the new quads, so defaults are needed up to e; without them, up
  // to e + n.
  FillDefaultOrientations(orientations != nullptr ? e : e + n);
  if (orientations != nullptr) {
    m_arrayTurns.SetLength(e + n);
    std::copy(orientations, orientations + n, reinterpret_cast<S3DParticleVector*>(m_arrayTurns.GetData() + e));
  }
}

// Discards whatever was appended before it, so quads for the frame have to be added after this
// call. The lock is released before AppendParticles, which takes it itself.
void S3DBillboardSerializer::PrepareFrame(S3DScene* scene) {
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    ClearBillboards();
  }
  if (m_flagVisible) {
    // The item's own quad sits at its origin with frame 0, neutral colour, size 1 and the default
    // orientation.
    const S3DParticleVector origin{0.0f, 0.0f, 0.0f, 0.0f};
    AppendParticles(1, &origin, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  BillboardItem::PrepareFrame(scene);
}

// ---- drawing

int S3DBillboardSerializer::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  // The test is on the target's name, not on the resolved reference: a billboard whose named
  // target was not found is not drawn by itself either.
  if (GetImage() == nullptr || !m_strMeshTarget.IsEmpty()) {
    return Item::Render(scene, context, a, b);
  }
  UpdateImageMetrics();
  return BillboardItem::Render(scene, context, a, b);
}

void S3DBillboardSerializer::PrepareClass(S3DScene* scene, int renderClass) {
  if (renderClass == S3DScene::classPrerender2 && GetImage() != nullptr && !m_strMeshTarget.IsEmpty()) {
    // The path may lead to an item of another type; the cast then gives null and nothing is
    // emitted.
    auto* target = vkl_cast<S3DMeshBufferItemSerializer>(m_refMeshTarget.Get());
    if (target != nullptr && target->GetUpdateMode() == S3DMeshBufferItemSerializer::modeDynamic &&
        target->GetMaterialCount() != 0) {
      // The target's lock is held from fetching the model until the quads are added to it.
      SSystem::SCriticalSection::Scope lock(target->GetItemLock());
      if (S3DVertexBufferInterface* mesh = target->GetModel()) {
        EmitQuadsToMeshTarget(scene, mesh);
      }
    }
  }
  Item::PrepareClass(scene, renderClass);
}

// Needs an image: the pointer is used unchecked, and EmitQuadsToMeshTarget tests it beforehand.
// Returns at least 1, even for an image reporting no frames.
unsigned S3DBillboardSerializer::PrepareFrameRects() {
  ZGLImageObject* image = GetImage();
  const unsigned f = std::max(image->GetFrameCount(), 1u);
  if (m_arrayFrameRects.GetLength() < f) {
    // Rounds up to a multiple of 16 so that small growth does not resize each time: 16 stays 16,
    // 17 becomes 32. The array can thus be longer than f, and f is the count to use.
    m_arrayFrameRects.SetLength((f + 15) / 16 * 16);
  }
  ZGLImageRect* rects = m_arrayFrameRects.GetData();
  // Only the rectangles written to rects are wanted, so the returned object is deleted at once. On
  // null, each frame gets the whole image instead.
  ZGLImageObject* reference = image->NewAnimationReference(rects, f);
  if (reference != nullptr) {
    delete reference;
    return f;
  }
  const ZGLSize size = image->GetSize();
  std::fill(rects, rects + f, ZGLImageRect{0, 0, size.w, size.h});
  return f;
}

void S3DBillboardSerializer::EmitQuadsToMeshTarget(S3DScene* scene, S3DVertexBufferInterface* mesh) {
  const unsigned q = m_arrayPositions.GetLength();
  if (GetImage() == nullptr || q == 0 || m_arrayFrames.GetLength() < q) {
    return;
  }
  // Each quad takes 4 vertices and 6 indices for two triangles. The products are 64-bit because 4
  // times 0x40000000 quads would wrap to 0 in 32 bits and pass the limits. A batch over a limit is
  // left out whole, not shortened.
  const uint64_t indices = uint64_t{6} * q, vertices = uint64_t{4} * q;
  if (indices > SSystem::kMaxPrimitiveIndices || vertices > SSystem::kMaxPrimitiveVertices) {
    return;
  }
  UpdateImageMetrics();
  const unsigned f = PrepareFrameRects();
  S3DVertexBufferInterface::PrimitiveBuffer out;
  // A nonzero result means there is no buffer to fill, so the mesh is left as it was.
  if (mesh->AllocatePrimitiveBuffer(out, primitiveTriangle, static_cast<uint32_t>(indices),
                                    static_cast<uint32_t>(vertices)) != 0) {
    return;
  }
  S3DFloatMatrix axes;
  S3DFloatVector viewer;
  GetViewInItemSpace(scene, axes, viewer);
  // An array shorter than q is passed as null rather than read past its end, as with stretches
  // when no batch gave aspects.
  const auto optional = [q](const auto& array) { return array.GetLength() >= q ? array.GetData() : nullptr; };
  S3DMeshShaper::FillAtlasBillboardQuads(out, axes, viewer, m_image, m_arrayFrameRects.GetData(), f, q,
                                         m_arrayPositions.GetData(), m_arrayFrames.GetData(), optional(m_arrayColors),
                                         optional(m_arrayScales), optional(m_arrayTurns), optional(m_arrayStretches));
  mesh->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, out, static_cast<uint32_t>(indices),
                           static_cast<uint32_t>(vertices));
}

// ---- S3DParticleRenderTarget

bool S3DBillboardSerializer::GetAnimationDuration(double& seconds) {
  ZGLImageObject* image = GetImage();
  if (image == nullptr) {
    return false;
  }
  // The total time is in milliseconds: 1500 gives 1.5. Without an image, seconds is left
  // untouched.
  seconds = static_cast<double>(image->GetTotalTime()) / 1000.0;
  return true;
}

int32_t S3DBillboardSerializer::GetAnimationFrameCount() {
  ZGLImageObject* image = GetImage();
  return image != nullptr ? static_cast<int32_t>(image->GetFrameCount()) : 0;
}

void S3DBillboardSerializer::GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) {
  // Gives the inverse of the item's global transformation, leading from global coordinates into
  // the item's space, where the batch positions are kept. An unrotated, unscaled item at (10, 0,
  // 0) gives the position (-10, 0, 0).
  S3DMatrix global;
  S3DVector origin;
  GetGlobalTransformation(&global, &origin);
  InverseTransformation(global, origin, matrix, position);
}

}  // namespace ZorvikGL
