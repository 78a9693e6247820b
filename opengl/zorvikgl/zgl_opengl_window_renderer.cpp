// The OpenGL render context's calls: its painter state, the projections of
// 2D painting and of the 3D view, and the commands each call becomes.
#include "opengl/zorvikgl/zgl_opengl_window_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/zgl_opengl_window_renderer_command.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_view_record.h"
#include "opengl/zorvikgl/zgl_projection.h"

namespace ZorvikGL {

// Turns painting and 3D calls into self-contained draw commands. A 2D call moves its points
// through the top of the transformation stack on the CPU; a 3D call hands over its points with a
// model-view matrix from the camera. Submit then adds the target, size and clip, doubles the
// command when both eyes are wanted, and either runs it at once on the render thread or queues it
// for Flush or Finish. A command captures the painter state at the time of the call, so later
// state changes leave queued draws alone. A target must be attached before drawing, even if it is
// null for the window.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLWindowRenderer, "ZorvikGL::ZGLOpenGLWindowRenderer",
                            S3DRenderContextInterface)

struct ZGLOpenGLWindowRenderer::Stack {
  // Each entry holds the whole composed state and not a step relative to the one below, so the top
  // entry alone gives the current transformation.
  struct Entry {
    ZGLAffine affine;
    uint32_t transparency;
  };
  // Empty stands for the identity affine with transparency 0.
  std::vector<Entry> entries;
};

namespace {

uint32_t ClampRendererTransparency(unsigned transparency) {
  return transparency < kTransparencyInvisible ? transparency : kTransparencyInvisible;
}

S2DVector ApplyRendererAffine(const ZGLAffine& m, float x, float y) {
  return {m.a11 * x + m.a12 * y + m.a13, m.a21 * x + m.a22 * y + m.a23};
}

// On a null image or a failed query it returns false and leaves width and height untouched.
bool RendererImageSize(ZGLImageObject* image, int32_t& width, int32_t& height) {
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    return false;
  }
  width = info.width;
  height = info.height;
  return true;
}

// The material of 2D painting: unlit, no depth, the image (when any) as
// its main texture, sampled smoothly unless the flags say otherwise.
void SetRendererPaintMaterial(S3DMaterial& material, ZGLImageObject* image, uint64_t paintFlags) {
  // paintUnsmoothStretch wins when both bits are set, and with neither bit there is no smoothing.
  const bool smooth = (paintFlags & paintSmoothStretch) != 0 && (paintFlags & paintUnsmoothStretch) == 0;
  material.front.flagsShading = shadingNoZBuffer | shadingVertexAlpha | (smooth ? shadingTextureSmoothing : 0u) |
                                (image != nullptr ? shadingTextureMapping : 0u);
  material.frontTextures[0].pImage = image;
  material.frontTextures[0].flagsTexture = textureMain;
}

// Room for a fan of count points, so that a draw allocates each array
// once.
void ReserveRendererFan(ZGLOpenGLWindowRenderer::Command& command, unsigned count, bool textured) {
  command.positions.reserve(count);
  command.colors.reserve(count);
  if (textured) {
    command.coordinates.reserve(count);
  }
  // Five points give three triangles and nine indices. The subtraction is unsigned and would wrap
  // below two, so callers reject counts under three first.
  command.indices.reserve(size_t(count - 2) * 3);
}

// A draw's counts reach GL as 32-bit numbers: a triangle list, a fan of
// count points (3 (count − 2) indices) and a mesh of width × height cells (6 per cell;
// its (width + 1) (height + 1) points are fewer then) must fit.
bool RendererFanFits(unsigned count) { return (uint64_t(count) - 2) * 3 <= UINT32_MAX; }

// The product is taken in 64 bits against 715827882, the most cells whose six indices each still
// fit. A mesh of 26754 × 26754 cells passes and one of 26755 × 26755 does not.
bool RendererMeshFits(unsigned width, unsigned height) { return uint64_t(width) * height <= UINT32_MAX / 6; }

// Splits a cell along the diagonal from a to c, so the corners must be given in order around the
// cell.
void AddRendererQuadIndices(std::vector<uint32_t>& indices, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  indices.insert(indices.end(), {a, b, c, a, c, d});
}

}  // namespace

// The GL state is held by a shared pointer because Flush and Finish hand it on together with the
// queued commands.
ZGLOpenGLWindowRenderer::ZGLOpenGLWindowRenderer(ZGLOpenGLContext* context)
    : m_pContext(context),
      m_pGL(std::make_shared<GLState>(context)),
      m_pReplay(std::make_unique<Replay>()),
      m_pStack(std::make_unique<Stack>()) {}

