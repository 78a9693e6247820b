// ZorvikGL::ZGLSprite: the node of the retained 2D sprite tree.
//
// A sprite carries a parameter block (position, centre, zoom, rotation,
// transparency, filter parameters), an image, optional companions (imager,
// drawer, filters, timers, actions, mouse and key listeners), an optional
// off-screen buffer and its children in ascending priority. The window sprite
// drives a tree: once a frame FrameUpdate on the root, on paint UpdateBuffer,
// Draw and AfterDraw, and the mouse, key and command events enter at the
// root. Widgets, script sprites, message layers and 3D-scene sprites derive
// from it and override its virtual operations.
//
// Children are listed in ascending priority: the first entries are drawn last
// (on top) and hit-tested first. Drawing and frame walks use registered
// enumerators, so children may come and go during a walk.
//
// Locking: a sprite is changed under its sharable mutex (g_mutexGlobal for
// every sprite but a window sprite, whose lock is its window's). The UI thread
// holds that lock while it runs the frame update, drawing and input, which
// take no lock themselves; the setters that script threads call take it.
// Geometry changes are bracketed by two redraw requests, so the old and the
// new area are both redrawn.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_lockable_object_array.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_font_object.h"
#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace SSystem {
class SSharableMutex;
class SSmartObject;
class SXMLDocument;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLImageObject;
class ZGLPaintContextInterface;
class ZGLDrawImageParamList;
class ZGLSpriteDrawer;
class ZGLSpriteFilter;
class ZGLSpriteTimer;
class ZGLSpriteMouseListener;
class ZGLSpriteKeyListener;
class S3DRenderContextInterface;
class S3DRenderDevice;

// A point or vector of two doubles: sprite and parent coordinates.
struct ZGLDoublePoint {
  double x;
  double y;
};

// Three doubles: a sprite's position with its depth, eye and target points.
struct ZGLDoublePoint3 {
  double x;
  double y;
  double z;
};

// What the input method asks for where a composition starts: flag bit 0x1
// says ptStart is valid, bit 0x2 says rctArea (x, y, width, height) is, bit
// 0x4 says fsFontStyle (the composition text's font; its face borrowed from
// whoever filled the record, valid until the request is handled) is.
struct ZGLInputStartComposition {
  uint64_t nFlags;
  ZGLPoint ptStart;
  ZGLImageRect rctArea;
  ZGLFontStyle fsFontStyle;
};

