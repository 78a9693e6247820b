// ZorvikGL::ZGLSpriteFilterMeshWarp and its Effector.
#include "common/zorvikglx/sprite/zglx_sprite_filter_mesh_warp.h"

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace ZorvikGL {

// Keeps two point lists, the undeformed source grid and the vertices that get drawn, and rebuilds
// the second from the first on every frame update. FrameUpdate drops finished effectors, resets
// the vertices, lets the remaining effectors move them one after another and then pins the border.
// Draw or ApplyFilter hands the result to the context's DrawMesh, and the draw-mesh flag decides
// which of the two does the work. SetGrid has to come before SetSourcePoints, whose count is
// checked against the current grid. ReadObject fills a second filter and takes its state over only
// after the last check has passed.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilterMeshWarp, "ZorvikGL::ZGLSpriteFilterMeshWarp", ZGLSpriteFilter,
                        zglNewSpriteFilterMeshWarp)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteFilterMeshWarp::Effector, "ZorvikGL::ZGLSpriteFilterMeshWarp::Effector", ZGLObject,
                        zglNewSpriteFilterMeshWarpEffector)

namespace {

// Flags, grid width and height, columns and rows, and the rectangle: 36 bytes, loaded together
// with the body before any of them is used.
constexpr unsigned kGridBytes = 4 + 8 + 8 + 16;
constexpr uint64_t kMeshPointBytes = 8;
// A lower bound that serves only to reject impossible counts early: with 100 bytes left, a count
// of 26 fails at once because 26 × 4 = 104.
constexpr uint64_t kLeastEffectorRecordBytes = 4;

void StorePoints(ZGLRecordWriter& writer, const std::vector<S2DVector>& points) {
  writer.U32(static_cast<uint32_t>(points.size()));
  for (const S2DVector& point : points) {
    writer.F32(point.x).F32(point.y);
  }
}

// A point count, then the points: at most cap, exactly expected when that
// is not 0, and no more than the file still holds.
bool LoadPoints(SSystem::SFileInterface* file, std::vector<S2DVector>& points, size_t expected) {
  uint32_t count;
  // The cap is tested before the size, and the product is 64 bits wide, so a huge stored count
  // cannot wrap round to a small one. With 24 bytes left 3 points pass and 4 do not.
  if (!zglReadCount(file, count) || count > SSystem::kMaxSpriteMeshPoints ||
      (expected != 0 && count != expected) || count * kMeshPointBytes > zglBytesLeftInFile(file)) {
    return false;
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, static_cast<unsigned>(count * kMeshPointBytes))) {
    return false;
  }
  points.resize(count);
  for (S2DVector& point : points) {
    point.x = reader.F32();
    point.y = reader.F32();
  }
  return true;
}

}  // namespace

ZGLSpriteFilterMeshWarp::ZGLSpriteFilterMeshWarp(const ZGLSpriteFilterMeshWarp& source)
    : ZGLSpriteFilter(source),
      m_source(source.m_source),
      m_vertices(source.m_vertices),
      m_bUserSource(source.m_bUserSource),
      m_bDrawMesh(source.m_bDrawMesh),
      m_bPinBorder(source.m_bPinBorder),
      m_nGridWidth(source.m_nGridWidth),
      m_nGridHeight(source.m_nGridHeight),
      m_nColumns(source.m_nColumns),
      m_nRows(source.m_nRows),
      m_rectDraw(source.m_rectDraw) {
  for (const auto& effector : source.m_effectors) {
    // A null copy still takes a slot, so the new list is as long as the source's until the first
    // FrameUpdate, which drops null entries.
    ZGLObject* copy = effector != nullptr ? effector->Duplicate() : nullptr;
    auto* typed = vkl_cast<Effector>(copy);
    if (typed == nullptr) {
      delete copy;
    }
    m_effectors.emplace_back(typed);
  }
}

ZGLSpriteFilterMeshWarp::~ZGLSpriteFilterMeshWarp() = default;

ZGLObject* ZGLSpriteFilterMeshWarp::Duplicate() { return new ZGLSpriteFilterMeshWarp(*this); }

// Never 0 for an accepted grid: 4 × 3 cells give 5 × 4 = 20 points, but 0 × 0 cells still give 1.
// Callers therefore test columns and rows for 0 separately instead of relying on this count.
size_t ZGLSpriteFilterMeshWarp::PointCount() const {
  return static_cast<size_t>(m_nColumns + 1) * static_cast<size_t>(m_nRows + 1);
}