// Defined here because the unique pointer to Stack needs the complete type, which exists in this
// file.
ZGLOpenGLWindowRenderer::~ZGLOpenGLWindowRenderer() = default;

// ---- the painter state

ZGLImageObject* ZGLOpenGLWindowRenderer::GetTargetImage() { return m_pTarget; }
ZGLImageObject* ZGLOpenGLWindowRenderer::GetTargetZBuffer() { return m_pDepth; }

// Without a clip this is the whole target. If no size can be found the rectangle is 0 × 0 and the
// result is still 0.
int ZGLOpenGLWindowRenderer::GetViewPort(ZGLImageRect* out) {
  if (out == nullptr) {
    return 3;
  }
  int32_t width = 0, height = 0;
  TargetSize(width, height);
  *out = m_bClip ? m_rcClip : ZGLImageRect{0, 0, width, height};
  return 0;
}

// A null target means the window, so m_bAttached and not the pointer tells whether drawing is
// allowed. Returns 1 when the view lies wholly outside the target, which stays attached all the
// same.
int ZGLOpenGLWindowRenderer::AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer,
                                                 const ZGLImageRect* view) {
  m_pTarget = target;
  m_pDepth = zBuffer;
  m_bAttached = true;
  m_bClip = false;
  if (view == nullptr) {
    return 0;
  }
  int32_t width = 0, height = 0;
  TargetSize(width, height);
  // The edges are computed in 64 bits because x + w can exceed 32. On a target 100 wide, a view at
  // x −10 with width 50 gives left 0 and right 40, so the clip is 40 wide.
  const int64_t left = std::max<int64_t>(0, view->x);
  const int64_t top = std::max<int64_t>(0, view->y);
  const int64_t right = std::min<int64_t>(width, int64_t{view->x} + view->w);
  const int64_t bottom = std::min<int64_t>(height, int64_t{view->y} + view->h);
  m_bClip = true;
  if (left >= right || top >= bottom) {
    // An empty clip with m_bClip set keeps later draws out, whereas clearing the flag would open
    // the whole target to them.
    m_rcClip = {0, 0, 0, 0};
    return 1;
  }
  m_rcClip = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
  return 0;
}

int ZGLOpenGLWindowRenderer::DetachTargetImage() {
  m_pTarget = m_pDepth = nullptr;
  m_bAttached = false;
  m_bClip = false;
  return 0;
}

// Changes the top entry in place and does not push. On an empty stack it creates the first entry,
// which a later PopTransformation removes.
int ZGLOpenGLWindowRenderer::AppendTransformation(const ZGLAffine* affine, unsigned transparency) {
  if (affine == nullptr) {
    return 3;
  }
  if (m_pStack->entries.empty()) {
    m_pStack->entries.push_back({*affine, ClampRendererTransparency(transparency)});
    return 0;
  }
  Stack::Entry& top = m_pStack->entries.back();
  top.affine = MultiplyAffine(top.affine, *affine);
  top.transparency = ComposeTransparency(top.transparency, transparency);
  return 0;
}

// Replaces the top entry without composing; entries below it keep their values and come back on a
// pop.
int ZGLOpenGLWindowRenderer::SetTransformation(const ZGLAffine* affine, unsigned transparency) {
  if (affine == nullptr) {
    return 3;
  }
  if (m_pStack->entries.empty()) {
    m_pStack->entries.push_back({});
  }
  m_pStack->entries.back() = {*affine, ClampRendererTransparency(transparency)};
  return 0;
}

// An empty stack still writes the identity to out, and the result 1 tells the caller that nothing
// was set.
int ZGLOpenGLWindowRenderer::CurrentAffine(ZGLAffine* out) {
  if (out == nullptr) {
    return 3;
  }
  *out = TopAffine();
  return m_pStack->entries.empty() ? 1 : 0;
}

int ZGLOpenGLWindowRenderer::CurrentTransparency() { return int(StackTransparency()); }

// Copies the current state, so changes made afterwards act on the copy and the pop brings the old
// state back. On an empty stack the copy is the identity.
int ZGLOpenGLWindowRenderer::PushTransformation() {
  m_pStack->entries.push_back({TopAffine(), StackTransparency()});
  return 0;
}