class ZORVIK_API ZGLSprite : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSprite, ZGLObject)

 public:
  class Action;
  class Imager;
  class Buffer;

  // Sprite flags (Parameter::nSpriteFlags).
  static constexpr uint32_t flagZScale = 0x1;

  // UI flags.
  static constexpr uint64_t uiDisabled = 0x1;
  static constexpr uint64_t uiIgnoreKey = 0x2;
  static constexpr uint64_t uiIgnoreWheel = 0x4;
  static constexpr uint64_t uiKeyFocus = 0x10;
  static constexpr uint64_t uiFocusable = 0x20;
  static constexpr uint64_t uiHitTransparent = 0x40;
  static constexpr uint64_t uiNoNavigation = 0x80;
  static constexpr uint64_t uiModalFirst = 0x200;
  static constexpr uint64_t uiModalEnd = 0x400;

  // Stereo views.
  static constexpr int viewMono = -1;
  static constexpr int viewRight = 0;
  static constexpr int viewLeft = 1;

  // Update states.
  static constexpr int updateNone = 0;
  static constexpr int updateRect = 1;
  static constexpr int updateAll = 2;

  // Bits of the 64-bit pointer word of mouse events.
  static constexpr uint64_t pointerIndexMask = 0xFF;
  static constexpr uint64_t pointerButtonMask = 0xFF0000;
  static constexpr uint64_t pointerRightButton = 0x10000;
  static constexpr uint64_t pointerMiddleButton = 0x20000;
  static constexpr uint64_t pointerSkipListener = 0x10000000;

  // The parameter block; the field names are the script's.
  struct ZORVIK_API Parameter {
    uint32_t nFlags = 16;          // drawing flags (0x100 is added when drawn)
    uint32_t nSpriteFlags = 0;     // flagZScale
    ZGLDoublePoint3 vDst = {0.0, 0.0, 0.0};
    ZGLDoublePoint vCenter = {0.0, 0.0};
    ZGLDoublePoint vZoom = {1.0, 1.0};
    double zAngle = 0.0;           // degrees
    double xyCross = 90.0;         // degrees between the x and y axes
    int32_t nTransparency = 0;     // 0 opaque to 256 invisible
    int32_t paramFilter = 0;
    int32_t paramFilter2 = 0;
    uint32_t rgbColorParam = 0;
    int32_t countVertex = 0;
    S2DVector* pVertices = nullptr;  // into the sprite's vertex storage
  };

  // Settings that place the children carrying flagZScale in 3D and project
  // the off-screen buffer's render context. Stored as 80 bytes.
  struct ZORVIK_API Projection {
    float vScreen[3] = {320.0f, 240.0f, 512.0f};  // screen centre x, y and distance
    float zScale = 1.0f;
    float pixelAspect = 1.0f;
    float parallax = 10.0f;    // horizontal eye offset
    float focusRate = 1.0f;
    float screenDelta = 0.0f;
    ZGLDoublePoint3 vEye = {0.0, 0.0, 0.0};
    ZGLDoublePoint3 vTarget = {0.0, 0.0, 512.0};
  };

  ZGLSprite();
  // The copy that Duplicate makes: parameters, flags, ID, duplicated
  // companions and owned copies of the children; no parent, listeners,
  // clickable rectangle, hover, focus or capture.
  ZGLSprite(const ZGLSprite& source);
  ZGLSprite& operator=(const ZGLSprite&) = delete;
  // Detaches from the parent (100 ms at most for the lock), deletes the
  // owned children and companions.
  ~ZGLSprite() override;

  // --- Object operations.
  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;
  // Passes the notice on to filters, timers, actions, drawer, imager and
  // children, re-attaching the drawer. 0.
  int Relink() override;

  // --- Frame update and drawing.
  virtual void FrameUpdate(uint32_t msecElapsed);
  virtual void PrepareRender();
  virtual void ReleaseRender();
  virtual void UpdateBuffer(int view);
  virtual void Draw(ZGLPaintContextInterface* context, const Projection* projection, int view);
  virtual void AfterDraw(int view);
  virtual void DrawToImageList(ZGLDrawImageParamList* list, const Projection* projection, int view);
  virtual void RenderBuffer(int view);
  virtual ZGLImageObject* ApplyFilters(ZGLPaintContextInterface* context, ZGLImageObject* target,
                                       ZGLImageObject* source);
  // Records an area (null: everything) of this sprite to redraw and passes
  // the request up.
  virtual void PostUpdateRect(const ZGLRect* rect);
  virtual void DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                               ZGLImageObject* image);
  virtual void UpdateChildBuffers(int view);
  virtual void DrawChildren(ZGLPaintContextInterface* context, int view);
  virtual void DrawChildrenToImageList(ZGLDrawImageParamList* list, int view);
  // The draw record and affine of this sprite under projection (the
  // parent's settings, or null). False only for a flagZScale sprite less
  // than 1 in front of the eye.
  virtual bool GetTransform(ZGLPaintParam* param, ZGLAffine* affine, const Projection* projection, int view);
  // The sprite's bounding rectangle in its parent's coordinates.
  virtual bool GetUpdateRect(ZGLRect* rect);
  virtual bool TransformToParent(ZGLDoublePoint* point);
  virtual bool TransformRectToParent(ZGLRect* rect);
  virtual bool TransformToLocal(ZGLDoublePoint* point);

  // --- Children.
  virtual void AddChild(ZGLSprite* child);
  virtual void AddOwnedChild(ZGLSprite* child);
  virtual ZGLSprite* DetachChild(ZGLSprite* child);
  virtual bool RemoveChild(ZGLSprite* child);
  virtual void DetachAllChildren();
  virtual void RemoveAllChildren();
  virtual ZGLSprite* GetParent();
  virtual ZGLSprite* GetHitSpriteAt(ZGLDoublePoint* point);
  virtual bool IsHitSprite(double x, double y);
  virtual bool IsInteractiveAt(double x, double y);
  virtual bool GetCenterPoint(ZGLDoublePoint* point);

  // --- Off-screen buffer (zglx_sprite_buffer.cpp).
  // Creates the buffer (of rendererKind when there is none yet; an existing
  // buffer keeps its kind) and its images; the sprite's image references
  // then point at them. 1 when the main image cannot be made (the buffer
  // stays, the image references as they were).
  virtual int CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags,
                           bool depthImage, bool stereo, int rendererKind);
  virtual void ReleaseBuffer();
  virtual bool IsBuffered();
  virtual int ConfigureBufferContext(S3DRenderDevice* device);
  // The buffer's renderer, null without buffer or renderer.
  virtual S3DRenderContextInterface* GetBufferContext();
  virtual S3DRenderDevice* GetBufferRenderDevice();
  virtual int SetBufferRenderer(S3DRenderContextInterface* renderer, bool owned);
  virtual Buffer* GetBuffer();
  virtual bool GetFillBackColor(uint32_t* color);
  virtual int SetFillBackColor(uint32_t color, bool fill);
  // The GL objects of the buffers in this sprite's tree that draw on device
  // go now: call it on device's GL thread, before the device closes, with
  // the tree locked. Each such buffer keeps a new renderer of its kind on
  // the same device.
  virtual void ReleaseBufferDevices(S3DRenderDevice* device);
  // The most bytes the images of a stored buffer read with this sprite may
  // take together: kMaxStoredSpriteBufferBytes here; kinds of sprite that
  // never need as much say less. A sprite read as the top of a stored tree
  // gives the same to all buffers of the tree together: each buffer record
  // is told the smaller of its sprite's cap and what the tree has left,
  // before it reads its form.
  virtual uint64_t GetStoredBufferBytesCap() const;

  // --- Widget operations: empty or constant here, widgets fill them.
  virtual SSystem::SString GetText();
  virtual void SetText(const char16_t* text);
  virtual void SetTextFont(const char16_t* face, int size);
  virtual bool IsEnabled();
  virtual void SetEnable(bool enable);
  // direction: 0 default, 1 horizontal, 2 vertical.
  virtual int64_t GetScrollPos(int direction);
  virtual void SetScrollPos(int64_t value, int direction);
  virtual int64_t GetScrollRange(int direction);
  virtual void SetScrollRange(int64_t value, int direction);
  virtual int64_t GetScrollPageSize(int direction);
  virtual void SetScrollPageSize(int64_t value, int direction);
  virtual bool IsButtonChecked();
  virtual void CheckButton(bool check);
  // Applies one command element ("basic_flag", "input"); 0 when understood.
  virtual int InvokeCommand(SSystem::SXMLDocument* element);
  virtual void AttachScrollBar(ZGLSprite* scrollBar, int direction);
  virtual void DetachScrollBar(ZGLSprite* scrollBar, int direction);

  // --- The same operations on the descendant an ID path finds.
  virtual bool IsSpriteVisible(const char16_t* path);
  virtual void SetSpriteVisible(const char16_t* path, bool visible);
  virtual int GetSpritePriority(const char16_t* path);
  virtual void ChangeSpritePriority(const char16_t* path, int priority);
  virtual int GetSpriteTransparency(const char16_t* path);
  virtual void SetSpriteTransparency(const char16_t* path, int transparency);
  virtual bool GetSpriteRectangle(const char16_t* path, ZGLRect* rect);
  virtual bool GetSpriteTextRectangle(const char16_t* path, ZGLRect* rect);
  virtual SSystem::SString GetSpriteText(const char16_t* path);
  virtual void SetSpriteText(const char16_t* path, const char16_t* text);
  virtual void SetSpriteTextFont(const char16_t* path, const char16_t* face, int size);
  virtual void SetSpriteImage(const char16_t* path, ZGLImageObject* image, const ZGLImageRect* rect);
  virtual bool IsSpriteEnabled(const char16_t* path);
  virtual void SetSpriteEnable(const char16_t* path, bool enable);
  virtual int64_t GetSpriteScrollPos(const char16_t* path, int direction);
  virtual void SetSpriteScrollPos(const char16_t* path, int64_t value, int direction);
  virtual int64_t GetSpriteScrollRange(const char16_t* path, int direction);
  virtual void SetSpriteScrollRange(const char16_t* path, int64_t value, int direction);
  virtual int64_t GetSpriteScrollPageSize(const char16_t* path, int direction);
  virtual void SetSpriteScrollPageSize(const char16_t* path, int64_t value, int direction);
  virtual bool IsSpriteButtonChecked(const char16_t* path);
  virtual void CheckSpriteButton(const char16_t* path, bool check);

  // --- Projection settings (made on first use).
  virtual void SetProjectionScreen(const float screen[3], float zScale, float pixelAspect);
  virtual void SetParallax(float parallax, float focusRate, float screenDelta);
  virtual void SetViewPoint(const ZGLDoublePoint3& eye, const ZGLDoublePoint3& target);

  // --- Mouse capture and key focus.
  virtual int SetMouseCapture();
  virtual int ReleaseMouseCapture();
  virtual void OnReleaseMouseCapture();
  virtual ZGLSprite* GetMouseCaptureChild();
  virtual int SetKeyFocus();
  virtual int KillKeyFocus();
  virtual void OnSetKeyFocus();
  virtual void OnKillKeyFocus();

  // --- Mouse input; x and y in this sprite's coordinates, flags the
  // pointer word, extra its second word.
  virtual ZGLSprite* FindMouseTarget(ZGLDoublePoint* point, double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra);
  virtual void OnMouseLeave(uint64_t flags, uint64_t extra);
  virtual int QueryMouseCursor(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnButtonDown(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnButtonUp(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnButtonDblClk(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnLButtonDblClk(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnRButtonDown(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnRButtonUp(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnRButtonDblClk(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnMButtonDown(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnMButtonUp(double x, double y, uint64_t flags, uint64_t extra);
  virtual bool OnMButtonDblClk(double x, double y, uint64_t flags, uint64_t extra);

  // --- Keys, input method and commands.
  virtual bool OnKeyDown(uint64_t key, uint64_t flags);
  virtual bool OnKeyUp(uint64_t key, uint64_t flags);
  virtual bool OnChar(char16_t character);
  virtual bool OnStartComposition(ZGLInputStartComposition* composition);
  virtual bool OnEndComposition();
  virtual bool OnCompositionString(const SSystem::SString* composition);
  virtual bool BubbleCommand(const char16_t* command, uint64_t param, uint64_t code, int priority,
                             bool overwritable);
  virtual bool OnCommand(const char16_t* command, uint64_t param, uint64_t code, int priority, bool overwritable);
  virtual bool RouteCommandToFocus(const char16_t* command, uint64_t param, uint64_t code);

  // --- Locking. The source position is accepted and not used; results
  // are the mutex's (0 held, 4 time-out, 1 failure).
  virtual int Lock(int64_t msecTimeout);
  virtual int Lock(const char* sourceFile, int line, int64_t msecTimeout);
  virtual int Unlock();
  virtual int UnlockAll();
  virtual int Relock(int count);
  virtual int GetLockCount();
  // "Sprite".
  virtual const char16_t* GetTypeName();

  // --- Non-virtual operations.
  // Redraws the sprite's current place; 0.
  int PostUpdate();
  void SetParameter(const Parameter& parameter);
  const Parameter& GetParameter() const { return m_param; }
  // The block copied under the sprite lock, for a thread that does not hold
  // it (the frame update and other threads' setters write it under the lock).
  Parameter CopyParameter();
  const Parameter& GetBaseParameter() const { return m_paramBase; }
  void SetPosition(double x, double y);
  void SetCenterPosition(double x, double y);
  void SetZoom(double x, double y);
  void SetRotation(double degrees);
  void SetTransparency(int transparency);
  void SetFilterParameter(int value);
  void SetFilter2Parameter(int value);
  void SetVisible(bool visible);
  bool IsVisible() const { return m_bVisible; }
  void ClearHighFlags();
  int GetPriority() const { return m_nPriority; }
  void ChangePriority(int priority);
  const SSystem::SString& GetID() const { return m_strID; }
  void SetID(const char16_t* id);
  uint64_t GetUIFlags() const { return m_flagsUI; }
  // (flags | add) & ~remove, under the lock.
  void ModifyUIFlags(uint64_t add, uint64_t remove);
  const ZGLImageRect& GetClickableRect() const { return m_rectClickable; }
  void SetClickableRect(const ZGLImageRect& rect);
  // regLeft 0x1, regRight 0x2, regTop 0x10, regBottom 0x20 (0: the centre).
  bool RegulateCenter(uint32_t flags, double xOffset, double yOffset);
  ZGLSprite* FindChildByPath(const char16_t* path);
  void SetImage(ZGLImageObject* image, ZGLImageObject* leftImage);
  ZGLImageObject* GetImage() const;
  ZGLImageObject* GetLeftImage() const;
  // The image drawn for a view.
  ZGLImageObject* GetImageForView(int view) const;
  int LoadImage(const char16_t* path);
  // Animates region (all of it when null) of image through an animator.
  void AttachAnimation(ZGLImageObject* image, const ZGLImageRect* region);
  ZGLSize GetImageSize() const;
  const ZGLDoublePoint& GetImageOrigin() const { return m_ptImageOrigin; }
  void SetImager(Imager* imager);
  Imager* GetImager() const { return m_pImager; }
  // The drawer is owned; the old one is deleted. A drawer that is one of
  // the sprite's filters stays in the list as a weak entry.
  void SetDrawer(ZGLSpriteDrawer* drawer);
  ZGLSpriteDrawer* GetDrawer() const { return m_pDrawer; }
  // Owned filters, appended in application order.
  void AddFilter(ZGLSpriteFilter* filter);
  // Deletes every filter, the drawer too when it is one of them, and
  // redraws the whole sprite.
  void RemoveAllFilters();
  const SSystem::SLockableObjectArray& GetFilters() const { return m_listFilters; }
  // Timers added here stay their creator's.
  void AddTimer(ZGLSpriteTimer* timer);
  void RemoveTimer(ZGLSpriteTimer* timer);
  // An owned timer: deleted when it leaves the list.
  void AddOwnedTimer(ZGLSpriteTimer* timer);
  const SSystem::SLockableObjectArray& GetTimers() const { return m_listTimers; }
  void SetMouseListener(ZGLSpriteMouseListener* listener);
  ZGLSpriteMouseListener* GetMouseListener() const;
  void SetKeyListener(ZGLSpriteKeyListener* listener);
  ZGLSpriteKeyListener* GetKeyListener() const;
  ZGLSprite* GetKeyFocusChild() const;
  int DetachSyncTimeout(int64_t msecTimeout);
  unsigned GetChildCount() const { return m_listChildren.GetLength(); }
  // The child of entry index, null when the entry is dead.
  ZGLSprite* GetChildAt(unsigned index) const;
  bool IsOwnedChildAt(unsigned index) const { return m_listChildren.IsOwnedAt(index); }
  const Projection* GetProjection() const { return m_pProjection; }
  int GetUpdateState() const { return m_nUpdateState; }
  const ZGLRect& GetUpdateRectangle() const { return m_rectUpdate; }

  // --- Buffer freezing. While the count is above zero UpdateBuffer keeps
  // the off-screen buffer's last picture instead of rendering it again.
  // Calls need not balance: a defrost without a freeze takes it below zero.
  void FreezeFrameUpdate() { m_nFreezeCount.fetch_add(1); }
  void DefrostFrameUpdate() { m_nFreezeCount.fetch_sub(1); }
  int32_t GetFreezeCount() const { return m_nFreezeCount.load(); }

  // --- Actions.
  void AddAction(Action* action);
  Action* SetActionLinearTo(uint32_t msecDuration, int transparency, const ZGLDoublePoint* position,
                            const ZGLDoublePoint* zoom, double ease0, double ease1);
  void FlushAction();
  void FlushOneShotActions();
  bool HasOneShotAction();
  bool IsAction() const { return m_arrayActions.GetLength() != 0; }
  // Sets (pause) or clears the delay flag of every action.
  void PauseAllActions(bool pause);
  void ApplyActions(uint32_t msecElapsed);
  unsigned GetActionCount() const { return m_arrayActions.GetLength(); }

  // --- Input helpers.
  bool FocusNext();
  bool FocusPrevious();
  bool MoveFocus(const ZGLDoublePoint& direction);
  ZGLSprite* FindNearestInDirection(ZGLSprite* from, const ZGLDoublePoint& point, const ZGLDoublePoint& direction);
  // Hit test of one pixel: alpha of at least 8, a clipping index other than
  // the key, or (with grayTest) a grey level of at least 0x80.
  static bool HitTestImagePixel(ZGLImageObject* image, double x, double y, bool grayTest);
  // Applies every top-level element of an XML text; 1 when any failed.
  int InvokeCommands(const char16_t* xml);

  // --- The stored parameter block (88 bytes).
  static int WriteParameter(SSystem::SFileInterface* file, const Parameter& parameter);
  static int ReadParameter(SSystem::SFileInterface* file, Parameter& parameter);

 protected:
  // Holds the sprite lock for one scope, at the caller's line.
  class ZORVIK_API AutoLock {
   public:
    AutoLock(ZGLSprite* sprite, int line);
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;
    ~AutoLock();

   private:
    ZGLSprite* m_pSprite;
    bool m_bLocked;
  };

  // One button event's handlers: the listener's dispatcher and after
  // notice, the own handlers by button, and the operation passed to the
  // child under the point.
  using OwnHandler = bool (ZGLSprite::*)(double, double, uint64_t, uint64_t);
  using ListenerHandler = bool (ZGLSpriteMouseListener::*)(ZGLSprite*, double, double, uint64_t, uint64_t);
  struct ButtonEvent {
    ListenerHandler listenerFirst;
    ListenerHandler listenerAfter;
    OwnHandler left;
    OwnHandler right;
    OwnHandler middle;
    OwnHandler child;
  };
  bool DispatchButton(const ButtonEvent& event, double x, double y, uint64_t flags, uint64_t extra);
  // Whether the sprite can be placed (GetTransform succeeds).
  bool HasTransform();
  // The parent's settings when this sprite carries flagZScale, else null.
  const Projection* GetOwnProjectionArgument();
  Projection* GetProjectionCreated();
  // Clears what the sprite keeps of one child (parent link, hover, focus,
  // capture), with notifications.
  void ReleaseChildLinks(ZGLSprite* child);
  // The same for every child, without notifications.
  void ReleaseAllChildLinks();
  bool TakeOutChild(ZGLSprite* child, bool keepOwned);
  // Takes the parameters a flush computed over, redrawing the old and the
  // new place (everything when the filter parameter changed).
  void TakeFlushedParameters(const Parameter& work);
  // Index at which a child of this priority is inserted.
  unsigned FindInsertIndex(int priority) const;
  void InsertChild(ZGLSprite* child, bool owned);
  // Copies the vertex records into the sprite's storage and points the
  // block at them.
  void TakeParameter(const Parameter& parameter);
  void SetImageReferences(ZGLImageObject* image, ZGLImageObject* leftImage);
  // Makes the filter of entry index the owned drawer, its entry a weak one
  // at the same place.
  void TakeFilterAsDrawer(unsigned index);
  // Deletes the image-holding companions that an image replaces.
  void DeleteBufferObject();
  // Points the image references at the buffer's images (when there is one).
  void TakeBufferImages();
  // The steps of RenderBuffer: the children drawn into the buffer's target
  // through context (resolved into the final image with separate targets),
  // then the filters over the final image.
  void RenderChildrenInto(Buffer* buffer, S3DRenderContextInterface* context, int view);
  void RunFilterChain(Buffer* buffer, S3DRenderContextInterface* context, int view);

  // What a frame's update and update rectangle read of every sprite comes
  // first, side by side: a frame walks a large tree, whose sprites it finds
  // out of the cache, and pays for each line a sprite's pass reads.
  ZGLSpriteDrawer* m_pDrawer = nullptr;
  Imager* m_pImager = nullptr;
  SSystem::SSharableMutex* m_pLock;
  SSystem::SLockableObjectArray m_listFilters;
  SSystem::SLockableObjectArray m_listTimers;
  SSystem::SObjectArray<Action> m_arrayActions;
  SSystem::SLockableObjectArray m_listChildren;
  bool m_bVisible = true;
  int m_nPriority = 0;
  SSystem::SSmartReference<ZGLImageObject> m_refImage;
  SSystem::SSmartReference<ZGLSprite> m_refParent;
  Parameter m_param;
  SSystem::SArray<S2DVector> m_arrayVertices;
  ZGLDoublePoint m_ptImageOrigin = {0.0, 0.0};
  uint64_t m_flagsUI = 0;
  ZGLImageRect m_rectClickable = {0, 0, 0, 0};
  SSystem::SString m_strID;
  Parameter m_paramBase;
  SSystem::SSmartReference<ZGLImageObject> m_refLeftImage;
  // The off-screen buffer object, owned (a ZGLSprite::Buffer).
  ZGLObject* m_pBufferObject = nullptr;
  int m_nUpdateState = updateNone;
  ZGLRect m_rectUpdate = {0, 0, -1, -1};
  std::atomic<int32_t> m_nBufferRenderCount{0};
  std::atomic<int32_t> m_nFreezeCount{0};
  Projection* m_pProjection = nullptr;
  SSystem::SLockableObjectArray m_listHover;
  SSystem::SSmartReference<ZGLSprite> m_refKeyFocus;
  SSystem::SSmartReference<ZGLSprite> m_refMouseCapture;
  SSystem::SSmartReference<ZGLSpriteMouseListener> m_refMouseListener;
  SSystem::SSmartReference<ZGLSpriteKeyListener> m_refKeyListener;

 private:
  // The holder of this sprite's entry when a parent owns it: the destructor
  // makes it forget the sprite when the sprite cannot leave the parent's
  // list, so the parent never reaches freed memory.
  SSystem::SSmartObject* m_pOwnerHolder = nullptr;
};

}  // namespace ZorvikGL
