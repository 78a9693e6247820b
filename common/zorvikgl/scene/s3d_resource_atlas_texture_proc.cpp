// ZorvikGL::S3DResourceAtlasTextureProc: packing, copying with the ring and
// re-pointing the sources.
#include "common/zorvikgl/scene/s3d_resource_atlas_texture_proc.h"

#include <algorithm>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Packs in one pass: Execute gathers the source frames through the base class, sizes a cell for
// each, lets a ZGLAreaAllocator place the cells and creates the atlas at the area the allocator
// arrived at. Pixels are copied and frames turned into views only after the atlas exists, so a
// failed creation returns before a source is moved. The accessors hold the starting size and the
// two switches that Execute reads, and hand other integer rows to the base.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DResourceAtlasTextureProc, "ZorvikGL::S3DResourceAtlasTextureProc",
                               &S3DRsrcImageListProcBase::m_RuntimeClass, &S3DResourceAtlasTextureProc::CreateObject)

S3DResourceAtlasTextureProc::S3DResourceAtlasTextureProc() : S3DRsrcImageListProcBase(u"atlas_texture") {
  // Descriptors are added in the order of the row enum, since the accessors select by that index;
  // a row inserted here needs its enumerator at the same place.
  AddParameterDescriptor(u"init_width", S3DSceneComposer::typeInteger, S3DSceneComposer::attrConstant, u"画像幅",
                         u"アトラス化した水平画像サイズ。不足した場合には自動的に伸張します。");
  AddParameterDescriptor(u"init_height", S3DSceneComposer::typeInteger, S3DSceneComposer::attrConstant, u"画像高",
                         u"アトラス化した垂直画像サイズ。不足した場合には自動的に伸張します。");
  AddParameterDescriptor(u"size_pot", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant,
                         u"サイズ２の累乗化", u"アトラス化した画像サイズが不足した場合に２の累乗サイズに伸張します。");
  AddParameterDescriptor(u"clamp_border", S3DSceneComposer::typeBoolean, S3DSceneComposer::attrConstant,
                         u"境界ピクセルの拡張",
                         u"アトラス化する際に周囲を1ピクセル拡張する（false の場合には透明ピクセルを挿入）");
  AddParameterDescriptor(u"ref_count", S3DSceneComposer::typeInteger,
                         S3DSceneComposer::attrConstant | S3DSceneComposer::attrDynamicValidation, u"参照画像数");
  // Comes last because the reference rows start right behind rowRefCount.
  InitReferenceRows(rowRefCount, 4);
}

S3DResourceAtlasTextureProc::~S3DResourceAtlasTextureProc() = default;

VKLObject* S3DResourceAtlasTextureProc::CreateObject() {
  return static_cast<S3DSceneComposer::ResourceProcedure*>(new S3DResourceAtlasTextureProc);
}

int32_t S3DResourceAtlasTextureProc::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowInitWidth:
      return m_nInitWidth;
    case rowInitHeight:
      return m_nInitHeight;
    default:
      return S3DRsrcImageListProcBase::GetIntegerParameter(index);
  }
}

void S3DResourceAtlasTextureProc::SetIntegerParameter(uint32_t index, int32_t value) {
  // Only the two side rows use the clamped value; the base receives the original one, so a
  // reference count is not raised to 1 here.
  const int32_t side = std::clamp(value, 1, kMaxInitialSide);
  switch (index) {
    case rowInitWidth:
      m_nInitWidth = side;
      return;
    case rowInitHeight:
      m_nInitHeight = side;
      return;
    default:
      S3DRsrcImageListProcBase::SetIntegerParameter(index, value);
  }
}

bool S3DResourceAtlasTextureProc::GetBooleanParameter(uint32_t index) {
  return index == rowSizePot ? m_bSizePot : index == rowClampBorder ? m_bClampBorder : false;
}

void S3DResourceAtlasTextureProc::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowSizePot) {
    m_bSizePot = value;
  } else if (index == rowClampBorder) {
    m_bClampBorder = value;
  }
}

