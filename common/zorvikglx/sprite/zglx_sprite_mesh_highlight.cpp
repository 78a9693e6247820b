// ZorvikGL::ZGLSpriteMeshHighlight, ZGLSpriteWaveHighlight and their
// effectors.
#include "common/zorvikglx/sprite/zglx_sprite_mesh_highlight.h"

#include <cmath>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Keeps a grid of points, turns it into a triangle mesh and draws that mesh lit beneath the
// sprite's children. Control runs through three stages that share the point array: SetGrid or a
// read fills it, PrepareRender rebuilds the vertex buffer from it, and DrawChildren renders that
// buffer when the context can do 3D. The wave variant adds a stage on every frame: effectors
// advance, the grid is flattened, and the remaining effectors push its points in depth before a
// redraw is requested. Storing and reading follow the same order, sprite first, then grid, then
// effectors.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMeshHighlight, "ZorvikGL::ZGLSpriteMeshHighlight", ZGLSprite,
                        zglNewSpriteMeshHighlight)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteWaveHighlight, "ZorvikGL::ZGLSpriteWaveHighlight", ZGLSpriteMeshHighlight,
                        zglNewSpriteWaveHighlight)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteWaveHighlight::Effector, "ZorvikGL::ZGLSpriteWaveHighlight::Effector", ZGLObject,
                        zglNewSpriteWaveHighlightEffector)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteWaveHighlight::WaveEffector, "ZorvikGL::ZGLSpriteWaveHighlight::WaveEffector",
                        ZGLSpriteWaveHighlight::Effector, zglNewSpriteWaveHighlightWaveEffector)

namespace {

// Four int32 fields (width, height, columns, rows) and three float32 of light direction, the fixed
// part that ReadGrid loads before the point count.
constexpr unsigned kGridFieldBytes = 16 + 12;
// The type is 64-bit so that a 32-bit count read from a file is multiplied without wrapping:
// 0x10000000 points times 16 would come out as 0 in 32 bits.
constexpr uint64_t kHighlightPointBytes = 16;
// A lower bound per effector record, used only to turn down a count that the rest of the file
// could not hold.
constexpr uint64_t kLeastWaveRecordBytes = 4;
constexpr unsigned kWaveBytes = 48;
constexpr uint32_t kShadingFlagLit = 4;
constexpr double kTwoPi = 6.283185307179586;

// The surface the highlight is lit with: the attribute's defaults, then the
// words the highlight sets.
S3DSurfaceAttribute HighlightSurface(uint64_t flags) {
  S3DSurfaceAttribute surface;
  surface.flagsShading = flags;
  surface.colorBase = {0xFFFFFF, 0};
  surface.nAmbient = 256;
  surface.nDiffusion = 0;
  surface.nSpecular = 256;
  surface.nSpecularSize = 64;
  surface.nTransparency = 0;
  surface.nDeepness = 0;
  surface.nReflection = 0;
  surface.fpRefraction = 0.0f;
  return surface;
}

// Takes cells, not points: 10 by 5 cells need 11 × 6 = 66 points. The sign tests come first
// because the casts to unsigned would turn a negative count into a huge one, and the product is
// taken in 64 bits so it cannot wrap.
bool GridFits(int columns, int rows) {
  return columns >= 0 && rows >= 0 && static_cast<uint32_t>(columns) <= SSystem::kMaxSpriteMeshCells &&
         static_cast<uint32_t>(rows) <= SSystem::kMaxSpriteMeshCells &&
         static_cast<uint64_t>(columns + 1) * static_cast<uint64_t>(rows + 1) <= SSystem::kMaxSpriteMeshPoints;
}

}  // namespace

// --- Mesh highlight.

ZGLSpriteMeshHighlight::ZGLSpriteMeshHighlight() : m_material(HighlightSurface(0x20004)) {
  m_material.NotifyModified();
}