int ZGLOpenGLWindowRenderer::PopTransformation() {
  if (m_pStack->entries.empty()) {
    return 1;
  }
  m_pStack->entries.pop_back();
  return 0;
}

int ZGLOpenGLWindowRenderer::ResetTransformation() {
  m_pStack->entries.clear();
  return 0;
}

uint64_t ZGLOpenGLWindowRenderer::SetPaintFlags(uint64_t flags) {
  m_nPaintFlags = flags;
  return flags;
}

uint64_t ZGLOpenGLWindowRenderer::GetPaintFlags() { return m_nPaintFlags; }

ZGLAffine ZGLOpenGLWindowRenderer::TopAffine() const {
  return m_pStack->entries.empty() ? kIdentityAffine : m_pStack->entries.back().affine;
}

uint32_t ZGLOpenGLWindowRenderer::StackTransparency() const {
  return m_pStack->entries.empty() ? 0 : m_pStack->entries.back().transparency;
}

// ---- stereo views and 3D state

int ZGLOpenGLWindowRenderer::SelectParallaxView(int view) {
  m_nParallaxView = view;
  return 0;
}

int ZGLOpenGLWindowRenderer::CurrentParallaxView() { return m_nParallaxView; }

// The order is right colour, left colour, right depth, left depth, as ViewImages reads them. The
// pointers are stored as they are.
void ZGLOpenGLWindowRenderer::SetStereoTargets(ZGLImageObject* const targets[4]) {
  for (int i = 0; i < 4; ++i) {
    m_pStereo[i] = targets[i];
  }
}

// m_camera holds the rotation row by row in its first nine values and the eye's position in the
// last three.
int ZGLOpenGLWindowRenderer::SetCamera(const double rotation[9], const double position[3]) {
  if (rotation == nullptr || position == nullptr) {
    return 3;
  }
  std::copy(rotation, rotation + 9, m_camera);
  std::copy(position, position + 3, m_camera + 9);
  return 0;
}

// Here the position is given in camera axes, so the inverse rotation turns it into the eye
// position that m_camera stores. GetCamera applies the rotation again and returns the original
// value. The matrix must be invertible.
void ZGLOpenGLWindowRenderer::SetCamera(const S3DMatrix& matrix, const S3DVector& position) {
  S3DMatrix inverse;
  S3DVector eye;
  inverse.Inverse(matrix).TransformVector(eye, position);
  for (int k = 0; k < 9; ++k) {
    // Row by row: k = 5 takes row 1, column 2.
    m_camera[k] = matrix.At(k / 3, k % 3);
  }
  m_camera[9] = eye.x;
  m_camera[10] = eye.y;
  m_camera[11] = eye.z;
}

void ZGLOpenGLWindowRenderer::GetCamera(S3DMatrix* matrix, S3DVector* position) {
  const S3DMatrix rotation{m_camera[0], m_camera[1], m_camera[2], m_camera[3], m_camera[4],
                           m_camera[5], m_camera[6], m_camera[7], m_camera[8]};
  if (matrix != nullptr) {
    *matrix = rotation;
  }
  if (position != nullptr) {
    rotation.TransformVector(*position, S3DVector{m_camera[9], m_camera[10], m_camera[11]});
  }
}

int ZGLOpenGLWindowRenderer::GetProjectionScreen(float screen[3], double* zScale, double* aspect) {
  if (screen != nullptr) {
    std::copy(m_screen, m_screen + 3, screen);
  }
  if (zScale != nullptr) {
    *zScale = m_zScale;
  }
  if (aspect != nullptr) {
    *aspect = m_aspect;
  }
  return 0;
}

// From the first call on, the given screen replaces the default that SceneProjection derives from
// the target's size.
int ZGLOpenGLWindowRenderer::SetProjectionScreen(const float screen[3], double zScale, double aspect) {
  if (screen == nullptr) {
    return 3;
  }
  std::copy(screen, screen + 3, m_screen);
  m_bScreenSet = true;
  m_zScale = zScale;
  m_aspect = aspect;
  return 0;
}

int ZGLOpenGLWindowRenderer::SetZClipRange(double zNear, double zFar) {
  // The comparisons are negated so that NaN is refused too. The old range stays in force after a
  // refusal.
  if (!(zNear > 0) || !(zFar > zNear)) {
    return 3;
  }
  m_zNear = zNear;
  m_zFar = zFar;
  return 0;
}