int ZGLSpriteFilterMeshWarp::SetGrid(int width, int height, int columns, int rows) {
  // Negative values go first, since the casts to unsigned would turn them into large numbers. The
  // limit on each axis is followed by one on the product, because two acceptable axes can still
  // give too many points together.
  if (columns < 0 || rows < 0 || static_cast<uint32_t>(columns) > SSystem::kMaxSpriteMeshCells ||
      static_cast<uint32_t>(rows) > SSystem::kMaxSpriteMeshCells ||
      static_cast<uint64_t>(columns + 1) * static_cast<uint64_t>(rows + 1) > SSystem::kMaxSpriteMeshPoints) {
    return 1;
  }
  m_nGridWidth = width;
  m_nGridHeight = height;
  m_nColumns = columns;
  m_nRows = rows;
  // User points of another count cannot be mapped onto the new grid, so the filter falls back to
  // the regular one, which ResetMesh then builds.
  if (m_bUserSource && m_source.size() != PointCount()) {
    m_bUserSource = false;
  }
  ResetMesh();
  return 0;
}

int ZGLSpriteFilterMeshWarp::SetSourcePoints(const S2DVector* points, size_t count) {
  if (points == nullptr) {
    // Clearing the flag is enough, as ResetMesh overwrites m_source with the regular grid. On an
    // empty grid it returns early and the old points stay in the list.
    m_bUserSource = false;
    ResetMesh();
    return 0;
  }
  if (count != PointCount()) {
    return 1;
  }
  m_source.assign(points, points + count);
  m_bUserSource = true;
  ResetMesh();
  return 0;
}

void ZGLSpriteFilterMeshWarp::AddEffector(Effector* effector) { m_effectors.emplace_back(effector); }

// The steps are accumulated in double precision and stored as floats.
void ZGLSpriteFilterMeshWarp::ResetMesh() {
  if (m_nColumns == 0 || m_nRows == 0) {
    return;
  }
  if (!m_bUserSource) {
    m_source.resize(PointCount());
    // The division needs the early return above, which excludes 0 columns or rows. A width of 100
    // over 4 columns gives a step of 25 and the x values 0, 25, 50, 75 and 100; points are laid
    // out row by row.
    const double stepX = static_cast<double>(m_nGridWidth) / m_nColumns;
    const double stepY = static_cast<double>(m_nGridHeight) / m_nRows;
    size_t at = 0;
    double y = 0.0;
    for (int j = 0; j <= m_nRows; ++j, y += stepY) {
      double x = 0.0;
      for (int k = 0; k <= m_nColumns; ++k, x += stepX) {
        m_source[at++] = {static_cast<float>(x), static_cast<float>(y)};
      }
    }
  }
  // A copy, so effectors can move the vertices while m_source keeps the rest positions that
  // PinBorder restores.
  m_vertices = m_source;
}

void ZGLSpriteFilterMeshWarp::PinBorder() {
  if (m_nColumns == 0 || m_nRows == 0 || m_vertices.size() != PointCount() || m_source.size() != PointCount()) {
    return;
  }
  // Points per row, one more than the columns. With 4 × 3 cells it is 5, and the last row starts
  // at index 3 × 5 = 15.
  const size_t width = static_cast<size_t>(m_nColumns) + 1;
  for (size_t k = 0; k < width; ++k) {
    m_vertices[k] = m_source[k];
    m_vertices[m_nRows * width + k] = m_source[m_nRows * width + k];
  }
  // The corner rows are already done, so only inner rows remain: for 4 × 3 cells, indices 5 and 9,
  // then 10 and 14.
  for (int j = 1; j < m_nRows; ++j) {
    m_vertices[j * width] = m_source[j * width];
    m_vertices[j * width + width - 1] = m_source[j * width + width - 1];
  }
}

bool ZGLSpriteFilterMeshWarp::IsDrawingFilter() { return m_bDrawMesh; }

bool ZGLSpriteFilterMeshWarp::GetDrawRect(ZGLImageRect* rect, ZGLImageObject* image) {
  *rect = m_rectDraw;
  return true;
}

