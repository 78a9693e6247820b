// ZorvikGL::S3DOpenGLDirectlyRenderer: the render context that turns each
// call into GL calls at once, on the GL thread of its OpenGL context. The
// state lives in the parameter context (its base) and is mirrored into GL
// and into the current GLSL program: one of the context's default programs
// chosen by the shading flags, or an attached custom program. Without any
// program (a context that offers none) the current program stays null and
// the fixed-function path draws: positions move into view space on the
// CPU, the CPU lighting colours the vertices (unless shading flag 0x80
// asks for GL's lights) and the fixed-function context draws them.
//
// Blend, depth and culling go through the context's state cache, so equal
// draws in a row issue no state call after the first.
//
// Coordinates: 2D painting is in pixels from the top-left corner of the
// target image (the view rectangle clips) or of the window's view. In 3D a world point w is seen at C·w − c (the camera) and a view
// point (x, y, z) lands on pixel (cx + f·x / z, cy + f·a·y / z) of the
// projection screen (f its distance times the z scale, a the pixel
// aspect), y downwards; a face is in front when its corners run
// counter-clockwise as seen. An image's first row is its texture's row 0,
// the bottom of GL's frame: the projection turns over for image targets
// and so does the winding GL takes as the front.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/render3d/s3d_rendering_shader.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_pixel_pair.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class ZGLOpenGLCustomShader;
class ZGLOpenGLDefaultShader;
class ZGLOpenGLFrameBuffer;
class ZGLOpenGLPlaneShader;
class ZGLOpenGLRenderingContext;
class S3DRenderBufferNormalGenerator;
struct S3DSurfaceAttribute;
class S3DVertexVariantBuffer;

class ZORVIK_API S3DOpenGLDirectlyRenderer : public S3DRenderParameterContext {
  VKL_DECLARE_RUNTIME_CLASS(S3DOpenGLDirectlyRenderer, S3DRenderParameterContext)

 public:
  // The default programs by shading (index 0, 1, 2 of the context).
  static constexpr int kProgramNonShading = 0;
  static constexpr int kProgramGouraud = 1;
  static constexpr int kProgramPhong = 2;
  static constexpr uint32_t kFlushVertices = 16384;

  explicit S3DOpenGLDirectlyRenderer(ZGLOpenGLContext* context);
  ~S3DOpenGLDirectlyRenderer() override;

  // ---- paint side
  // An image target is drawn through the renderer's frame buffer; null
  // draws into the context's window frame buffer over view. 0, or 1 when
  // the frame buffer cannot be made.
  int AttachTargetImage(ZGLImageObject* target, ZGLImageObject* zBuffer, const ZGLImageRect* view) override;
  int DetachTargetImage() override;
  // Flags 0 clear colour and depth, within the view rectangle of an image;
  // 1 when glClear fails.
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  // A convex polygon as a fan; with paintWithZOrder in the 3D frame a
  // depth below 1 draws nothing. 3 for fewer than 3 points.
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  // The source rectangle (or the whole image) through the parameter's
  // affine, or its clip polygon (paintPolygonShaped, 3 for fewer than 3
  // points). 3 without an image or parameter.
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  // A grid of (columns + 1) × (rows + 1) points, two triangles a cell, in
  // one draw; source points null: spread evenly over the rectangle (or the
  // image). 3 for no cells or no points.
  int DrawMesh(const S2DVector* destinationMesh, const S2DVector* sourceMesh, unsigned widthMesh,
               unsigned heightMesh, const ZGLPaintParam* param, ZGLImageObject* image,
               const ZGLImageRect* sourceClip) override;
  int Flush() override;
  // Ends the frame: glFlush, and the target is no longer drawn.
  int Finish() override;
  // Blits source's target (flags 0 or 1) and z-buffer (0 or 2) to (x, y)
  // of this one's, clipped by ClipCopy; extra targets pair by index. 3 for
  // another kind of source, flags asking for neither or nothing left, 1
  // when either side has no frame buffer and image.
  int CopyBuffer(S3DRenderContextInterface* source, uint32_t flags, int32_t x, int32_t y,
                 const ZGLImageRect* sourceRect) override;
  // Further colour attachments of the frame buffer (nulls skipped).
  int AttachMultiTargetImages(ZGLImageObject* const* images, unsigned count) override;