int ZGLOpenGLWindowRenderer::Begin3DRenderer(uint64_t) {
  // This affects the depth test in AddIndexedTriangleList; the scene projection is used there with
  // or without it.
  m_b3D = true;
  return 0;
}

int64_t ZGLOpenGLWindowRenderer::End3DRenderer(uint64_t) {
  m_b3D = false;
  return 0;
}

int ZGLOpenGLWindowRenderer::AttachCustomShader(S3DCustomShader* shader) {
  // A shader of another class is refused with 1 and also drops the current shader. Null drops it
  // too, but counts as success.
  if (shader != nullptr && vkl_cast<ZGLOpenGLDefaultShader>(shader) == nullptr) {
    m_pShader = nullptr;
    return 1;
  }
  m_pShader = shader;
  return 0;
}

// ---- targets and projections

bool ZGLOpenGLWindowRenderer::TargetSize(int32_t& width, int32_t& height) const {
  // Looks for a size in order: the colour image of the current parallax view, the view in m_pView,
  // then the context's current view. Both values are 0 when none is found, so callers that divide
  // by them must guard against that.
  width = height = 0;
  ZGLImageObject* colour = nullptr;
  ZGLImageObject* depth = nullptr;
  CurrentImages(colour, depth);
  if (colour != nullptr) {
    return RendererImageSize(colour, width, height);
  }
  const ZGLOpenGLViewRecord* view = m_pView != nullptr     ? m_pView
                                    : m_pContext != nullptr ? m_pContext->GetCurrentView()
                                                            : nullptr;
  if (view == nullptr) {
    return false;
  }
  width = view->clientWidth;
  height = view->clientHeight;
  return width > 0 && height > 0;
}

// The images the current parallax view draws into: the eye's with the
// multi-target flag, else the attached ones.
void ZGLOpenGLWindowRenderer::CurrentImages(ZGLImageObject*& colour, ZGLImageObject*& depth) const {
  ViewImages(m_nParallaxView, colour, depth);
}

// Both views draw into the right eye's images until one is selected.
void ZGLOpenGLWindowRenderer::ViewImages(int view, ZGLImageObject*& colour, ZGLImageObject*& depth) const {
  if (m_bMultiTarget) {
    // Every view but s3dLeftView lands on index 0, the right eye; the depth images follow two
    // places later.
    const int eye = view == s3dLeftView ? 1 : 0;
    colour = m_pStereo[eye];
    depth = m_pStereo[2 + eye];
    return;
  }
  colour = m_pTarget;
  depth = m_pDepth;
}

// Target (or display) pixels to clip space as a 2D affine: x, y rows.
void ZGLOpenGLWindowRenderer::ClipAffine(float rows[2][3]) const {
  int32_t width = 1, height = 1;
  TargetSize(width, height);
  // An unknown or empty target counts as one pixel, which keeps the divisions below finite.
  width = std::max(width, 1);
  height = std::max(height, 1);
  ZGLImageObject* colour = nullptr;
  ZGLImageObject* depth = nullptr;
  CurrentImages(colour, depth);
  // An image's first row is its texture's row 0, the bottom of clip space;
  // the window's first row is its top.
  const float flip = colour != nullptr ? 1.0f : -1.0f;
  // For a window of 800 × 600, sx is 0.0025 and sy is −1/300, so y = 0 gives 1 and y = 600 gives
  // −1. For an image of that size the signs turn round and y = 0 gives −1.
  const float sx = 2.0f / float(width), sy = flip * 2.0f / float(height);
  ZGLViewAffine layout{1, 0, 0, 1, 0, 0};
  if (m_pView != nullptr) {
    layout = m_pView->layout;
    // The layout maps to positions inside the fitted viewport, so the viewport's corner is added
    // to reach target pixels.
    layout.dx += float(m_pView->fittedViewport[0]);
    layout.dy += float(m_pView->fittedViewport[1]);
  }
  // The layout's x result is m11 · x + m21 · y + dx, which is why m21 and not m12 stands in this
  // row.
  rows[0][0] = sx * layout.m11;
  rows[0][1] = sx * layout.m21;
  rows[0][2] = sx * layout.dx - 1.0f;
  rows[1][0] = sy * layout.m12;
  rows[1][1] = sy * layout.m22;
  rows[1][2] = sy * layout.dy - flip;
}

