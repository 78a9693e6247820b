// The billboard item: its batch of quads built in the item's space, the
// image it hands over and its stored record.
#include "common/zorvikgl/scene/s3d_scene_billboard_item.h"

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/scene/s3d_scene_reference_io.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Draws a batch of quads of one image by carrying the camera into the item's space and handing
// parallel arrays to the mesh shaper. The number of positions sets the size of the batch, and
// entry i of each array belongs to billboard i. The record methods need the thread's current
// saving mapper, handle the Item part first and then go through the arrays in one fixed order. A
// failed read puts the Item part back and leaves an empty batch, for which Render builds no quads.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::BillboardItem, "ZorvikGL::S3DScene::BillboardItem", S3DScene::Item,
                        zglNewSceneBillboardItem)

namespace {

// The exclusion masks after the image record.
constexpr unsigned kMaskBytes = 8;

// Arrays hold plain records of 32-bit words, stored as they stand.
template <class T>
void WriteArray(ZGLRecordWriter& writer, const SSystem::SArray<T>& array) {
  writer.U32(array.GetLength());
  writer.Bytes(array.GetData(), array.GetLength() * static_cast<unsigned>(sizeof(T)));
}

template <class T>
bool ReadArray(SSystem::SFileInterface* file, SSystem::SArray<T>& array) {
  uint32_t count;
  // All checks come before memory is sized from the count. The product is taken in 64 bits because
  // it could wrap in 32: 0x10000000 entries of 16 bytes would come out as 0 bytes and seem to fit.
  if (!zglReadCount(file, count) || count > SSystem::kMaxSceneBillboards ||
      uint64_t{count} * sizeof(T) > zglBytesLeftInFile(file)) {
    return false;
  }
  const unsigned bytes = count * static_cast<unsigned>(sizeof(T));
  ZGLRecordReader reader;
  // The bytes are loaded before the array is resized, so a short stream leaves it unchanged. A
  // count of 0 has nothing to load and just empties the array.
  if (count != 0 && !reader.Load(file, bytes)) {
    return false;
  }
  array.SetLength(count);
  if (count != 0) {
    reader.Bytes(array.GetData(), bytes);
  }
  return true;
}

// An optional array: its entries when it has one for each billboard.
template <class T>
const T* Optional(const SSystem::SArray<T>& array, unsigned count) {
  // An array that is too short counts as absent as a whole: 3 colours for 4 billboards give null,
  // not 3 coloured quads.
  return array.GetLength() >= count ? array.GetData() : nullptr;
}

S3DFloatMatrix FloatRows(const S3DMatrix& m) {
  S3DFloatMatrix out{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      out.At(row, column) = static_cast<float>(m.At(row, column));
    }
  }
  return out;
}

}  // namespace

// The values follow the field order of the image record: no image, anchor 0, scale 1, angle and
// depth offset 0.
S3DScene::BillboardItem::BillboardItem() : m_image{nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f} {}

S3DScene::BillboardItem::~BillboardItem() = default;

void S3DScene::BillboardItem::ClearBillboards() {
  m_arrayPositions.SetLength(0);
  m_arrayFrames.SetLength(0);
  m_arrayColors.SetLength(0);
  m_arrayScales.SetLength(0);
  m_arrayTurns.SetLength(0);
  m_arrayStretches.SetLength(0);
}

int S3DScene::BillboardItem::PrepareResources(ResourceTarget* target, int param) {
  if (target != nullptr && m_image.image != nullptr) {
    target->PrepareImage(m_image.image, ResourceTarget::kindPlain, 0);
  }
  return Item::PrepareResources(target, param);
}