namespace {

// Fills the ring around a frame of fw x fh whose cell is place: each side
// repeats the frame's outermost line, each corner its corner pixel.
void FillRing(ZGLImageBuffer* atlas, const ZGLImageBuffer* frame, const ZGLImageRect& place) {
  // The place must be exactly two pixels wider and higher than the frame. A 32 x 20 frame in a
  // cell at (0, 0) has right = 33 and bottom = 21: its last line, row 19, is copied to (1, 21) and
  // its last column, 31, to (33, 1).
  const int32_t fw = frame->width, fh = frame->height;
  const int32_t x = place.x, y = place.y, right = place.x + place.w - 1, bottom = place.y + place.h - 1;
  struct Piece {
    ZGLImageRect from;
    int32_t toX, toY;
  };
  const Piece pieces[] = {
      {{0, 0, fw, 1}, x + 1, y},
      {{0, fh - 1, fw, 1}, x + 1, bottom},  // top, bottom
      {{0, 0, 1, fh}, x, y + 1},
      {{fw - 1, 0, 1, fh}, right, y + 1},  // left, right
      {{0, 0, 1, 1}, x, y},
      {{fw - 1, 0, 1, 1}, right, y},  // corners
      {{fw - 1, fh - 1, 1, 1}, right, bottom},
      {{0, fh - 1, 1, 1}, x, bottom},
  };
  for (const Piece& piece : pieces) {
    zglConvertImageBuffer(atlas, frame, piece.toX, piece.toY, &piece.from);
  }
}

}  // namespace

int S3DResourceAtlasTextureProc::Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) {
  SSystem::SArray<SourceFrame> frames;
  SSystem::SArray<ZGLImageBuffer*> nested;
  if (CollectSourceFrames(store, frames, &nested) == resultNotReady) {
    return resultNotReady;
  }
  if (frames.GetLength() == 0) {
    *object = NewImage(16, 16, formatARGB, 32, 0, 1, 0);
    return *object != nullptr ? resultDone : resultFailed;
  }
  // Each cell holds its frame inside a one-pixel ring.
  SSystem::SArray<ZGLSize> cells;
  for (const SourceFrame& frame : frames) {
    // The sum is taken in 64 bits and capped, so that a side near INT32_MAX cannot overflow when
    // the ring is added.
    cells.Add({static_cast<int32_t>(std::min<int64_t>(int64_t{frame.pBuffer->width} + 2, INT32_MAX)),
               static_cast<int32_t>(std::min<int64_t>(int64_t{frame.pBuffer->height} + 2, INT32_MAX))});
  }
  // The initial size is only where the allocator starts; the atlas takes the size reported after
  // all cells were offered.
  ZGLAreaAllocator allocator(m_bSizePot ? atlasFlagExpandPOT : 0, {m_nInitWidth, m_nInitHeight},
                             {SSystem::kMaxImageSide, SSystem::kMaxImageSide});
  SSystem::SArray<ZGLAreaAllocator::AreaNode*> nodes;
  nodes.SetLength(cells.GetLength());
  allocator.AllocateSorted(nodes.GetData(), cells.GetData(), cells.GetLength(), nullptr);
  const ZGLSize area = allocator.GetAreaSize();
  ZGLImage* atlas = NewImage(area.w, area.h, formatARGB, 32, 0, 1, 0);
  if (atlas == nullptr) {
    return resultFailed;
  }
  atlas->NormalizeToTexture(0);
  *object = atlas;
  ZGLImageBuffer* target = atlas->GetImageBuffer();
  if (target == nullptr) {
    return resultDone;
  }
  for (unsigned i = 0; i < frames.GetLength(); ++i) {
    // A frame that got no place is passed over: it is neither copied nor turned into a view.
    if (nodes[i] == nullptr) {
      continue;
    }
    const ZGLImageRect place = nodes[i]->rcPlaced;
    const ZGLImageBuffer* frame = frames[i].pBuffer;
    zglConvertImageBuffer(target, frame, place.x + 1, place.y + 1, nullptr);
    // Frames without alpha get the repeated border even when clamp_border is off; only frames with
    // alpha can keep the ring as the new image has it.
    if (m_bClampBorder || (frame->format & formatFlagAlpha) == 0) {
      FillRing(target, frame, place);
    }
    // Must follow the copying, which still reads the frame's own pixels. The view leaves the ring
    // out: a 34 x 22 cell at (0, 0) gives the view (1, 1, 32, 20).
    MoveIntoView(frames[i], target, {place.x + 1, place.y + 1, place.w - 2, place.h - 2}, nested);
  }
  // Done once after the loop, when nested holds what the moves of all frames have gathered.
  S3DSceneComposer::ResourceAssets::RepointNestedBuffers(target, nested);
  return resultDone;
}

}  // namespace ZorvikGL