// The third row is zero and the fourth gives w = 1, so painting lies flat at depth 0 with no
// perspective.
S4DMatrix ZGLOpenGLWindowRenderer::PaintProjection() const {
  float a[2][3];
  ClipAffine(a);
  return S4DMatrix{a[0][0], a[0][1], 0, a[0][2], a[1][0], a[1][1], 0, a[1][2], 0, 0, 0, 0, 0, 0, 0, 1};
}

// The projection screen (the display's centre at its width without one)
// through the clip affine.
S4DMatrix ZGLOpenGLWindowRenderer::SceneProjection() const {
  float a[2][3];
  ClipAffine(a);
  ZGLScreenProjection screen;
  screen.cx = m_screen[0];
  screen.cy = m_screen[1];
  float d = m_screen[2];
  if (!m_bScreenSet) {
    int32_t width = 1, height = 1;
    TargetSize(width, height);
    // With a view, scene coordinates are in its screen size, since the clip affine already carries
    // the layout to the client area. A screen of 1920 × 1080 puts the centre at 960, 540 and the
    // distance at 1920.
    if (m_pView != nullptr) {
      width = m_pView->screenWidth;
      height = m_pView->screenHeight;
    }
    screen.cx = float(width) / 2;
    screen.cy = float(height) / 2;
    d = float(width);
  }
  // A scale of zero or less counts as 1, which also avoids the division by zero below. Distance
  // 1920 with scale 2 becomes 3840, and the screen's own scale becomes 0.5.
  const double zScale = m_zScale > 0 ? m_zScale : 1.0;
  screen.distance = float(double(d) * zScale);
  screen.scale = float(1.0 / zScale);
  screen.aspect = float(m_aspect);
  screen.zNear = m_zNear;
  screen.zFar = m_zFar;
  return zglScreenProjection(screen, a);
}

// ---- commands

bool ZGLOpenGLWindowRenderer::DrawsAtOnce() const { return m_pContext != nullptr && m_pContext->IsOnRenderThread(); }

// Copies the target state into the command, so a queued draw still goes where the painter pointed
// when it was made.
void ZGLOpenGLWindowRenderer::FillTarget(Command& command, int view) const {
  ViewImages(view, command.colour, command.depth);
  int32_t width = 0, height = 0;
  TargetSize(width, height);
  command.targetWidth = width;
  command.targetHeight = height;
  command.clip = m_bClip;
  command.clipRect = m_rcClip;
  // With no clip of its own, a draw into a view is held to the fitted viewport and cannot spill
  // into the borders around it.
  if (!m_bClip && m_pView != nullptr) {
    command.clip = true;
    command.clipRect = {m_pView->fittedViewport[0], m_pView->fittedViewport[1], m_pView->fittedViewport[2],
                        m_pView->fittedViewport[3]};
  }
}

// Returns 3 when no target is attached. With separate eye targets and no eye selected, the command
// is sent once for each eye; both are sent even if the first fails, and the right eye's error is
// reported first.
int ZGLOpenGLWindowRenderer::Submit(Command&& command) {
  if (!m_bAttached) {
    return 3;
  }
  if (m_bMultiTarget && m_nParallaxView == s3dMonoview) {
    // The copy has to come before the right eye's submission, which may move the contents into the
    // queue.
    Command left = command;
    const int right = SubmitFor(std::move(command), s3dRightView);
    const int result = SubmitFor(std::move(left), s3dLeftView);
    return right != 0 ? right : result;
  }
  return SubmitFor(std::move(command), m_nParallaxView);
}

int ZGLOpenGLWindowRenderer::SubmitFor(Command&& command, int view) {
  FillTarget(command, view);
  if (DrawsAtOnce()) {
    // The command is passed on here without being moved from, so the reused command of
    // ReusedPaintCommand keeps its arrays for the next draw.
    return m_pGL->RunAlone(command);
  }
  m_pReplay->Add(std::move(command));
  return 0;
}

unsigned ZGLOpenGLWindowRenderer::GetRecordedCount() const { return m_pReplay->Count(); }

unsigned ZGLOpenGLWindowRenderer::GetReplayCount() const { return m_pGL->GetReplayCount(); }

// Without a context the queue is kept and the result is 0, unlike in Finish, which drops the queue
// and returns 1.
int ZGLOpenGLWindowRenderer::Flush() { return m_pContext != nullptr ? m_pReplay->Send(m_pContext, m_pGL, false) : 0; }

int ZGLOpenGLWindowRenderer::Finish() {
  if (m_pContext == nullptr) {
    m_pReplay->Drop();
    return 1;
  }
  return m_pReplay->Send(m_pContext, m_pGL, true);
}