// The built mesh is not carried over; the copy gets its own from the copied points when its
// PrepareRender runs.
ZGLSpriteMeshHighlight::ZGLSpriteMeshHighlight(const ZGLSpriteMeshHighlight& source)
    : ZGLSprite(source),
      m_material(HighlightSurface(0x20002)),
      m_points(source.m_points),
      m_nWidth(source.m_nWidth),
      m_nHeight(source.m_nHeight),
      m_nColumns(source.m_nColumns),
      m_nRows(source.m_nRows) {
  for (int i = 0; i < 3; ++i) {
    lightDirection[i] = source.lightDirection[i];
  }
  m_material.NotifyModified();
}

ZGLSpriteMeshHighlight::~ZGLSpriteMeshHighlight() = default;

ZGLObject* ZGLSpriteMeshHighlight::Duplicate() { return new ZGLSpriteMeshHighlight(*this); }

int ZGLSpriteMeshHighlight::SetGrid(int width, int height, int columns, int rows) {
  if (!GridFits(columns, rows)) {
    return 1;
  }
  // Taken after the check, so a refused grid touches nothing, and held until the dimensions and
  // the points agree again.
  AutoLock lock(this, __LINE__);
  m_nWidth = width;
  m_nHeight = height;
  m_nColumns = columns;
  m_nRows = rows;
  ResetPoints();
  PostUpdateRect(nullptr);
  return 0;
}

// Points lie row by row, so point (k, j) has index j × (columns + 1) + k. With width 100 and 4
// columns the step is 25 and a row holds x = 0, 25, 50, 75, 100; the point at k = 2, j = 1 has
// index 7.
void ZGLSpriteMeshHighlight::ResetPoints() {
  const size_t count = static_cast<size_t>(m_nColumns + 1) * static_cast<size_t>(m_nRows + 1);
  // The array grows but never shrinks, so its size may exceed what the current grid uses; code
  // that walks the grid must count from columns and rows.
  if (m_points.size() < count) {
    m_points.resize(count);
  }
  // Without cells in one direction the steps below would divide by zero; the points then keep
  // their values.
  if (m_nColumns == 0 || m_nRows == 0) {
    return;
  }
  const float stepX = static_cast<float>(m_nWidth) / static_cast<float>(m_nColumns);
  const float stepY = static_cast<float>(m_nHeight) / static_cast<float>(m_nRows);
  size_t at = 0;
  for (int j = 0; j <= m_nRows; ++j) {
    for (int k = 0; k <= m_nColumns; ++k) {
      m_points[at++] = {stepX * static_cast<float>(k), stepY * static_cast<float>(j), 0.0f, 0.0f};
    }
  }
}

// Counts what the last PrepareRender built; 0 when there is no render buffer.
int ZGLSpriteMeshHighlight::GetMeshCount() {
  S3DVertexBufferInterface* buffer = m_vertexBuffer.GetRenderBuffer();
  return buffer != nullptr ? static_cast<int>(buffer->GetMeshCount()) : 0;
}

void ZGLSpriteMeshHighlight::PrepareRender() {
  ZGLSprite::PrepareRender();
  // Cleared before the test below, so a grid without cells leaves an empty mesh and not the
  // previous one.
  m_vertexBuffer.ClearBuffer();
  const size_t count = static_cast<size_t>(m_nColumns + 1) * static_cast<size_t>(m_nRows + 1);
  // A read accepts a point count without comparing it with the grid, so the size is tested here
  // before the shaper is given the array.
  if (m_nColumns == 0 || m_nRows == 0 || m_points.size() < count) {
    return;
  }
  m_shaper.AddGridMesh(&m_vertexBuffer, &m_material, static_cast<uint32_t>(m_nColumns),
                       static_cast<uint32_t>(m_nRows), m_points.data());
}