  // The copy rectangle, clipped as every copy between targets is: a
  // rectangle reaching left of or above the source starts at its edge with
  // the destination point moved on by as much (MoveNegativeRectStart),
  // then the image copies' clipping (ClipPlacedRect). False when nothing
  // is left.
  struct CopyRegion {
    int32_t sx, sy, dx, dy, w, h;
  };
  // The size of an image; false without one.
  static bool ImageSize(ZGLImageObject* image, int32_t& width, int32_t& height);
  static bool ClipCopy(const ZGLImageRect* sourceRect, int32_t sourceWidth, int32_t sourceHeight,
                       int32_t destinationWidth, int32_t destinationHeight, int32_t x, int32_t y, CopyRegion& out);

  // ---- 3D (each setter stores, then applies while the 3D frame is on)
  int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) override;
  void SetCamera(const S3DMatrix& matrix, const S3DVector& position) override;
  int SetZClipRange(double zMin, double zMax) override;
  int SetLightEntries(const Light* lights, unsigned count) override;
  // A light's depth image: looked up by the programs while its light is in
  // the list (the fixed-function path has no shadows).
  int SetShadowMap(int32_t idLight, ZGLImageObject* image, const ShadowMapInfo* info,
                   ZGLImageObject* secondImage) override;
  void SetFog(uint32_t rgb, double zNear, double zFar) override;
  void EnableFog(bool enable) override;
  // The environment reflected by surfaces asking for the global one, the
  // refraction map (a viewport map with the global image as its depth)
  // and the environment's turn; the programs only.
  void SetEnvironmentMappingImage(ZGLImageObject* image, uint32_t flags) override;
  void SetEnvironmentMappingMatrix(const S3DFloatMatrix& matrix) override;
  // The outline's colour and width (a pixels at the screen distance, plus
  // b view units).
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;
  // The projection of the last 3D frame, as a window target takes it
  // (rows; view y down, clip y up), the stored matrix when enabled; before
  // any frame the parameter context's.
  bool GetPerspectiveMatrix(float matrix[16]) override;
  // Primitive lists through the selected program: back side (when the
  // material has one), then front side. 3 without a material or positions.
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  // A replayed list, its indices checked when it was recorded. Once the
  // lists drawn since the last glFlush reach kFlushVertices vertices, GL
  // is flushed before the next: a driver that rasterises on threads of its
  // own (Mesa's software renderer) starts on what was drawn while this
  // thread goes on with the rest, instead of waiting for the frame's end.
  int AddRecordedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                               unsigned vertexCount, const S3DVertexPosition* positions,
                               const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                               const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  // Meshes first to end (−1: all) of a vertex buffer drawn from its device
  // copy; a variant buffer's instances each drawn through their own
  // variant. Without a program the buffer plays its lists into this one.
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;

  // ---- render state
  // A pop (or reset) that puts an earlier render-buffer set back applies it
  // as a whole context set does: program, custom shader and overrides.
  int PopTransformation() override;
  int ResetTransformation() override;
  uint64_t SetShadingFlag(uint64_t flags) override;
  // Keeps a custom program (another kind of shader: none).
  int AttachCustomShader(S3DCustomShader* shader) override;
  // The attached custom program's uniform by name: its result, 1 without a
  // program.
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override;
  // By the program's index, without the look-up by name and its lock: the
  // renderer draws on the GL thread, where the program's values change,
  // and the map of a built program no longer changes.
  int SetCustomShaderUniformAt(int index, const char16_t* id, uint32_t type, const void* data,
                               uint32_t count) override;
  // Per-eye targets: the frame so far finished when the eye changes;
  // without them the window's back buffer of the eye (left for 1, right
  // for 0, both for the automatic view without a frame buffer).
  int SelectParallaxView(int view) override;
  int Begin3DRenderer(uint64_t flags) override;
  int64_t End3DRenderer(uint64_t flags) override;
  // Stores through the base (its error returned), then applies: sRGB
  // writing, the program's face-culling, depth-mask and blend overrides,
  // point size and line width (also those of a whole context set, with
  // its custom program).
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  // What the current (else the first) OpenGL context offers: Gouraud
  // (bit 0x1) and Phong (0x2) by their default programs, shadow maps
  // (0x100) with depth textures and two texture units; 3 without a record.
  int GetRenderingCapacity(RenderingCapacity* capacity) override;
  // The context current on the calling thread.
  S3DRenderDevice* GetRenderDevice(uint32_t a, uint32_t b) override;

  // The program for shading flags: the attached custom program, else the
  // context's default program they ask for (Phong for 4 or 8, Gouraud for
  // 2, each standing in for the other when missing, else non-shading);
  // null without any. It becomes current; while no shadow map is set a
  // lit program draws through its shadow-free twin.
  ZGLOpenGLDefaultShader* SelectShaderProgram(uint64_t shadingFlags);
  // Blend, culling and depth for paint flags, through the state cache:
  // the one place a 2D draw's blend is decided.
  void ApplyPaintState(uint64_t paintFlags);
  // The blend factors of paint flags. A premultiplied colour (the
  // programs') takes one where the table says source alpha: its alpha is
  // applied already.
  static void BlendFactors(uint64_t paintFlags, bool premultiplied, uint32_t& source, uint32_t& destination);

  // Painting and the projection screen in display pixels of a window's
  // view: affine {m11, m12, m21, m22, dx, dy} takes a display point (x, y)
  // to (m11·x + m21·y + dx, m12·x + m22·y + dy) of the target (the client
  // area, or the image standing for it); null: the target's own pixels.
  void SetDisplayLayout(const float* affine);
  bool IsSameDisplayLayout(const float* affine) const;

  ZGLOpenGLDefaultShader* GetCurrentProgram() const { return m_pProgram; }
  // Unlit 2D planes outside a 3D frame draw through the context's light
  // plane program (the same pixels for a fraction of the work) unless it
  // is switched off here; on by default.
  void EnablePlaneProgram(bool enable) { m_bPlaneProgram = enable; }
  bool IsTargetDrawn() const { return m_bDrawn; }
  bool Is3DFrame() const { return m_b3DFrame; }

 private:
  // The variants of a multi-instancing source drawn inside each of the
  // instances given: every instance once per variant, the variant's
  // placement within the instance and the two colour effects combined.
  void PlaceVariantsInInstances(unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                const S3DVertexColorPair* instanceColors);
  void ApplyDepthMode(uint32_t mode);
  // Applies the render-buffer set again when it is no longer before.
  void ApplyRestoredSet(const OptionalContextSet& before);
  // The GL frame of the attached target and the scissor box of its view.
  void ApplyViewRect();
  void SetScissor(bool on);
  // GL's point size and line width from the context set (1 where it has
  // none above 0).
  void ApplyPointAndLineSize(bool point, bool line);
  // Pixels (display pixels with a display layout) onto -1 to 1 of the
  // frame, rows up GL's frame (an image's) or down it (a window's).
  void PixelsToClip(bool imageRows, float out[2][3]) const;
  S4DMatrix PlaneProjection() const;
  S4DMatrix SceneProjection() const;
  // The projection screen's projection in the engine's view space.
  S4DMatrix EngineProjection() const { return ScreenProjection(m_bImageTarget); }
  // The same with image rows (up GL's frame) or window rows.
  S4DMatrix ScreenProjection(bool imageRows) const;
  // The projection of the 3D frame or of 2D painting into the program.
  void ApplyProjection();
  void ApplyCameraView();
  void ApplyLightingState();
  // Whether any shadow map is set (the full program reads them).
  bool UsesShadowMaps() const;
  // The context's program for shading flags (SelectShaderProgram).
  ZGLOpenGLDefaultShader* ChooseProgram(uint64_t shadingFlags) const;
  // Makes program (null: the fixed-function path) current with the
  // scene's state, and sets its switches from shadingFlags.
  ZGLOpenGLDefaultShader* SwitchProgram(ZGLOpenGLDefaultShader* program, uint64_t shadingFlags);
  // Before a draw of material (null: a buffer's meshes): the variant of
  // the lit program built for the shadow maps set, the lights (their kinds
  // and the slots they fill) and the material's maps and back light; rigid
  // for a list of client memory, with deformation for a buffer's meshes.
  void MatchProgramFeatures(const S3DMaterial* material);
  // The shadow maps of lights in the list into the program.
  void ApplyShadowMaps(ZGLOpenGLDefaultShader* program);
  void ApplyEnvironmentMapping();
  void ApplyOffsetBorder();
  // Everything of the 3D frame a newly chosen program needs.
  void ApplySceneState();
  // The current level's colour effect (in effect) and transparency for a
  // material; null and opaque for a surface flagged "no_color_effect",
  // which keeps its own colours on every path.
  const ZGLPixelPair* MaterialEffect(const S3DMaterial& material, ZGLPixelPair& effect, unsigned& transparency);
  // Local to the programs' view space (GL's) at the current level.
  S4DMatrix ViewMatrix();
  void ApplyFrontFace();
  // The points of a 2D draw through the current level's affine (and
  // affine, when given) at the draw's depth.
  void PlanePositions(const S2DVector* points, unsigned count, const ZGLAffine* affine);
  // Triangles of the plane positions (a fan without indices) with the
  // image (or none) as texture.
  int DrawPlane(const uint32_t* indices, unsigned indexCount, ZGLImageObject* image, uint32_t color,
                uint64_t paintFlags, unsigned transparency);
  // The program a 2D plane of material draws through: the light plane
  // program where nothing the selected default program adds can reach it
  // (no custom program, no 3D frame, no fog, no further targets, a
  // material it takes), else the selected program.
  ZGLOpenGLDefaultShader* PlaneProgram(const S3DMaterial& material);
  // The context's plane program, made on first use; null where it cannot
  // be built (it is not tried again).
  ZGLOpenGLPlaneShader* EnsurePlaneProgram();
  // The plane program for a list it draws to the same bytes, else null.
  ZGLOpenGLPlaneShader* ListPlaneProgram(const S3DMaterial& material, const S3DVertexColorPair* colors,
                                         unsigned count);
  struct PrimitiveList;
  int DrawPlaneList(ZGLOpenGLPlaneShader* plane, const S3DMaterial& material, PrimitiveList list);
  // Releases the material of whichever of this renderer's programs is
  // current.
  void ReleaseCurrentMaterial();
  // One primitive list's arguments, drawn once a pass.
  struct PrimitiveList {
    uint32_t renderFlags;
    int32_t type;
    unsigned indexCount;
    unsigned vertexCount;
    const S3DVertexPosition* positions;
    const S3DVertexPosition* normals;
    const S2DVector* textureCoordinates;
    const S3DVertexColorPair* colors;
    const uint32_t* indices;
  };
  // The list through the program with render flags added.
  int DrawPrimitivePass(ZGLOpenGLDefaultShader* program, const PrimitiveList& list, uint32_t addedFlags);
  static uint32_t AutoTextureAxes(const S3DSurfaceAttribute& surface);
  bool FrameBufferName(uint32_t& name) const;

  // ---- the fixed-function path
  // The projection into GL's projection matrix, the model-view the
  // identity (positions arrive in view space).
  void LoadFixedProjection(const S4DMatrix& projection);
  // Lights (in view space) and fog into the fixed-function context and the
  // CPU lighting.
  void ApplyFixedLighting();
  // A list whose indices the caller found inside its vertices.
  int DrawFixedPrimitives(S3DMaterial* material, int32_t type, unsigned indexCount, unsigned vertexCount,
                          const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                          const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                          const uint32_t* indices);
  int DrawFixedPlane(const uint32_t* indices, unsigned indexCount, ZGLImageObject* image, uint32_t color,
                     uint64_t paintFlags, unsigned transparency);
  // The light list of the parameter context in the engine's view space
  // (flip false) or the programs' (flip true), ambient terms last.
  void BuildLightList(bool programView);

  ZGLOpenGLContext* m_pContext;
  ZGLOpenGLDefaultShader* m_pProgram = nullptr;
  ZGLOpenGLCustomShader* m_pCustom = nullptr;
  uint64_t m_nSelectedShading = 0;  // the shading flags of the last program choice
  ZGLOpenGLPlaneShader* m_pPlane = nullptr;
  bool m_bPlaneProgram = true;
  std::unique_ptr<ZGLOpenGLFrameBuffer> m_pFrame;
  S3DMaterial m_materialPlane{};
  S3DMaterial m_materialImage{};
  std::vector<S3DVertexPosition> m_arrayPlanePositions;
  std::vector<S2DVector> m_arrayPlaneCoordinates;
  std::vector<S3DVertexColorPair> m_arrayPlaneColors;
  std::vector<uint32_t> m_arrayIndices;
  std::vector<S3DLightEntry> m_arrayLights;
  std::vector<S4DMatrix> m_arrayInstanceMatrices;
  std::vector<ZGLPixelPair> m_arrayInstanceColors;
  std::vector<S3DVertexVariantBuffer*> m_arrayInstanceVariants;
  std::unique_ptr<ZGLOpenGLRenderingContext> m_pFixed;
  std::unique_ptr<S3DRenderingShader> m_pShading;
  std::unique_ptr<S3DRenderBufferNormalGenerator> m_pNormals;
  std::vector<S3DVertexPosition> m_arrayViewPositions;
  std::vector<S3DVertexPosition> m_arrayViewNormals;
  std::vector<S3DRenderingShader::ExactColorPair> m_arrayVertexColors;
  S4DMatrix m_matProjection;
  bool m_bProjected = false;
  bool m_bDrawn = false;
  // Vertices of the lists drawn since the last glFlush.
  uint32_t m_nUnflushedVertices = 0;
  bool m_b3DFrame = false;
  bool m_bImageTarget = false;
  bool m_bScissor = false;
  // What glViewport was given: a whole image, or a window's view.
  ZGLImageRect m_rectFrame = {0, 0, 0, 0};
  bool m_bDisplay = false;
  float m_display[6] = {1, 0, 0, 1, 0, 0};
};

}  // namespace ZorvikGL