int ZGLOpenGLWindowRenderer::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  Command command;
  command.kind = Command::kClear;
  command.argb = argb;
  // Zero flags stand for clearing both colour and depth.
  command.clearFlags = clearFlags == 0 ? (clearTargetColor | clearTargetZBuffer) : clearFlags;
  return Submit(std::move(command));
}

// A 2D draw: the shape's points through the stack's affine, the painter's
// material and the stack's transparency with the draw's own.
ZGLOpenGLWindowRenderer::Command ZGLOpenGLWindowRenderer::PaintCommand(ZGLImageObject* image, uint32_t flags,
                                                                          uint32_t transparency) const {
  Command command;
  FillPaintCommand(command, image, flags, transparency);
  return command;
}

// On the render thread one command is used again and again, which saves allocating its arrays for
// each draw. Elsewhere the command will be moved into the queue, so it is built in the caller's
// local. The reference is good until the next call here, and local must outlive it.
ZGLOpenGLWindowRenderer::Command& ZGLOpenGLWindowRenderer::ReusedPaintCommand(ZGLImageObject* image, uint32_t flags,
                                                                                uint32_t transparency,
                                                                                std::optional<Command>& local) {
  if (!DrawsAtOnce()) {
    FillPaintCommand(local.emplace(), image, flags, transparency);
    return *local;
  }
  if (m_pDrawnAtOnce == nullptr) {
    m_pDrawnAtOnce = std::make_unique<Command>();
  }
  Command& command = *m_pDrawnAtOnce;
  // Clearing a vector keeps its capacity. FillPaintCommand sets the other fields that paint draws
  // use, so a field newly used by some of them must be reset there or here.
  command.positions.clear();
  command.normals.clear();
  command.coordinates.clear();
  command.colors.clear();
  command.indices.clear();
  FillPaintCommand(command, image, flags, transparency);
  return command;
}

void ZGLOpenGLWindowRenderer::FillPaintCommand(Command& command, ZGLImageObject* image, uint32_t flags,
                                               uint32_t transparency) const {
  command.kind = Command::kDraw;
  command.projection = PaintProjection();
  command.shader = m_pShader;
  // The draw's own flags are added to the painter's; a draw cannot switch off a painter flag by
  // leaving it out.
  SetRendererPaintMaterial(command.material, image, m_nPaintFlags | flags);
  command.transparency = ComposeTransparency(StackTransparency(), transparency);
}

// An empty rectangle counts as done. The corners are added up as floats, so x + width cannot
// overflow an integer. The stack's affine is applied later in FillPolygon, which lets a rotated
// rectangle work.
int ZGLOpenGLWindowRenderer::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                             double, unsigned flags) {
  if (width <= 0 || height <= 0) {
    return 0;
  }
  const S2DVector corners[4] = {{float(x), float(y)},
                                {float(x) + float(width), float(y)},
                                {float(x) + float(width), float(y) + float(height)},
                                {float(x), float(y) + float(height)}};
  return FillPolygon(corners, 4, argb, 0, flags);
}

// Draws the shape as a fan around its first point, so it suits convex polygons; a concave one can
// be covered outside its outline.
int ZGLOpenGLWindowRenderer::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double,
                                           unsigned flags) {
  if (points == nullptr || count < 3 || !RendererFanFits(count)) {
    return 3;
  }
  // Declared here so that the command lives until Submit when it is not the reused one.
  std::optional<Command> local;
  Command& command = ReusedPaintCommand(nullptr, flags, 0, local);
  ReserveRendererFan(command, count, false);
  const ZGLAffine m = TopAffine();
  for (unsigned i = 0; i < count; ++i) {
    const S2DVector p = ApplyRendererAffine(m, points[i].x, points[i].y);
    command.positions.push_back({p.x, p.y, 0, 1});
    command.colors.push_back({argb, 0});
  }
  // Five points give the triangles 0 1 2, 0 2 3 and 0 3 4.
  for (unsigned i = 1; i + 1 < count; ++i) {
    command.indices.insert(command.indices.end(), {0, i, i + 1});
  }
  return Submit(std::move(command));
}