// A grid whose vertices do not match it (or an empty one) draws no mesh:
// the painter would read past the points.
void ZGLSpriteFilterMeshWarp::Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                   ZGLImageObject* image) {
  if (!m_bDrawMesh) {
    ZGLSpriteFilter::Draw(context, param, image);
    return;
  }
  ZGLPaintParam faded = *param;
  // Zero or a negative parameter leaves the caller's transparency as it is. At 256 on either side
  // nothing would show, so the draw is skipped before the two values are combined.
  if (m_nParam2 > 0) {
    if (m_nParam2 >= 256 || param->nTransparency >= 256) {
      return;
    }
    faded.nTransparency = CombineTransparency(static_cast<int>(param->nTransparency), m_nParam2);
  }
  if (m_nColumns == 0 || m_nRows == 0 || m_vertices.size() != PointCount()) {
    return;
  }
  // DrawMesh gets source points only when the user supplied them and they fit the grid; otherwise
  // null is passed, although m_source holds a regular grid.
  const S2DVector* source = m_bUserSource && m_source.size() == PointCount() ? m_source.data() : nullptr;
  context->DrawMesh(m_vertices.data(), source, static_cast<unsigned>(m_nColumns), static_cast<unsigned>(m_nRows),
                    &faded, image, nullptr);
}

void ZGLSpriteFilterMeshWarp::ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) {
  if (m_bDrawMesh || image == nullptr || context == nullptr || m_nColumns == 0 || m_nRows == 0 ||
      m_vertices.size() != PointCount()) {
    return;
  }
  ZGLImageInfo info{};
  ZGLImageInfo cached{};
  if (image->GetImageInfo(&info) != 0) {
    return;
  }
  // The work image is kept between calls and recreated only when size, format or depth differ,
  // which spares an allocation per frame.
  if (m_imageWarp.GetImageInfo(&cached) != 0 || cached.format != info.format || cached.width != info.width ||
      cached.height != info.height || cached.depth != info.depth) {
    m_imageWarp.CreateBuffer(info.width, info.height, info.format, info.depth, 0);
  }
  // The image is about to become the target, so the mesh has to be drawn from a copy. A failed
  // copy returns here, before the clear below could wipe the pixels.
  if (m_imageWarp.CopyImage(image, 0, 0) != 0) {
    return;
  }
  ZGLPaintParam param{};
  param.nTransparency = static_cast<uint32_t>(m_nParam2);
  const S2DVector* source = m_bUserSource ? m_source.data() : nullptr;
  context->AttachTargetImage(image, nullptr, nullptr);
  // Without the clear, old pixels would remain wherever the deformed mesh no longer covers the
  // image.
  context->FillClearTarget(0, 0);
  context->DrawMesh(m_vertices.data(), source, static_cast<unsigned>(m_nColumns), static_cast<unsigned>(m_nRows),
                    &param, &m_imageWarp, nullptr);
  context->DetachTargetImage();
}

void ZGLSpriteFilterMeshWarp::FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) {
  std::vector<std::unique_ptr<Effector>> remaining;
  // Effectors advance before the reset and so still see the previous frame's vertices. Those kept
  // are moved out, leaving null slots behind; an effector must not call AddEffector from here,
  // since growing the list would invalidate this loop.
  for (auto& effector : m_effectors) {
    if (effector != nullptr && !effector->FrameUpdate(sprite, this, msecElapsed)) {
      remaining.push_back(std::move(effector));
    }
  }
  // The old list, with the finished effectors, now sits in the local vector and is destroyed when
  // the function returns. The new list holds no null entries, which is why the loop below calls
  // through it without a test.
  m_effectors.swap(remaining);
  ResetMesh();
  if (m_vertices.size() == PointCount()) {
    for (auto& effector : m_effectors) {
      // Effectors run in the order they were added and share one vertex array, so a later one
      // works on what the earlier ones left.
      effector->ApplyToMesh(this, m_vertices.data(), m_source.data(), m_nColumns, m_nRows);
    }
  }
  if (m_bPinBorder) {
    PinBorder();
  }
  if (m_effectors.empty() || sprite == nullptr) {
    return;
  }
  if (m_bDrawMesh) {
    sprite->PostUpdate();
  } else {
    sprite->PostUpdateRect(nullptr);
  }
}

int ZGLSpriteFilterMeshWarp::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  StoreBody(writer);
  writer.U32((m_bUserSource ? storedUserSource : 0) | (m_bDrawMesh ? storedDrawMesh : 0) |
             (m_bPinBorder ? storedPinBorder : 0));
  writer.I32(m_nGridWidth).I32(m_nGridHeight).I32(m_nColumns).I32(m_nRows);
  writer.I32(m_rectDraw.x).I32(m_rectDraw.y).I32(m_rectDraw.w).I32(m_rectDraw.h);
  // Regular source points are not stored, because ReadObject gets them back from the grid size
  // through SetGrid.
  if (m_bUserSource) {
    StorePoints(writer, m_source);
  }
  StorePoints(writer, m_vertices);
  writer.U32(static_cast<uint32_t>(m_effectors.size()));
  if (!writer.WriteTo(file)) {
    return 1;
  }
  // The head is already in the file at this point, so a failing effector leaves a partly written
  // record behind.
  for (auto& effector : m_effectors) {
    if (const int result = ZGLObject::WriteObjectToStream(effector.get(), file); result != 0) {
      return result;
    }
  }
  return 0;
}

