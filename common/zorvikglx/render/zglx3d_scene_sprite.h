// ZorvikGL::S3DSceneSprite: a whole 3D scene inside the 2D sprite tree. It
// is a multi-view sprite and the scene at once. The window's frame drives
// it through the sprite operations: the frame update updates the scene,
// PrepareRender prepares its frame, UpdateBuffer selects the view and its
// camera, drawing the children renders the scene first, and AfterDraw ends
// the frame. Preparation and render run through the render context's
// render-thread call (the render device's worker where there is one),
// sharing the scene's mutex, the sprite's own sharable mutex, so that they
// may run while the window thread holds the sprite lock.
//
// Every view (the sprite's own, keyed null, and each secondary view, keyed
// by its producer) keeps an entry with its screen, its camera, its two eye
// records and its render targets: seven layer images per eye by default
// (bit n of the layer mask asks for layer n; layer 0 is the main image,
// layers 1 to 5 become extra render targets, layers 6 and up target
// values) and a depth image, made whenever the view's buffer is made.
//
// Item sprites placed in the scene register every frame while it is
// prepared; the sprite keeps each one's global transformation and picks
// among them for the pointer: the nearest scene-mode sprite whose plane the
// ray through the point hits, and any screen-mode sprite under the point,
// the last one registered winning over all others.
//
// Locks: the sprite lock (the scene's frame lock) outside the registration
// list's own critical section.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_multi_view.h"

namespace ZorvikGL {

class S3DSceneItemSprite;
class ZGLVRViewProducer;
class S3DRenderDevice;

class ZORVIK_API S3DSceneSprite : public ZGLSpriteMultiView, public S3DScene {
  VKL_DECLARE_RUNTIME_CLASS(S3DSceneSprite, ZGLSpriteMultiView, S3DScene)

 public:
  class InternalBuffer;
  static constexpr unsigned kLayerCount = 8;
  static constexpr uint32_t kDefaultLayerMask = 127;
  // Entry flags: take the eye records, the screen and buffer size from the
  // view's producer (a head-mounted display's).
  static constexpr uint32_t entryProducerEyes = 0x1;
  static constexpr uint32_t entryProducerScreen = 0x2;

  // The settings and targets of one view.
  struct ViewEntry {
    uint32_t flags = 0;
    ScreenParameter screen;
    // Not owned; null: the scene's current camera.
    Camera* camera = nullptr;
    ViewRecord eyes[2];
    // Where the images below live (the view buffer's attachment).
    InternalBuffer* targets = nullptr;
    ZGLImageObject* main = nullptr;
    ZGLImageObject* secondMain = nullptr;
    ZGLImageObject* depth = nullptr;
    ZGLImageObject* secondDepth = nullptr;
    // Layer images 1 and up of each eye (null for a layer not asked for).
    std::vector<ZGLImageObject*> layers[2];
  };

  S3DSceneSprite();
  // Leaves the parent first, so that no frame draws the sprite meanwhile.
  ~S3DSceneSprite() override;
  S3DSceneSprite(const S3DSceneSprite&) = delete;
  S3DSceneSprite& operator=(const S3DSceneSprite&) = delete;

  using S3DScene::SetViewCamera;