int ZGLOpenGLWindowRenderer::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image,
                                         const ZGLImageRect* sourceClip) {
  if (param == nullptr || image == nullptr) {
    return 3;
  }
  int32_t width = 0, height = 0;
  if (!RendererImageSize(image, width, height)) {
    return 1;
  }
  ZGLImageRect region = sourceClip != nullptr ? *sourceClip : ZGLImageRect{0, 0, width, height};
  // Cuts the source rectangle to the image. For an image 64 wide and a rectangle at x −8 with
  // width 32, columns 0 to 23 remain, and they are drawn from the paint point on, not 8 pixels
  // further right.
  const int32_t left = std::max(region.x, 0), top = std::max(region.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{region.x} + region.w, width);
  const int64_t bottom = std::min<int64_t>(int64_t{region.y} + region.h, height);
  if (left >= right || top >= bottom) {
    return 0;
  }
  region = {left, top, int32_t(right - left), int32_t(bottom - top)};
  const uint32_t flags = uint32_t(m_nPaintFlags) | param->nFlags;
  const bool fixed = (flags & paintFixedPosition) != 0;
  ZGLAffine m = param->pAffine != nullptr ? *param->pAffine : kIdentityAffine;
  // Fixed positions count in 1/65536 pixel, so 98304 means 1.5. The position is added to the
  // translation, so the parameter's own affine does not scale or turn it, but the stack's affine
  // does.
  m.a13 += fixed ? float(param->ptPaint.x / 65536.0) : float(param->ptPaint.x);
  m.a23 += fixed ? float(param->ptPaint.y / 65536.0) : float(param->ptPaint.y);
  m = MultiplyAffine(TopAffine(), m);
  const float w = float(region.w), h = float(region.h);
  const S2DVector corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  // A shape's vertices count from the corner of the cut source region and serve both as positions
  // and as texture coordinates, so the shape cuts a piece out of the image without distorting it.
  const bool shaped = (flags & paintPolygonShaped) != 0 && param->pVertices != nullptr;
  // Checked before the fan is reserved, because the index count is computed from count − 2.
  if (shaped && (param->countVertex < 3 || !RendererFanFits(param->countVertex))) {
    return 3;
  }
  const S2DVector* shape = shaped ? param->pVertices : corners;
  const unsigned count = shaped ? param->countVertex : 4;
  std::optional<Command> local;
  Command& command = ReusedPaintCommand(image, param->nFlags, param->nTransparency, local);
  ReserveRendererFan(command, count, true);
  for (unsigned i = 0; i < count; ++i) {
    const S2DVector p = ApplyRendererAffine(m, shape[i].x, shape[i].y);
    command.positions.push_back({p.x, p.y, 0, 1});
    // Texture coordinates are in image pixels here, not in the range 0 to 1.
    command.coordinates.push_back({float(region.x) + shape[i].x, float(region.y) + shape[i].y});
    command.colors.push_back({0xFFFFFFFF, 0});
  }
  for (unsigned i = 1; i + 1 < count; ++i) {
    command.indices.insert(command.indices.end(), {0, i, i + 1});
  }
  return Submit(std::move(command));
}

// Both meshes hold (widthMesh + 1) × (heightMesh + 1) points, row by row, and the caller must
// supply that many. Without a source mesh the source rectangle is spread evenly over the cells.
int ZGLOpenGLWindowRenderer::DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                        unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                        ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  if (image == nullptr || destinationMesh == nullptr || param == nullptr) {
    return 3;
  }
  if (widthMesh == 0 || heightMesh == 0) {
    return 0;
  }
  if (!RendererMeshFits(widthMesh, heightMesh)) {
    return 3;
  }
  ZGLImageRect clip{0, 0, 0, 0};
  if (sourceClip != nullptr) {
    clip = *sourceClip;
  } else if (!RendererImageSize(image, clip.w, clip.h)) {
    return 1;
  }
  const uint32_t flags = uint32_t(m_nPaintFlags) | param->nFlags;
  const bool fixed = (flags & paintFixedPosition) != 0;
  ZGLAffine m = kIdentityAffine;
  m.a13 = fixed ? float(param->ptPaint.x / 65536.0) : float(param->ptPaint.x);
  m.a23 = fixed ? float(param->ptPaint.y / 65536.0) : float(param->ptPaint.y);
  m = MultiplyAffine(TopAffine(), m);
  // A mesh builds a fresh command on either path, so a large one does not leave its arrays in the
  // reused command.
  Command command = PaintCommand(image, param->nFlags, param->nTransparency);
  const unsigned stride = widthMesh + 1;
  for (unsigned r = 0; r <= heightMesh; ++r) {
    for (unsigned c = 0; c <= widthMesh; ++c) {
      const S2DVector& d = destinationMesh[r * stride + c];
      const S2DVector p = ApplyRendererAffine(m, d.x, d.y);
      command.positions.push_back({p.x, p.y, 0, 1});
      // With a clip 100 wide and four cells, the columns fall at 0, 25, 50, 75 and 100 from its
      // left edge. A given source mesh is used as it is, without adding the clip's corner.
      command.coordinates.push_back(sourceMesh != nullptr
                                        ? sourceMesh[r * stride + c]
                                        : S2DVector{float(clip.x) + float(clip.w) * float(c) / float(widthMesh),
                                                    float(clip.y) + float(clip.h) * float(r) / float(heightMesh)});
      command.colors.push_back({0xFFFFFFFF, 0});
    }
  }
  for (unsigned r = 0; r < heightMesh; ++r) {
    for (unsigned c = 0; c < widthMesh; ++c) {
      // With two cells a row, stride is 3, and the first cell of row 1 has k = 3 and the corners
      // 3, 4, 7 and 6.
      const uint32_t k = r * stride + c;
      AddRendererQuadIndices(command.indices, k, k + 1, k + stride + 1, k + stride);
    }
  }
  return Submit(std::move(command));
}

