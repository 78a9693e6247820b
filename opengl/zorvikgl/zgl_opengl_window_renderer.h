// ZorvikGL::ZGLOpenGLWindowRenderer: the render contexts a window
// producer hands its painters (the window's frame, its client area, the
// off-screen frame). It paints (fills, images, image meshes) and draws indexed
// triangle lists in 3D through the device's default shader, or through a
// custom shader selected for the following draws, into an image (with an
// optional depth image) or into the window's frame buffer.
//
// Any thread may call it. On the thread that holds the device's GL context
// every call draws at once; on another thread the calls are recorded (the
// state they need resolved at the call) and replayed on the GL thread by
// Flush (posted) or Finish (waits for them). Images given to it must live
// until then.
//
// Coordinates: 2D painting is in pixels of the target from its top-left
// corner, or, with a view record (a window's), in its display pixels,
// which the record fits into the client area. In 3D the camera turns and
// places the view; the projection screen puts a view point (x, y, z) at
// display pixel (cx + d·x / z, cy + d·y / z), y downwards, between the
// near and far z of the clip range.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

class S3DCustomShader;
class ZGLOpenGLContext;
class ZGLOpenGLViewRecord;

// The operations of the render-context interface it does not list answer
// the interface's defaults.
class ZORVIK_API ZGLOpenGLWindowRenderer : public S3DRenderContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLWindowRenderer, S3DRenderContextInterface)

 public:
  struct Command;
  class Replay;
  class GLState;
  struct Stack;

  explicit ZGLOpenGLWindowRenderer(ZGLOpenGLContext* context);
  ~ZGLOpenGLWindowRenderer() override;
  ZGLOpenGLWindowRenderer(const ZGLOpenGLWindowRenderer&) = delete;
  ZGLOpenGLWindowRenderer& operator=(const ZGLOpenGLWindowRenderer&) = delete;

  // ---- the paint context
  ZGLImageObject* GetTargetImage() override;
  ZGLImageObject* GetTargetZBuffer() override;
  int GetViewPort(ZGLImageRect* out) override;
  // A null target draws into the window's frame buffer (the view record's
  // client area). The view, when given, clips the drawing. 0; 1 when the
  // view leaves nothing of the target.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  int AppendTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int SetTransformation(const ZGLAffine* affine, unsigned transparency) override;
  int CurrentAffine(ZGLAffine* out) override;
  int CurrentTransparency() override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetPaintFlags(uint64_t flags) override;
  uint64_t GetPaintFlags() override;
  // The viewport of the target in the colour (ARGB) and, with a depth
  // image, the farthest depth.
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  // A convex polygon (drawn as a fan from its first point).
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  // One draw of the whole mesh: two triangles per cell.
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  int DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                    const ZGLImageRect* sourceRects) override;
  // Sends what was recorded to the GL thread (0 also when nothing was).
  int Flush() override;
  // Flush, then waits until the GL thread has drawn it: 0, or 1 when the
  // device could not run it. Without a context Flush keeps the recording
  // (0) and Finish drops it (1): nothing can draw it.
  int Finish() override;
  // 3 when source is not an OpenGL buffered renderer; copies between two
  // of them are not done yet (1).
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;

  // ---- stereo views
  // With the multi-target flag, view 0 (right) or 1 (left) draws into that
  // eye's colour and depth images; -1 draws into both.
  int SelectParallaxView(int view) override;
  int CurrentParallaxView() override;
  // Right colour, left colour, right depth, left depth: the eyes the
  // parallax views draw into while the multi-target flag is set.
  void SetStereoTargets(ZGLImageObject* const targets[4]);
  void SetMultiTarget(bool multi) { m_bMultiTarget = multi; }
  bool IsMultiTarget() const { return m_bMultiTarget; }

  // ---- 3D
  // rotation: three rows, the view's x, y and z axes in world
  // coordinates; position: the eye. A view point is R (p − position).
  int SetCamera(const double rotation[9], const double position[3]);
  // The interface's camera (C, c): a world point w is seen at C·w − c, so
  // the eye is C⁻¹·c.
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  void GetCamera(S3DMatrix* matrix, S3DVector* position) override;
  // screen: {cx, cy, d}; zScale stretches depth, aspect the y axis.
  int SetProjectionScreen(const float screen[3], double zScale, double aspect) override;
  int GetProjectionScreen(float screen[3], double* zScale, double* aspect) override;
  // 3 unless 0 < zNear < zFar.
  int SetZClipRange(double zNear, double zFar) override;
  // Between the two the triangle lists are tested against and write the
  // depth image (when one is attached). 0.
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;
  // Triangles in world coordinates, drawn through the camera and the
  // projection screen with the material (its main texture, coordinates in
  // its pixels) and the vertex colours (ARGB multiply, add).
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  // A custom shader on the default shader's interface for the following
  // draws; null (or a shader of another kind: 1) restores the default one.
  int AttachCustomShader(S3DCustomShader* shader) override;
  S3DCustomShader* GetCustomShader() override { return m_pShader; }

  // ---- the device
  // function (parameter) on the context's GL thread, waited for; without
  // a context nothing runs and the result is 1.
  int64_t CallRenderProc(int64_t (*function)(void* parameter), void* parameter) override;
  S3DRenderDevice* GetRenderDevice(uint32_t a, uint32_t b) override;
  // 0 for an OpenGL context, which the renderer replays on from now on
  // (what was recorded for the old one is finished there first); 3 for
  // anything else, the binding kept.
  int SetRenderDevice(S3DRenderDevice* device, uint32_t a, uint32_t b) override;

  // The view record whose display the window target (and images attached
  // with it) is painted in; null paints in target pixels.
  void SetViewRecord(ZGLOpenGLViewRecord* view) { m_pView = view; }
  ZGLOpenGLViewRecord* GetViewRecord() const { return m_pView; }
  ZGLOpenGLContext* GetContext() const { return m_pContext; }
  // Commands recorded and not yet replayed.
  unsigned GetRecordedCount() const;
  // Flushed batches replayed on the GL thread so far (several flushes made
  // while the GL thread was busy are replayed by one posted procedure).
  unsigned GetReplayCount() const;

 private:
  // Draws the command at once on the GL thread, else records it: 0, or
  // the draw's result; 3 without a target.
  int Submit(Command&& command);
  int SubmitFor(Command&& command, int view);
  void FillTarget(Command& command, int view) const;
  Command PaintCommand(ZGLImageObject* image, uint32_t flags, uint32_t transparency) const;
  // The same made in place: in the renderer's own command when it draws at
  // once (its arrays keep their room from draw to draw, so a draw
  // allocates nothing), else in local, made then and recorded.
  Command& ReusedPaintCommand(ZGLImageObject* image, uint32_t flags, uint32_t transparency,
                              std::optional<Command>& local);
  void FillPaintCommand(Command& command, ZGLImageObject* image, uint32_t flags, uint32_t transparency) const;
  bool DrawsAtOnce() const;
  void CurrentImages(ZGLImageObject*& colour, ZGLImageObject*& depth) const;
  void ViewImages(int view, ZGLImageObject*& colour, ZGLImageObject*& depth) const;
  void ClipAffine(float rows[2][3]) const;
  S4DMatrix PaintProjection() const;
  S4DMatrix SceneProjection() const;
  bool TargetSize(int32_t& width, int32_t& height) const;
  ZGLAffine TopAffine() const;
  uint32_t StackTransparency() const;

  ZGLOpenGLContext* m_pContext;
  ZGLOpenGLViewRecord* m_pView = nullptr;
  // Shared with the replays in flight, which may outlive the renderer.
  std::shared_ptr<GLState> m_pGL;
  std::unique_ptr<Replay> m_pReplay;
  // The 2D draw being made on the GL thread (ReusedPaintCommand).
  std::unique_ptr<Command> m_pDrawnAtOnce;

  // The attached target as given, and the images drawn into now.
  ZGLImageObject* m_pTarget = nullptr;
  ZGLImageObject* m_pDepth = nullptr;
  ZGLImageRect m_rcClip = {0, 0, 0, 0};
  bool m_bClip = false;
  bool m_bAttached = false;
  ZGLImageObject* m_pStereo[4] = {};
  bool m_bMultiTarget = false;
  int m_nParallaxView = s3dMonoview;

  std::unique_ptr<Stack> m_pStack;
  uint64_t m_nPaintFlags = 0x10;  // paintSmoothStretch

  S3DCustomShader* m_pShader = nullptr;
  double m_camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float m_screen[3] = {0, 0, 0};
  bool m_bScreenSet = false;
  double m_zScale = 1.0;
  double m_aspect = 1.0;
  double m_zNear = 10.0;
  double m_zFar = 100000.0;
  bool m_b3D = false;
};

}  // namespace ZorvikGL