void ZGLSpriteMeshHighlight::DrawChildren(ZGLPaintContextInterface* context, int view) {
  // Any other kind of context skips the mesh and gets the children alone.
  if (auto* renderer = vkl_cast<S3DRenderContextInterface>(context)) {
    const double w = m_nWidth;
    const double h = m_nHeight;
    // One length sets the whole view: the flat grid at z = 0 lies d away from the point at z = -d,
    // and the clip range d / 4 to 2d spans that distance. For 200 × 100, d is 300 and the range is
    // 75 to 600.
    const double d = w + h;
    S3DMatrix identity;
    identity.SetIdentity();
    renderer->SetMatrixTransformation(identity, S3DVector{0.0, 0.0, 0.0}, nullptr, 0);
    const float screen[3] = {static_cast<float>(w / 2), static_cast<float>(h / 2), static_cast<float>(d)};
    renderer->SetProjectionScreen(screen, 1.0, 1.0);
    renderer->SetZClipRange(d / 4, 2 * d);
    renderer->SetCameraLookAt(S3DVector{w / 2, h / 2, 0.0}, S3DVector{w / 2, h / 2, -d}, S3DVector{0.0, -1.0, 0.0});
    S3DLightEntry light{};
    light.typeLight = lightTypeVector;
    light.rgbColor = 0xFFFFFF;
    light.fpBrightness = 1.0f;
    light.fpAttenuationPower = 1.0f;
    light.vecDirection[0] = lightDirection[0];
    light.vecDirection[1] = lightDirection[1];
    light.vecDirection[2] = lightDirection[2];
    renderer->SetLightEntries(&light, 1);
    // The returned value is set again after Finish, so that the children drawn next do not run
    // under the mesh's flag.
    const uint64_t shading = renderer->SetShadingFlag(kShadingFlagLit);
    renderer->Begin3DRenderer(0);
    renderer->FillClearTarget(0, 0);
    m_vertexBuffer.RenderBufferTo(renderer, 0, 0, 0, -1, 0, nullptr, nullptr);
    renderer->End3DRenderer(0);
    renderer->Finish();
    renderer->SetShadingFlag(shading);
  }
  // Comes last so that the children are drawn over the mesh.
  ZGLSprite::DrawChildren(context, view);
}

int ZGLSpriteMeshHighlight::WriteGrid(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.I32(m_nWidth).I32(m_nHeight).I32(m_nColumns).I32(m_nRows);
  writer.F32(lightDirection[0]).F32(lightDirection[1]).F32(lightDirection[2]);
  // The size of the whole array is stored, which can be more than the current grid uses.
  writer.U32(static_cast<uint32_t>(m_points.size()));
  for (const S3DVertexPosition& p : m_points) {
    writer.F32(p.x).F32(p.y).F32(p.z).F32(p.w);
  }
  return writer.WriteTo(file) ? 0 : 1;
}

// Everything is loaded into locals first, so a failure at any point leaves the grid, the light and
// the points as they were.
int ZGLSpriteMeshHighlight::ReadGrid(SSystem::SFileInterface* file) {
  ZGLRecordReader fields;
  if (!fields.Load(file, kGridFieldBytes)) {
    return 1;
  }
  const int width = fields.I32();
  const int height = fields.I32();
  const int columns = fields.I32();
  const int rows = fields.I32();
  // Braces guarantee evaluation from left to right; the same calls as function arguments could
  // read the floats in any order. The point loop below relies on this too.
  float light[3] = {fields.F32(), fields.F32(), fields.F32()};
  uint32_t count;
  if (!GridFits(columns, rows) || !zglReadCount(file, count) || count > SSystem::kMaxSpriteMeshPoints ||
      count * kHighlightPointBytes > zglBytesLeftInFile(file)) {
    return 1;
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, static_cast<unsigned>(count * kHighlightPointBytes))) {
    return 1;
  }
  std::vector<S3DVertexPosition> points(count);
  for (S3DVertexPosition& p : points) {
    p = {reader.F32(), reader.F32(), reader.F32(), reader.F32()};
  }
  m_nWidth = width;
  m_nHeight = height;
  m_nColumns = columns;
  m_nRows = rows;
  for (int i = 0; i < 3; ++i) {
    lightDirection[i] = light[i];
  }
  if (m_points.size() < points.size()) {
    m_points.resize(points.size());
  }
  std::copy(points.begin(), points.end(), m_points.begin());
  return 0;
}