int ZGLOpenGLWindowRenderer::DrawImageList(unsigned count, const ZGLPaintParam* params,
                                             ZGLImageObject* const* images, const ZGLImageRect* sourceRects) {
  return DrawEachImage(count, params, images, sourceRects);
}

// Null positions or indices are refused even when the counts are zero. Normals, texture
// coordinates and colours may each be null, but when given must hold vertexCount entries.
int ZGLOpenGLWindowRenderer::AddIndexedTriangleList(S3DMaterial* material, uint32_t, unsigned triangleCount,
                                                      unsigned vertexCount, const S3DVertexPosition* positions,
                                                      const S3DVertexPosition* normals,
                                                      const S2DVector* textureCoordinates,
                                                      const S3DVertexColorPair* colors, const uint32_t* indices) {
  if (positions == nullptr || indices == nullptr || uint64_t(triangleCount) * 3 > UINT32_MAX) {
    return 3;
  }
  if (triangleCount == 0 || vertexCount == 0) {
    return 0;
  }
  Command command;
  command.kind = Command::kDraw;
  command.projection = SceneProjection();
  const double* r = m_camera;
  const double* p = m_camera + 9;
  command.modelView = S4DMatrix{};
  for (int row = 0; row < 3; ++row) {
    const double* axis = r + 3 * row;
    command.modelView.At(row, 0) = float(axis[0]);
    command.modelView.At(row, 1) = float(axis[1]);
    command.modelView.At(row, 2) = float(axis[2]);
    // Moves the eye to the origin after the rotation. With the identity rotation and the eye at z
    // = −100 this adds 100 in the third row, so a point at z = 0 ends up 100 away.
    command.modelView.At(row, 3) = float(-(axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2]));
  }
  command.modelView.m44 = 1;
  command.shader = m_pShader;
  if (material != nullptr) {
    command.material = *material;
  }
  // The stack gives 3D lists its transparency but not its affine.
  command.transparency = StackTransparency();
  ZGLImageObject* colour = nullptr;
  ZGLImageObject* depth = nullptr;
  CurrentImages(colour, depth);
  // The depth test needs somewhere to keep depth: a depth image or the window. A colour image
  // attached without a depth image is drawn in submission order.
  command.depthTest = m_b3D && (depth != nullptr || colour == nullptr);
  // The arrays are copied because the command may run after this call has returned, when the
  // caller's memory could be gone.
  command.positions.assign(positions, positions + vertexCount);
  if (normals != nullptr) {
    command.normals.assign(normals, normals + vertexCount);
  }
  if (textureCoordinates != nullptr) {
    command.coordinates.assign(textureCoordinates, textureCoordinates + vertexCount);
  }
  if (colors != nullptr) {
    command.colors.assign(colors, colors + vertexCount);
  }
  command.indices.assign(indices, indices + size_t(triangleCount) * 3);
  // One index past the vertices refuses the whole list before anything reaches GL, which would
  // otherwise read beyond the arrays. The copy is checked, so what was checked is what is drawn.
  for (const uint32_t index : command.indices) {
    if (index >= vertexCount) {
      return 3;
    }
  }
  return Submit(std::move(command));
}

}  // namespace ZorvikGL