  // --- Sprite side.
  // The item sprites' updates (the registration lock released around
  // each), the scene's update, the sprite's own, and a redraw of the whole
  // sprite when the scene changed.
  void FrameUpdate(uint32_t msecElapsed) override;
  // The children's preparation, then the scene's frame with its current
  // camera.
  void PrepareRender() override;
  // The scene is rendered whole: any request (item sprites ask in their
  // own coordinates, which mean nothing here) redraws all of the sprite.
  void PostUpdateRect(const ZGLRect* rect) override;
  // Selects the calling thread's view and its camera, then updates the
  // view's buffer.
  void UpdateBuffer(int view) override;
  // Selects the primary view and ends the scene's frame.
  void AfterDraw(int view) override;
  // The image the display selector names: −1 the view buffer's depth
  // image, 1 to 5 that layer image (when the layer mask asks for it; for a
  // stereo view the layer of the eye drawn, both eyes composed at their
  // pictures' sizes), else the sprite's image.
  void DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override;
  // The scene rendered for the eye through the context, then the children.
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;
  // The 2D children first, then the item sprites (the item sprite itself
  // is handed as the hit, with the point in its coordinates).
  ZGLSprite* GetHitSpriteAt(ZGLDoublePoint* point) override;
  bool GetFillBackColor(uint32_t* color) override;
  int SetFillBackColor(uint32_t color, bool fill) override;
  // The screen centre and distance go to the scene's screen (zoom and
  // pixel aspect with them) and to the current view's entry.
  void SetProjectionScreen(const float screen[3], float zScale, float pixelAspect) override;
  // The stereo values go to the scene (its explicit eye records dropped)
  // and rebuild the current view's eye records from them.
  void SetParallax(float parallax, float focusRate, float screenDelta) override;
  int SelectView(ZGLSecondaryViewProducer* producer) override;
  void OnViewBufferCreated(SecondaryBuffer* buffer, ZGLSize mainSize, ZGLSize leftSize, uint32_t format,
                           uint32_t depth, uint64_t bufferFlags, bool depthImage, bool leftImage) override;
  void OnViewBufferReleased(ZGLObject* attachment) override;

  // Sets the camera of producer's entry (null: the sprite's own view, and
  // the scene's current camera under the frame lock); the entry or null.
  ViewEntry* SetViewCamera(Camera* camera, ZGLSecondaryViewProducer* producer);
  ViewEntry* FindViewEntry(ZGLSecondaryViewProducer* producer);
  // Sets the flags of producer's entry (made when there is none; its
  // targets come with the view's buffer); the entry.
  ViewEntry* SetViewEntryFlags(ZGLSecondaryViewProducer* producer, uint32_t flags);
  ViewEntry* GetCurrentViewEntry() const { return m_pCurrentEntry; }

  // --- Scene side.
  // The entry's screen and 0; without an entry the configured screen, and
  // 3 for a view key.
  int GetViewScreenParameter(ScreenParameter* out, const void* viewKey) override;
  void SetScreenParameter(const ScreenParameter* screen) override;
  // Forgets the item sprites, prepares the frame on the render thread and
  // keeps the global transformation of every item sprite that registered.
  int PrepareFrame(Camera* camera, int flags, void* reserved) override;
  int RemoveCamera(Camera* camera) override;
  void SetCurrentCamera(Camera* camera) override;
  void NotifyChanged() override;
  int WaitFrameLock(int64_t milliseconds) override;
  int ReleaseFrameLock() override;
  int GetFrameLockCount() override;
  SSystem::SSharableMutex* GetSharedMutex() override;

  // --- Item sprites.
  void AddRegistration(S3DSceneItemSprite* sprite);
  void ClearRegistration(S3DSceneItemSprite* sprite);
  unsigned GetRegistrationCount();
  // The item sprite under the screen point (children: the sprite inside
  // it that is hit), with the point in the winner's coordinates and its
  // distance along the ray (0 for a screen-mode sprite); null when none.
  ZGLSprite* PickItemSprite(ZGLDoublePoint* point, bool children, double* distance);
  // The item sprite a ray in scene coordinates (direction of unit length)
  // meets first, the later registered at equal distances as it shows on
  // top (children: the sprite inside it that is hit), with the point in the
  // winner's coordinates and the distance along the ray; null when none.
  // Screen-mode item sprites lie on no plane of the scene and are never hit.
  ZGLSprite* HitTestRay(const S3DVector& origin, const S3DVector& direction, bool children, ZGLDoublePoint* point,
                        double* distance);

  uint32_t m_maskLayers = kDefaultLayerMask;
  int32_t m_nDisplaySelector = 0;