int ZGLSpriteMeshHighlight::WriteObject(SSystem::SFileInterface* file) {
  if (const int result = ZGLSprite::WriteObject(file); result != 0) {
    return result;
  }
  return WriteGrid(file);
}

int ZGLSpriteMeshHighlight::ReadObject(SSystem::SFileInterface* file) {
  if (const int result = ZGLSprite::ReadObject(file); result != 0) {
    return result;
  }
  return ReadGrid(file);
}

// --- Wave highlight.

ZGLSpriteWaveHighlight::ZGLSpriteWaveHighlight(const ZGLSpriteWaveHighlight& source) : ZGLSpriteMeshHighlight(source) {
  // A duplicate that is not an effector is deleted and left out, so the copy may hold fewer
  // effectors than the source.
  for (const auto& effector : source.m_effectors) {
    ZGLObject* copy = effector->Duplicate();
    auto* typed = vkl_cast<Effector>(copy);
    if (typed == nullptr) {
      delete copy;
      continue;
    }
    m_effectors.emplace_back(typed);
  }
}

ZGLSpriteWaveHighlight::~ZGLSpriteWaveHighlight() = default;

ZGLObject* ZGLSpriteWaveHighlight::Duplicate() { return new ZGLSpriteWaveHighlight(*this); }

void ZGLSpriteWaveHighlight::AddEffector(Effector* effector) {
  // Null is dropped here because the loops over the effectors call each one without a test.
  if (effector != nullptr) {
    m_effectors.emplace_back(effector);
  }
}

void ZGLSpriteWaveHighlight::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  std::vector<std::unique_ptr<Effector>> remaining;
  for (auto& effector : m_effectors) {
    // True means finished: such an effector is not moved over, so it takes no part in the
    // deformation below and is destroyed with the local list on return.
    if (!effector->FrameUpdate(this, msecElapsed)) {
      remaining.push_back(std::move(effector));
    }
  }
  m_effectors.swap(remaining);
  // Effectors subtract from the current z, so without this each frame's waves would pile up on the
  // last. It also makes the array large enough for the grid before Deform writes to it.
  ResetPoints();
  bool moved = false;
  for (auto& effector : m_effectors) {
    // The call stands left of the || on purpose: the other way round, the first effector that
    // moved points would keep the later ones from running.
    moved = effector->Deform(this, m_points.data(), m_nColumns, m_nRows) || moved;
  }
  if (moved) {
    PostUpdateRect(nullptr);
  }
}

int ZGLSpriteWaveHighlight::WriteObject(SSystem::SFileInterface* file) {
  if (const int result = ZGLSpriteMeshHighlight::WriteObject(file); result != 0) {
    return result;
  }
  ZGLRecordWriter writer;
  writer.U32(static_cast<uint32_t>(m_effectors.size()));
  if (!writer.WriteTo(file)) {
    return 1;
  }
  for (auto& effector : m_effectors) {
    if (const int result = ZGLObject::WriteObjectToStream(effector.get(), file); result != 0) {
      return result;
    }
  }
  return 0;
}

int ZGLSpriteWaveHighlight::ReadObject(SSystem::SFileInterface* file) {
  if (const int result = ZGLSpriteMeshHighlight::ReadObject(file); result != 0) {
    return result;
  }
  uint32_t count;
  if (!zglReadCount(file, count) || count > SSystem::kMaxSpriteMeshEffectors ||
      count * kLeastWaveRecordBytes > zglBytesLeftInFile(file)) {
    return 1;
  }
  // Effectors collect here and replace the old ones only once all are read; on an early return the
  // old list stays and those already read are freed.
  std::vector<std::unique_ptr<Effector>> read;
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
    read.emplace_back(effector);
  }
  m_effectors.swap(read);
  return 0;
}

// --- Effectors.

