// The OpenGL window producer's stereo output: the stereo methods, the eye
// images the scene is drawn into, the side-by-side layout with its lens
// mesh, the mapping of display points, and the composition of the two
// eyes into the window at the end of a frame.
#include <cstring>

#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "linux/platform/pf_gl.h"
#include "linux/platform/pf_thread.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_stereo_shaders.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer_lock.h"

namespace ZorvikGL {

namespace {

// The quad-buffer id is handled apart from the other three: it only sets a flag and leaves
// m_stereo.mode alone, while the others each select a mode and need the eye images.
constexpr char16_t kStereoIdQuadBuffer[] = u"OpenGLQuadBuffer";
constexpr char16_t kStereoIdAnaglyph[] = u"AnaglyphView";
constexpr char16_t kStereoIdInterleaved[] = u"InterleavedView";
constexpr char16_t kStereoIdSideBySide[] = u"SideBySide";

// The null test comes first, so a null method matches no id and never reaches Compare.
bool StereoIdIs(const char16_t* method, const char16_t* id) {
  return method != nullptr && SSystem::SString::Compare(method, id) == 0;
}

bool StereoIdIsMono(const char16_t* method) { return method == nullptr || method[0] == 0; }

// Gives 0 × 0 for a missing image or one whose info cannot be read; callers that divide by the
// size to get a scale test for 0 and use 1.
void StereoImageSize(ZGLImageObject* image, int32_t& width, int32_t& height) {
  ZGLImageInfo info{};
  width = height = 0;
  if (image != nullptr && image->GetImageInfo(&info) == 0) {
    width = info.width;
    height = info.height;
  }
}

}  // namespace

// The eyes are owned raw pointers. Nulling each one makes a second call harmless and lets FitImage
// create the image again.
void ZGLOpenGLWindowProducer::ReleaseStereoImages() {
  for (ZGLImageObject*& image : m_stereo.eyes) {
    delete image;
    image = nullptr;
  }
}

bool ZGLOpenGLWindowProducer::IsSupportedStereoDisplayMode(ZGLAbstractWindow*, const char16_t* method) {
  if (StereoIdIs(method, kStereoIdQuadBuffer)) {
    return GetCapabilities().quadBufferStereo;
  }
  // For these ids the answer says only that the id is known: ChangeStereoMode still returns -1 for
  // anaglyph or interleaved when no shader can be provided.
  return StereoIdIsMono(method) || StereoIdIs(method, kStereoIdAnaglyph) || StereoIdIs(method, kStereoIdSideBySide) ||
         StereoIdIs(method, kStereoIdInterleaved);
}

bool ZGLOpenGLWindowProducer::IsStereoDisplayActive() {
  return m_stereo.mode != stereoNone || (m_stereo.quadBuffer && GetCapabilities().quadBufferStereo);
}

// The update is posted even when the change fails, because a failed change may already have
// dropped the previous method to mono. It is posted after ChangeStereoMode has let the window lock
// go. Only the low 32 bits of the parameter are kept.
int ZGLOpenGLWindowProducer::SetStereoDisplayMode(ZGLAbstractWindow* window, const char16_t* method,
                                                  uint64_t parameter, uint64_t) {
  const int result = ChangeStereoMode(window, method, uint32_t(parameter));
  if (window != nullptr) {
    window->PostUpdate(nullptr);
  }
  return result;
}

int ZGLOpenGLWindowProducer::ChangeStereoMode(ZGLAbstractWindow* window, const char16_t* method,
                                              uint32_t parameter) {
  if (StereoIdIs(method, kStereoIdQuadBuffer)) {
    // Nothing is switched on where the pixel format has no stereo buffers.
    if (!GetCapabilities().quadBufferStereo) {
      return -1;
    }
    m_stereo.quadBuffer = true;
    return 0;
  }
  {
    // Every other request passes through mono first, so an unknown id or a missing shader needs no
    // rollback below. Side by side had set the scene's client size to the display size; it is
    // taken back from the client view, for example from 1920 × 1080 to a 1280 × 720 window.
    ZGLProducerWindowLock lock(window);
    m_stereo.mode = stereoNone;
    m_stereo.shader = nullptr;
    m_viewScene.clientWidth = m_viewClient.clientWidth;
    m_viewScene.clientHeight = m_viewClient.clientHeight;
    m_viewScene.UpdateLayout();
  }
  if (StereoIdIsMono(method)) {
    return 0;
  }
  if (StereoIdIs(method, kStereoIdSideBySide)) {
    ZGLProducerWindowLock lock(window);
    // The eyes are drawn at the full display size and scaled down only when composed. The sizes
    // and the mode must be set before UpdateStereoTargets, which sizes the images from the scene
    // view and builds the layout only if the mode is already side by side.
    m_viewScene.clientWidth = m_viewScene.screenWidth;
    m_viewScene.clientHeight = m_viewScene.screenHeight;
    m_viewScene.UpdateLayout();
    m_stereo.mode = stereoSideBySide;
    m_stereo.parameter = parameter;
    UpdateStereoTargets(window);
    return 0;
  }
  const bool anaglyph = StereoIdIs(method, kStereoIdAnaglyph);
  if (!anaglyph && !StereoIdIs(method, kStereoIdInterleaved)) {
    return -1;
  }
  // The shader is fetched between the two lock scopes, with the producer mono, so a null result
  // can simply return.
  ZGLOpenGLStereoShader* shader = anaglyph ? static_cast<ZGLOpenGLStereoShader*>(zglProvideAnaglyphShader(this))
                                           : zglProvideInterleaveShader(this);
  if (shader == nullptr) {
    return -1;
  }
  ZGLProducerWindowLock lock(window);
  m_stereo.parameter = parameter;
  m_stereo.shader = shader;
  m_stereo.parity.store(0, std::memory_order_relaxed);
  m_stereo.mode = anaglyph ? stereoAnaglyph : stereoInterleaved;
  UpdateStereoTargets(window);
  if (!anaglyph) {
    // The shader gets the parity for an even window origin first, since OnWindowMoved returns
    // early without a window or handle, or when the parity does not change. OnWindowMoved takes
    // the window lock again while it is held here, so that lock has to nest.
    m_stereo.parity.store(parameter & kStereoSwapEyes, std::memory_order_relaxed);
    StereoSetLines();
    OnWindowMoved(window);
  }
  return 0;
}

// Runs on a GL thread when the uniforms go there at once, else they are
// kept for the next composition.
void ZGLOpenGLWindowProducer::StereoSetLines() {
  // With another shader, such as the anaglyph one, the cast gives null and nothing is set, so
  // ComposeStereo can call this for either method.
  if (auto* interleave = vkl_cast<ZGLOpenGLInterleaveShader>(m_stereo.shader)) {
    const uint32_t parity = m_stereo.parity.load(std::memory_order_relaxed);
    interleave->SetLines((m_stereo.parameter & kStereoColumns) != 0, (parity & 2) != 0);
  }
}

// The caller holds the window lock and has set the mode, parameter and view sizes. FitImage keeps
// an image whose size already matches, so changing method at the same size reuses the eyes.
void ZGLOpenGLWindowProducer::UpdateStereoTargets(ZGLAbstractWindow* window) {
  (void)window;
  const int32_t width = m_viewScene.clientWidth;
  const int32_t height = m_viewScene.clientHeight;
  FitImage(m_stereo.eyes[stereoRightColor], formatABGR, width, height, 0);
  FitImage(m_stereo.eyes[stereoLeftColor], formatABGR, width, height, 0);
  FitImage(m_stereo.eyes[stereoRightDepth], formatDepth, width, height, 0);
  FitImage(m_stereo.eyes[stereoLeftDepth], formatDepth, width, height, 0);
  if (m_stereo.mode == stereoSideBySide) {
    BuildStereoLayout();
  }
}

// The mesh is built from the real size of the right colour image, which stands for both eyes as
// they are made alike, and from the fitted client viewport it has to fill.
void ZGLOpenGLWindowProducer::BuildStereoLayout() {
  int32_t width = 0, height = 0;
  StereoImageSize(m_stereo.eyes[stereoRightColor], width, height);
  zglBuildLensMesh(width, height, m_viewClient.fittedViewport[2], m_viewClient.fittedViewport[3],
                   m_stereo.parameter, m_stereo.lens, m_stereo.layout);
}

void ZGLOpenGLWindowProducer::OnWindowMoved(ZGLAbstractWindow* window) {
  if (window == nullptr) {
    return;
  }
  // Other threads change the method, its parameter and shader under the
  // window lock: the parity is settled and handed to the shader under it.
  ZGLProducerWindowLock lock(window);
  if (m_stereo.mode != stereoInterleaved) {
    return;
  }
  auto* handle = static_cast<ZPlatform::NativeWindow*>(window->GetWindowHandle());
  if (handle == nullptr) {
    return;
  }
  int32_t x = 0, y = 0;
  ZPlatform::NativeClientToScreen(handle, x, y);
  // Parity starts from the swap flag and is flipped when the client origin is on an odd screen
  // column or row, so that lines stay tied to screen pixels. For rows without swap, y = 101 gives
  // 2 and y = 102 gives 0; a move from 101 to 103 changes nothing and returns below.
  uint32_t parity = m_stereo.parameter & kStereoSwapEyes;
  if (((m_stereo.parameter & kStereoColumns) != 0 ? x : y) & 1) {
    parity ^= 2;
  }
  if (parity == m_stereo.parity.load(std::memory_order_relaxed)) {
    return;
  }
  m_stereo.parity.store(parity, std::memory_order_relaxed);
  StereoSetLines();
  window->PostUpdate(nullptr);
}

// Outside side by side the result is false and rect is left unwritten.
bool ZGLOpenGLWindowProducer::GetInternalDisplayRect(int32_t rect[4]) {
  if (m_stereo.mode != stereoSideBySide) {
    return false;
  }
  GetViewportRect(rect);
  return true;
}

void ZGLOpenGLWindowProducer::GetDisplayToClientTransform(float affine[6]) {
  if (m_stereo.mode == stereoSideBySide) {
    int32_t width = 0, height = 0;
    StereoImageSize(m_stereo.eyes[stereoRightColor], width, height);
    const ZGLStereoEyeLayout& eye = m_stereo.layout;
    // Scales from eye image to eye rectangle: an image 1920 wide shown in 480 gives 0.25. No
    // half-width offset is added, so display points land in the left half.
    affine[0] = width > 0 ? float(eye.width) / float(width) : 1.0f;
    affine[1] = affine[2] = 0.0f;
    affine[3] = height > 0 ? float(eye.height) / float(height) : 1.0f;
    affine[4] = float(eye.x) - ((m_stereo.parameter & kStereoLensMesh) != 0 ? m_stereo.lens.shift : 0.0f);
    affine[5] = float(eye.y);
    return;
  }
  const ZGLViewAffine& m = m_viewScene.layout;
  affine[0] = m.m11;
  affine[1] = m.m12;
  affine[2] = m.m21;
  affine[3] = m.m22;
  // The layout is relative to the fitted viewport, so the viewport's origin is added to give
  // client coordinates.
  affine[4] = m.dx + float(m_viewScene.fittedViewport[0]);
  affine[5] = m.dy + float(m_viewScene.fittedViewport[1]);
}

// The test for columns also protects ClientToDisplay, which divides by that count.
bool ZGLOpenGLWindowProducer::HasLensMesh() const {
  return m_stereo.mode == stereoSideBySide && (m_stereo.parameter & kStereoLensMesh) != 0 &&
         m_stereo.layout.columns > 0;
}

void ZGLOpenGLWindowProducer::DisplayToClient(double point[2]) {
  if (HasLensMesh()) {
    int32_t width = 0, height = 0;
    StereoImageSize(m_stereo.eyes[stereoRightColor], width, height);
    const ZGLStereoEyeLayout& eye = m_stereo.layout;
    double mapped[2];
    // The point is first turned into grid units: with 40 columns over an 800 wide image, x = 400
    // becomes column 20, and the left mesh gives its client position. A point the mesh cannot map
    // falls through to the affine.
    if (zglMeshGridMapPoint(eye.left.GetData(), eye.columns, eye.rows, double(eye.columns) / width * point[0],
                            double(eye.rows) / height * point[1], mapped)) {
      point[0] = mapped[0];
      point[1] = mapped[1];
      return;
    }
  }
  ZGLWindowViewProducer::DisplayToClient(point);
}

void ZGLOpenGLWindowProducer::ClientToDisplay(double point[2]) {
  // The integer halving matches ComposeSideBySide, so a point is assigned to the eye that was
  // drawn there.
  const double half = double(m_viewClient.fittedViewport[2] / 2);
  if (HasLensMesh()) {
    int32_t width = 0, height = 0;
    StereoImageSize(m_stereo.eyes[stereoRightColor], width, height);
    const ZGLStereoEyeLayout& eye = m_stereo.layout;
    const bool right = point[0] >= half;
    double grid[2];
    // The right mesh is stored relative to its own half, hence the subtraction. The grid result is
    // scaled back to image pixels: column 20 of 40 over 800 gives 400.
    if (zglMeshGridUnmapPoint(right ? eye.right.GetData() : eye.left.GetData(), eye.columns, eye.rows,
                              right ? point[0] - half : point[0], point[1], grid)) {
      point[0] = grid[0] * width / eye.columns;
      point[1] = grid[1] * height / eye.rows;
      return;
    }
  }
  // A point in the right half is folded onto the left, which the affine describes: with a viewport
  // 1280 wide, x = 900 becomes 260.
  if (m_stereo.mode == stereoSideBySide && point[0] >= half) {
    point[0] -= half;
  }
  ZGLWindowViewProducer::ClientToDisplay(point);
}

int32_t* ZGLOpenGLWindowProducer::GetDisplaySize(int32_t size[2]) {
  size[0] = m_viewScene.screenWidth;
  size[1] = m_viewScene.screenHeight;
  // When fitting an eye the reported width covers both: 1920 × 1080 is returned as 3840 × 1080.
  // The stored view size stays as it is.
  if (m_stereo.mode == stereoSideBySide && (m_stereo.parameter & kStereoFitEye) != 0) {
    size[0] *= 2;
  }
  return size;
}

// With the GL context current: the two eyes into the window's frame buffer.
void ZGLOpenGLWindowProducer::ComposeStereo() {
  // The right eye is primary unless the swap flag exchanges the two; only the local pointers are
  // swapped, so the images keep their places in m_stereo.eyes.
  ZGLImageObject* primary = m_stereo.eyes[stereoRightColor];
  ZGLImageObject* secondary = m_stereo.eyes[stereoLeftColor];
  if (primary == nullptr || secondary == nullptr) {
    return;
  }
  if ((m_stereo.parameter & kStereoSwapEyes) != 0) {
    std::swap(primary, secondary);
  }
  if (m_stereo.mode == stereoSideBySide) {
    ComposeSideBySide(primary, secondary);
    return;
  }
  BindFrameBuffer(nullptr);
  const int32_t clientWidth = m_viewClient.clientWidth;
  const int32_t clientHeight = m_viewClient.clientHeight;
  g_gl.glViewport(0, 0, clientWidth, clientHeight);
  g_gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  g_gl.glClear(GL_COLOR_BUFFER_BIT);
  if (m_stereo.shader != nullptr) {
    // The lines are set again for each composition because a window move may have changed the
    // parity on a thread where the uniforms could not be applied.
    StereoSetLines();
    m_stereo.shader->Compose(primary, secondary, clientHeight);
  }
}

// Each eye in its half of the client area: through the lens mesh where
// there is one, else scaled into the eye rectangle.
void ZGLOpenGLWindowProducer::ComposeSideBySide(ZGLImageObject* primary, ZGLImageObject* secondary) {
  S3DOpenGLBufferedRenderer* renderer = m_pRenderers[rendererClient];
  SetCurrentView(&m_viewClient);
  renderer->SetMultiTarget(false);
  // Null images make the window itself the target. The view, transformation, parallax view and
  // custom shader are all reset first, because this renderer also serves the client area and may
  // carry state from there.
  renderer->AttachTargetImage(nullptr, nullptr, nullptr);
  renderer->ResetTransformation();
  renderer->SelectParallaxView(-1);
  renderer->AttachCustomShader(nullptr);
  renderer->FillClearTarget(0xFF000000, 0);
  const ZGLStereoEyeLayout& eye = m_stereo.layout;
  const int32_t half = m_viewClient.fittedViewport[2] / 2;
  ZGLPaintParam param{};
  param.nFlags = paintSmoothStretch | paintDelayable | paintOrderNoCare;
  if (HasLensMesh()) {
    const auto* texture = reinterpret_cast<const S2DVector*>(eye.texture.GetData());
    const auto columns = unsigned(eye.columns), rows = unsigned(eye.rows);
    renderer->DrawMesh(reinterpret_cast<const S2DVector*>(eye.left.GetData()), texture, columns, rows, &param,
                       secondary, nullptr);
    // Both meshes share one set of texture coordinates; only the paint point moves the right one
    // into its half. Secondary goes left and primary right.
    param.ptPaint = {half, 0};
    renderer->DrawMesh(reinterpret_cast<const S2DVector*>(eye.right.GetData()), texture, columns, rows, &param,
                       primary, nullptr);
  } else {
    int32_t width = 0, height = 0;
    StereoImageSize(primary, width, height);
    const ZGLAffine scale = {width > 0 ? float(eye.width) / float(width) : 1.0f, 0, 0,
                             height > 0 ? float(eye.height) / float(height) : 1.0f, 0, 0};
    param.pAffine = &scale;
    param.ptPaint = {eye.x, eye.y};
    renderer->DrawImage(&param, secondary, nullptr);
    // With eye.x = 20 and a half of 640, the eyes start at 20 and 660.
    param.ptPaint = {eye.x + half, eye.y};
    renderer->DrawImage(&param, primary, nullptr);
  }
  // The draws are marked paintDelayable, so they are finished before the target is detached.
  renderer->Finish();
  renderer->DetachTargetImage();
}

}  // namespace ZorvikGL