 private:
  struct Registration {
    SSystem::SSmartReference<ZGLSprite> sprite;
    S3DMatrix matrix{};
    S3DVector position{};
  };
  // The sprite of a plane registration the ray meets ahead of its origin
  // becomes the winner (its point and distance kept) unless the winner is
  // nearer.
  static void OfferPlaneHit(const Registration& record, S3DSceneItemSprite* item, const S3DVector& origin,
                            const S3DVector& direction, bool children, ZGLSprite*& winner, ZGLDoublePoint& winnerPoint,
                            double& nearest);
  static int64_t PrepareJob(void* parameter);
  static int64_t RenderJob(void* parameter);
  // Fills the registrations' transformations; drops dead and foreign ones.
  void TakeRegisteredTransformations();
  ViewEntry& EntryFor(ZGLSecondaryViewProducer* producer);
  // Takes what the entry's flags ask for from a head-mounted display's
  // producer: the eye records, the screen and buffers of its eyes' size.
  void RefreshFromProducer(ViewEntry& entry, ZGLVRViewProducer* producer);
  void TakeProducerEyes(ViewEntry& entry, ZGLVRViewProducer* producer);
  void TakeProducerScreen(ViewEntry& entry, ZGLVRViewProducer* producer);
  // The scene's targets from entry: main, depth and the second eye's.
  void PointSceneAtEntry(const ViewEntry& entry, bool stereo);
  // Binds context's own target again after the composers of a device drew.
  static void RebindAfterComposing(ZGLPaintContextInterface* context, InternalBuffer* internal);
  void MakeLayerImages(InternalBuffer* internal, ZGLSize size, uint32_t format, uint64_t bufferFlags,
                       bool depthImage, bool stereo);
  void AssignEntryTargets(ViewEntry& entry, InternalBuffer* internal, bool stereo);
  Camera* GetViewingCamera();

  std::map<ZGLSecondaryViewProducer*, std::unique_ptr<ViewEntry>> m_entries;
  ViewEntry* m_pCurrentEntry = nullptr;
  SSystem::SCriticalSection m_csRegistrations;
  std::vector<std::unique_ptr<Registration>> m_registrations;
  std::atomic<bool> m_bRedrawPending{false};
};

// The targets of one view, held by the view's buffer: eight layer images
// per eye and a depth image per eye. For a stereo view it also shows a
// layer: both eyes' layer images are composed, each through a context of
// its own (made for the view buffer's device), into an image of that eye's
// picture size, the layer images being of the larger eye's size.
class ZORVIK_API S3DSceneSprite::InternalBuffer : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(InternalBuffer, ZGLObject)

 public:
  InternalBuffer() = default;
  InternalBuffer(const InternalBuffer&) = delete;
  InternalBuffer& operator=(const InternalBuffer&) = delete;
  ~InternalBuffer() override;

  // Null for a layer or depth image that was not made.
  ZGLImageObject* GetLayer(int eye, unsigned layer);
  ZGLImageObject* GetDepth(int eye);
  unsigned CountLayers(int eye) const;
  // Composes layer of both eyes of the stereo buffer it belongs to: each
  // eye's layer image drawn from its top-left over an image of the size of
  // buffer's picture for that eye. The composed image of eye (0 or 1), or
  // null when that eye's layer or picture is missing.
  ZGLImageObject* ComposeLayer(ZGLSprite::Buffer* buffer, unsigned layer, int eye);
  // The contexts that compose, remade when the buffer's device changes.
  S3DRenderContextInterface* GetComposer(int eye) const { return composers[eye & 1]; }
  S3DRenderDevice* GetComposerDevice() const { return composerDevice; }

  ZGLImage layers[2][kLayerCount];
  bool made[2][kLayerCount] = {};
  ZGLImage depth[2];
  bool depthMade[2] = {};
  // The flags the layer images were made with.
  uint64_t layerFlags = 0;

 private:
  void PrepareComposers(ZGLSprite::Buffer* buffer);
  // Draws eye's layer over composed[eye], made at shown's size; false when
  // nothing could be composed.
  bool ComposeEye(int eye, ZGLImageObject* source, ZGLImageObject* shown);

  ZGLImage composed[2];
  bool composedMade[2] = {};
  S3DRenderContextInterface* composers[2] = {};
  S3DRenderDevice* composerDevice = nullptr;
};

}  // namespace ZorvikGL