ZGLObject* ZGLSpriteWaveHighlight::Effector::Duplicate() { return new Effector; }

// A subclass that does not override this is removed in its first frame, before its Deform is
// called.
bool ZGLSpriteWaveHighlight::Effector::FrameUpdate(ZGLSpriteWaveHighlight* owner, uint32_t msecElapsed) {
  return true;
}

bool ZGLSpriteWaveHighlight::Effector::Deform(ZGLSpriteWaveHighlight* owner, S3DVertexPosition* points, int columns,
                                              int rows) {
  return false;
}

ZGLObject* ZGLSpriteWaveHighlight::WaveEffector::Duplicate() {
  auto* copy = new WaveEffector;
  copy->time = time;
  copy->amplitude = amplitude;
  copy->period = period;
  copy->speed = speed;
  return copy;
}

int ZGLSpriteWaveHighlight::WaveEffector::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.F64(centerX).F64(centerY).F64(time).F64(amplitude).F64(period).F64(speed);
  return writer.WriteTo(file) ? 0 : 1;
}

// Reads in the order WriteObject stores. The repeat and fade settings are not part of the record
// and keep their present values.
int ZGLSpriteWaveHighlight::WaveEffector::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  if (!reader.Load(file, kWaveBytes)) {
    return 1;
  }
  centerX = reader.F64();
  centerY = reader.F64();
  time = reader.F64();
  amplitude = reader.F64();
  period = reader.F64();
  speed = reader.F64();
  return 0;
}

// A period that is not positive would never wrap: the time then stays.
bool ZGLSpriteWaveHighlight::WaveEffector::FrameUpdate(ZGLSpriteWaveHighlight* owner, uint32_t msecElapsed) {
  // Milliseconds to seconds, the unit of time and period.
  time += msecElapsed * 0.001;
  if (period > 0.0 && time > period) {
    // Takes off all whole periods at once, so one long frame is enough: with period 8, a time of
    // 20.5 becomes 20.5 - 2 × 8 = 4.5. The sine in Deform repeats with the period, so the wave
    // does not jump.
    time -= std::floor(time / period) * period;
  }
  return false;
}

// Sums (2n + 1)² waves at each point, so a repeat count of 1 means 9 centres and the cost grows
// with its square. Only z changes, so distances, and with them the result of several effectors, do
// not depend on what ran before, apart from rounding.
bool ZGLSpriteWaveHighlight::WaveEffector::Deform(ZGLSpriteWaveHighlight* owner, S3DVertexPosition* points,
                                                  int columns, int rows) {
  const size_t count = static_cast<size_t>(columns + 1) * static_cast<size_t>(rows + 1);
  const int n = std::max(repeatCount, 0);
  for (size_t i = 0; i < count; ++i) {
    S3DVertexPosition& p = points[i];
    for (int j = -n; j <= n; ++j) {
      for (int k = -n; k <= n; ++k) {
        // The cast comes before the product so that a large step is multiplied as a double and not
        // in int.
        const double cx = static_cast<double>(k) * repeatStepX + centerX;
        const double cy = static_cast<double>(j) * repeatStepY + centerY;
        const double r = std::hypot(p.x - cx, p.y - cy);
        // One wavelength is speed × period, 400 units by default, and the pattern travels outwards
        // at speed. At time 2 the centre has phase -2 / 8, so w = -50 and z rises by 50, while at
        // r = 100 the phase is 100 / 400 - 2 / 8 = 0 and z stays.
        double w = amplitude * std::sin(kTwoPi * (r / (speed * period) - time / period));
        if (n > 0) {
          // Fades linearly, and only for repeated waves: at r = 500 with radius 2000 a factor of
          // 0.75 remains. A radius of 0 never passes the test, so it is not divided by.
          w = r < fadeRadius ? w * (1.0 - r / fadeRadius) : 0.0;
        }
        p.z = static_cast<float>(p.z - w);
      }
    }
  }
  return true;
}

}  // namespace ZorvikGL