int ZGLSpriteFilterMeshWarp::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader head;
  if (!head.Load(file, kBodyBytes + kGridBytes)) {
    return 1;
  }
  ZGLSpriteFilterMeshWarp read;
  read.LoadBody(head);
  const uint32_t flags = head.U32();
  const int width = head.I32();
  const int height = head.I32();
  const int columns = head.I32();
  const int rows = head.I32();
  // Runs while the user flag is still false, so it also fills the regular source grid that is kept
  // when no user points follow.
  if (read.SetGrid(width, height, columns, rows) != 0) {
    return 1;
  }
  // A braced list is evaluated from left to right, so the four reads follow the stored order x, y,
  // width, height.
  read.m_rectDraw = {head.I32(), head.I32(), head.I32(), head.I32()};
  read.m_bUserSource = (flags & storedUserSource) != 0;
  read.m_bDrawMesh = (flags & storedDrawMesh) != 0;
  read.m_bPinBorder = (flags & storedPinBorder) != 0;
  // An empty grid accepts any count within the cap: a default filter stores 0 vertices, while
  // PointCount would ask for 1.
  const size_t expected = columns != 0 && rows != 0 ? read.PointCount() : 0;
  if ((read.m_bUserSource && !LoadPoints(file, read.m_source, expected)) ||
      !LoadPoints(file, read.m_vertices, expected)) {
    return 1;
  }
  // Changes nothing for a real grid, whose source already has this size; for an empty one it keeps
  // both lists equally long.
  if (!read.m_bUserSource) {
    read.m_source.resize(read.m_vertices.size());
  }
  uint32_t count;
  if (!zglReadCount(file, count) || count > SSystem::kMaxSpriteMeshEffectors ||
      count * kLeastEffectorRecordBytes > zglBytesLeftInFile(file)) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // A record of another class fails before anything is made of it.
    ZGLObject* object = nullptr;
    if (ZGLObject::ReadObjectRecord(file, &object, &Effector::m_RuntimeClass) != 0) {
      return 1;
    }
    auto* effector = vkl_cast<Effector>(object);
    if (effector == nullptr) {
      delete object;
      continue;
    }
    read.m_effectors.emplace_back(effector);
  }
  // Nothing below can reject the data any more. The swaps leave the previous effectors in the
  // local filter, which deletes them on return.
  m_affineParam = read.m_affineParam;
  m_nParam1 = read.m_nParam1;
  m_nParam2 = read.m_nParam2;
  m_effectors.swap(read.m_effectors);
  m_source.swap(read.m_source);
  m_vertices.swap(read.m_vertices);
  m_bUserSource = read.m_bUserSource;
  m_bDrawMesh = read.m_bDrawMesh;
  m_bPinBorder = read.m_bPinBorder;
  m_nGridWidth = read.m_nGridWidth;
  m_nGridHeight = read.m_nGridHeight;
  m_nColumns = read.m_nColumns;
  m_nRows = read.m_nRows;
  m_rectDraw = read.m_rectDraw;
  return 0;
}

// --- Effector.

ZGLObject* ZGLSpriteFilterMeshWarp::Effector::Duplicate() { return nullptr; }
// Reports success without writing, so a filter holding such an effector can still be stored.
int ZGLSpriteFilterMeshWarp::Effector::WriteObject(SSystem::SFileInterface* file) { return 0; }
int ZGLSpriteFilterMeshWarp::Effector::ReadObject(SSystem::SFileInterface* file) { return 0; }
void ZGLSpriteFilterMeshWarp::Effector::ReservedHook(void* a, void* b, void* c, void* d) {}

// A subclass that is to last longer than one update has to override this, because true removes the
// effector before ApplyToMesh is reached.
bool ZGLSpriteFilterMeshWarp::Effector::FrameUpdate(ZGLSprite* sprite, ZGLSpriteFilterMeshWarp* filter,
                                                    uint32_t msecElapsed) {
  return true;
}

void ZGLSpriteFilterMeshWarp::Effector::ApplyToMesh(ZGLSpriteFilterMeshWarp* filter, S2DVector* vertices,
                                                    const S2DVector* source, int columns, int rows) {}

}  // namespace ZorvikGL