void S3DScene::BillboardItem::ViewInItemSpace(Item* item, S3DScene* scene, S3DFloatMatrix& axes,
                                              S3DFloatVector& viewer) {
  // The quads are built in the item's own space, where the context draws
  // them: the camera's axes and the eye are carried into it.
  S3DMatrix matrix;
  S3DVector position;
  item->GetGlobalTransformation(&matrix, &position);
  S3DMatrix inverse;
  inverse.Inverse(matrix);
  S3DMatrix rows;
  S3DVector eye{0.0, 0.0, 0.0};
  if (scene != nullptr) {
    inverse.Multiply(rows, scene->m_matCameraOrientation);
    // The position is subtracted before the inverse matrix is applied, because that matrix holds
    // no translation. With an unrotated item at (0, 0, 4) and the eye at (0, 0, 10) the viewer is
    // (0, 0, 6); without a scene it is (0, 0, -4).
    scene->m_vEyePoint.Subtract(eye, position);
  } else {
    rows = inverse;
    position.Negate(eye);
  }
  inverse.MultiplyVector(eye);
  axes = FloatRows(rows);
  viewer = {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
}

int S3DScene::BillboardItem::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  const unsigned count = m_arrayPositions.GetLength();
  // One shared bit in either pair hides the whole batch: a = 4 meets a mask of 6. Only the quads
  // are skipped, as Item::Render below still runs.
  const bool excluded = ((static_cast<uint32_t>(a) & m_maskExclusion[0]) |
                         (static_cast<uint32_t>(b) & m_maskExclusion[1])) != 0;
  if (context != nullptr && !excluded && count != 0 && m_arrayFrames.GetLength() >= count) {
    S3DFloatMatrix axes;
    S3DFloatVector viewer;
    GetViewInItemSpace(scene, axes, viewer);
    // Kept in a variable because it also decides whether the stretches are passed on.
    const S3DVertexPosition* turns = Optional(m_arrayTurns, count);
    m_shaper.BuildBillboardQuads(context, axes, viewer, m_maskExclusion[0], m_maskExclusion[1], m_image, count,
                                 m_arrayPositions.GetData(), m_arrayFrames.GetData(), Optional(m_arrayColors, count),
                                 Optional(m_arrayScales, count), turns,
                                 turns != nullptr ? Optional(m_arrayStretches, count) : nullptr);
  }
  return Item::Render(scene, context, a, b);
}

int S3DScene::BillboardItem::WriteObject(SSystem::SFileInterface* file) {
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  if (mapper == nullptr || Item::WriteObject(file) != 0) {
    return 1;
  }
  ZGLRecordWriter writer;
  const bool named = zglWriteSceneReference(writer, mapper, m_image.image);
  // The zero slot and six floats make 28 bytes, the masks add 8; ReadObject loads these 36 bytes
  // in one step, so both sides must change together.
  writer.U32(0).F32(m_image.anchorX).F32(m_image.anchorY).F32(m_image.scaleX).F32(m_image.scaleY);
  writer.F32(m_image.angle).F32(m_image.depthOffset).U32(m_maskExclusion[0]).U32(m_maskExclusion[1]);
  WriteArray(writer, m_arrayPositions);
  WriteArray(writer, m_arrayFrames);
  WriteArray(writer, m_arrayColors);
  WriteArray(writer, m_arrayScales);
  WriteArray(writer, m_arrayTurns);
  WriteArray(writer, m_arrayStretches);
  // The record is written before the result of naming the image is looked at, so a return of 1
  // does not mean that the file was left untouched.
  return writer.WriteTo(file) && named ? 0 : 1;
}

bool S3DScene::BillboardItem::ReadArrays(SSystem::SFileInterface* file) {
  // The chain repeats the order of WriteObject and stops at the first bad array. All six are then
  // emptied, so that no mix of new and missing arrays remains.
  if (ReadArray(file, m_arrayPositions) && ReadArray(file, m_arrayFrames) && ReadArray(file, m_arrayColors) &&
      ReadArray(file, m_arrayScales) && ReadArray(file, m_arrayTurns) && ReadArray(file, m_arrayStretches)) {
    return true;
  }
  ClearBillboards();
  return false;
}

int S3DScene::BillboardItem::ReadObject(SSystem::SFileInterface* file) {
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  if (mapper == nullptr) {
    return 1;
  }
  // Done before the first read, since a failure ahead of ReadArrays would otherwise keep the old
  // batch.
  ClearBillboards();
  const RecordPart saved = SaveRecordPart();
  SSystem::SObject* image = nullptr;
  ZGLRecordReader reader;
  // The image values wait in the reader until the arrays behind them have been read too. On
  // failure only the Item part has changed, and the saved copy restores it.
  if (Item::ReadObject(file) != 0 || !zglReadSceneReference(file, mapper, image) ||
      !reader.Load(file, kImageRecordBytes + kMaskBytes) || !ReadArrays(file)) {
    RestoreRecordPart(saved);
    return 1;
  }
  // Skips the slot that stands in place of the image; leaving this out would shift every value
  // after it by four bytes.
  reader.U32();
  m_image.image = image != nullptr ? vkl_cast<ZGLImageObject>(image) : nullptr;
  m_image.anchorX = reader.F32();
  m_image.anchorY = reader.F32();
  m_image.scaleX = reader.F32();
  m_image.scaleY = reader.F32();
  m_image.angle = reader.F32();
  m_image.depthOffset = reader.F32();
  m_maskExclusion[0] = reader.U32();
  m_maskExclusion[1] = reader.U32();
  return 0;
}

}  // namespace ZorvikGL
