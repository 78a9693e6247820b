// ZorvikGL::ZGLSprite: construction, locking, the child list, setters,
// companions and the operations by ID.
#include "common/zorvikglx/sprite/zglx_sprite.h"

#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_smart_object.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "common/zorvikglx/sprite/zglx_sprite_imager.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_timer.h"

namespace ZorvikGL {

ZGL_IMPLEMENT_DYNCREATE(ZGLSprite, "ZorvikGL::ZGLSprite", ZGLObject, zglNewSprite)

namespace {

// The source position the sprite's own operations lock with.
constexpr const char* kSourceFile = "common\\zorvikglx\\sprite\\zglx_sprite";
// How long a destructor tries to take the lock to leave its parent.
constexpr int64_t kDetachTimeout = 100;

}  // namespace

ZGLSprite::AutoLock::AutoLock(ZGLSprite* sprite, int line)
    : m_pSprite(sprite), m_bLocked(sprite->Lock(kSourceFile, line, -1) == 0) {}

ZGLSprite::AutoLock::~AutoLock() {
  if (m_bLocked) {
    m_pSprite->Unlock();
  }
}

ZGLSprite::ZGLSprite() : m_pLock(SSystem::g_mutexGlobal) {}

ZGLSprite::ZGLSprite(const ZGLSprite& source) : ZGLObject(source), m_pLock(SSystem::g_mutexGlobal) {
  TakeParameter(source.m_param);
  m_paramBase = source.m_paramBase;
  m_paramBase.pVertices = m_paramBase.countVertex > 0 ? m_arrayVertices.GetData() : nullptr;
  m_flagsUI = source.m_flagsUI;
  m_bVisible = source.m_bVisible;
  m_nPriority = source.m_nPriority;
  m_strID = source.m_strID;
  for (unsigned i = 0; i < source.m_listFilters.GetLength(); ++i) {
    ZGLSpriteFilter* filter = source.m_listFilters.GetAs<ZGLSpriteFilter>(i);
    ZGLObject* copy = filter != nullptr ? filter->Duplicate() : nullptr;
    ZGLSpriteFilter* typed = vkl_cast<ZGLSpriteFilter>(copy);
    if (typed == nullptr) {
      delete copy;
    }
    m_listFilters.AddOwned(typed);
  }
  for (unsigned i = 0; i < source.m_listTimers.GetLength(); ++i) {
    ZGLSpriteTimer* timer = source.m_listTimers.GetAs<ZGLSpriteTimer>(i);
    ZGLObject* copy = timer != nullptr ? timer->Duplicate() : nullptr;
    ZGLSpriteTimer* typed = vkl_cast<ZGLSpriteTimer>(copy);
    if (typed == nullptr) {
      delete copy;
    }
    m_listTimers.AddOwned(typed);
  }
  for (Action* action : source.m_arrayActions) {
    ZGLObject* copy = action != nullptr ? action->Duplicate() : nullptr;
    Action* typed = vkl_cast<Action>(copy);
    if (typed == nullptr) {
      delete copy;
    }
    m_arrayActions.Add(typed);
  }
  if (source.m_pDrawer != nullptr) {
    const int index = source.m_listFilters.Find(source.m_pDrawer);
    if (index >= 0) {
      TakeFilterAsDrawer(static_cast<unsigned>(index));
    } else {
      ZGLObject* copy = source.m_pDrawer->Duplicate();
      m_pDrawer = vkl_cast<ZGLSpriteDrawer>(copy);
      if (m_pDrawer == nullptr) {
        delete copy;
      }
    }
    if (m_pDrawer != nullptr) {
      m_pDrawer->AttachSprite(this);
    }
  }
  if (source.m_pImager != nullptr) {
    ZGLObject* copy = source.m_pImager->Duplicate();
    Imager* imager = vkl_cast<Imager>(copy);
    if (imager == nullptr) {
      delete copy;
    }
    SetImager(imager);
  }
  if (source.m_pBufferObject != nullptr) {
    m_pBufferObject = source.m_pBufferObject->Duplicate();
    TakeBufferImages();
  }
  if (source.m_pProjection != nullptr) {
    m_pProjection = new Projection(*source.m_pProjection);
  }
  m_nUpdateState = updateAll;
  for (unsigned i = 0; i < source.m_listChildren.GetLength(); ++i) {
    ZGLSprite* child = source.GetChildAt(i);
    ZGLObject* copy = child != nullptr ? child->Duplicate() : nullptr;
    ZGLSprite* typed = vkl_cast<ZGLSprite>(copy);
    if (typed != nullptr) {
      AddOwnedChild(typed);
    } else {
      delete copy;
    }
  }
}

ZGLSprite::~ZGLSprite() {
  if (ZGLSprite* parent = GetParent()) {
    if (Lock(kSourceFile, __LINE__, kDetachTimeout) == 0) {
      parent->DetachChild(this);
      Unlock();
    } else if (m_pOwnerHolder != nullptr) {
      // The parent's entry stays and reads as dead from now on.
      m_pOwnerHolder->ReleaseObject();
      m_pOwnerHolder = nullptr;
    }
  }
  ReleaseAllChildLinks();
  m_listChildren.RemoveAll();
  m_refMouseListener.Detach();
  m_refKeyListener.Detach();
  m_refKeyFocus.Detach();
  m_refMouseCapture.Detach();
  m_refParent.Detach();
  m_listHover.RemoveAll();
  delete m_pProjection;
  m_pProjection = nullptr;
  DeleteBufferObject();
  delete m_pImager;
  m_pImager = nullptr;
  m_refImage.Detach();
  m_refLeftImage.Detach();
  m_arrayActions.RemoveAll();
  m_listTimers.RemoveAll();
  m_listFilters.RemoveAll();
  delete m_pDrawer;
  m_pDrawer = nullptr;
}

// --- Object operations.

ZGLObject* ZGLSprite::Duplicate() { return new ZGLSprite(*this); }

int ZGLSprite::Relink() {
  for (unsigned i = 0; i < m_listFilters.GetLength(); ++i) {
    if (ZGLSpriteFilter* filter = m_listFilters.GetAs<ZGLSpriteFilter>(i)) {
      filter->Relink();
    }
  }
  for (unsigned i = 0; i < m_listTimers.GetLength(); ++i) {
    if (ZGLSpriteTimer* timer = m_listTimers.GetAs<ZGLSpriteTimer>(i)) {
      timer->Relink();
    }
  }
  for (Action* action : m_arrayActions) {
    if (action != nullptr) {
      action->Relink();
    }
  }
  if (m_pDrawer != nullptr && m_listFilters.Find(m_pDrawer) < 0) {
    m_pDrawer->Relink();
    m_pDrawer->AttachSprite(this);
  }
  if (m_pImager != nullptr) {
    m_pImager->Relink();
  }
  for (unsigned i = 0; i < m_listChildren.GetLength(); ++i) {
    if (ZGLSprite* child = GetChildAt(i)) {
      child->Relink();
    }
  }
  return 0;
}

// --- Locking.

int ZGLSprite::Lock(int64_t msecTimeout) { return Lock(nullptr, 0, msecTimeout); }

int ZGLSprite::Lock(const char* sourceFile, int line, int64_t msecTimeout) {
  return m_pLock != nullptr ? m_pLock->Wait(msecTimeout) : 1;
}

int ZGLSprite::Unlock() {
  if (m_pLock != nullptr) {
    m_pLock->Release();
  }
  return 0;
}

int ZGLSprite::UnlockAll() { return m_pLock != nullptr ? m_pLock->UnlockAll() : 0; }

int ZGLSprite::Relock(int count) { return m_pLock != nullptr ? m_pLock->RestoreLocks(count) : 1; }

int ZGLSprite::GetLockCount() { return m_pLock != nullptr ? m_pLock->GetLockCount() : 0; }

const char16_t* ZGLSprite::GetTypeName() { return u"Sprite"; }

// --- The child list.

ZGLSprite* ZGLSprite::GetChildAt(unsigned index) const { return m_listChildren.GetAs<ZGLSprite>(index); }

ZGLSprite* ZGLSprite::GetParent() { return m_refParent.Get(); }

// A binary search that stops where it meets a dead entry and then scans the
// range it had narrowed down to. An equal priority goes before the equal
// child the halving meets first.
unsigned ZGLSprite::FindInsertIndex(int priority) const {
  const int count = static_cast<int>(m_listChildren.GetLength());
  int lo = 0;
  int hi = count;
  int result = -1;
  while (true) {
    const int mid = static_cast<int>(static_cast<unsigned>(lo + hi) >> 1);
    ZGLSprite* child = mid < count ? GetChildAt(static_cast<unsigned>(mid)) : nullptr;
    if (child == nullptr) {
      break;
    }
    const int p = child->m_nPriority;
    if (priority < p) {
      hi = mid - 1;
    } else if (p == priority) {
      result = mid;
      break;
    } else {
      lo = mid + 1;
    }
    if (hi < lo) {
      result = lo;
      break;
    }
  }
  if (result < 0) {
    result = hi + 1;
    for (int i = lo; i <= hi; ++i) {
      ZGLSprite* child = i < count ? GetChildAt(static_cast<unsigned>(i)) : nullptr;
      if (child != nullptr && child->m_nPriority >= priority) {
        result = i;
        break;
      }
    }
  }
  return static_cast<unsigned>(result < count ? result : count);
}

void ZGLSprite::InsertChild(ZGLSprite* child, bool owned) {
  const unsigned index = FindInsertIndex(child->m_nPriority);
  if (owned) {
    m_listChildren.InsertOwnedAt(index, child);
    child->m_pOwnerHolder = static_cast<SSystem::SSmartObject*>(m_listChildren.GetTargetAt(index));
  } else {
    m_listChildren.InsertAt(index, child);
  }
  child->m_refParent.Attach(this);
  PostUpdateRect(nullptr);
}

void ZGLSprite::AddChild(ZGLSprite* child) {
  AutoLock lock(this, __LINE__);
  if (child == nullptr || child->GetParent() == this) {
    return;
  }
  if (ZGLSprite* parent = child->GetParent()) {
    parent->DetachChild(child);
  }
  InsertChild(child, false);
}

void ZGLSprite::AddOwnedChild(ZGLSprite* child) {
  AutoLock lock(this, __LINE__);
  if (child == nullptr || child->GetParent() == this) {
    return;
  }
  if (child->GetParent() != nullptr) {
    ZGLObject* copy = child->Duplicate();
    child = vkl_cast<ZGLSprite>(copy);
    if (child == nullptr) {
      delete copy;
      return;
    }
  }
  InsertChild(child, true);
}

void ZGLSprite::ReleaseChildLinks(ZGLSprite* child) {
  child->m_refParent.Detach();
  const int hover = m_listHover.Find(child);
  if (hover >= 0) {
    m_listHover.GetAt(static_cast<unsigned>(hover))->Detach();
    child->OnMouseLeave(0, 0);
  }
  if (m_refKeyFocus.Get() == child) {
    m_refKeyFocus.Detach();
    child->OnKillKeyFocus();
  }
  if (m_refMouseCapture.Get() == child) {
    m_refMouseCapture.Detach();
    child->OnReleaseMouseCapture();
  }
}

void ZGLSprite::ReleaseAllChildLinks() {
  for (unsigned i = 0; i < m_listChildren.GetLength(); ++i) {
    if (ZGLSprite* child = GetChildAt(i)) {
      child->m_refParent.Detach();
    }
  }
  m_listHover.RemoveAll();
  m_refKeyFocus.Detach();
  m_refMouseCapture.Detach();
}

// Steps shared by DetachChild and RemoveChild: the child's links go, its
// area is redrawn, and its entry leaves the list; an owned child is kept
// alive (keepOwned) or goes with its entry. False when it is no child.
bool ZGLSprite::TakeOutChild(ZGLSprite* child, bool keepOwned) {
  if (m_listChildren.Find(child) < 0) {
    return false;
  }
  ReleaseChildLinks(child);
  ZGLRect rect;
  if (child->GetUpdateRect(&rect)) {
    PostUpdateRect(&rect);
  }
  // The notifications may have changed the list: the entry is looked up again.
  const int index = m_listChildren.Find(child);
  if (index < 0) {
    return true;
  }
  if (keepOwned && m_listChildren.IsOwnedAt(static_cast<unsigned>(index))) {
    m_listChildren.ReleaseOwnedAt(static_cast<unsigned>(index));
    child->m_pOwnerHolder = nullptr;
  }
  m_listChildren.RemoveAt(static_cast<unsigned>(index));
  return true;
}

ZGLSprite* ZGLSprite::DetachChild(ZGLSprite* child) {
  AutoLock lock(this, __LINE__);
  return TakeOutChild(child, true) ? child : nullptr;
}

bool ZGLSprite::RemoveChild(ZGLSprite* child) {
  AutoLock lock(this, __LINE__);
  return TakeOutChild(child, false);
}

void ZGLSprite::DetachAllChildren() {
  AutoLock lock(this, __LINE__);
  ReleaseAllChildLinks();
  for (unsigned i = 0; i < m_listChildren.GetLength(); ++i) {
    if (!m_listChildren.IsOwnedAt(i)) {
      continue;
    }
    VKLObject* held = m_listChildren.ReleaseOwnedAt(i);
    if (ZGLSprite* child = vkl_cast<ZGLSprite>(held)) {
      child->m_pOwnerHolder = nullptr;
    } else {
      delete held;
    }
  }
  m_listChildren.RemoveAll();
  PostUpdateRect(nullptr);
}

void ZGLSprite::RemoveAllChildren() {
  AutoLock lock(this, __LINE__);
  ReleaseAllChildLinks();
  m_listChildren.RemoveAll();
  PostUpdateRect(nullptr);
}

void ZGLSprite::ChangePriority(int priority) {
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    m_nPriority = priority;
    return;
  }
  AutoLock lock(this, __LINE__);
  if (priority == m_nPriority) {
    return;
  }
  bool owned;
  {
    AutoLock parentLock(parent, __LINE__);
    const int index = parent->m_listChildren.Find(this);
    owned = index >= 0 && parent->m_listChildren.IsOwnedAt(static_cast<unsigned>(index));
  }
  parent->DetachChild(this);
  m_nPriority = priority;
  if (owned) {
    parent->AddOwnedChild(this);
  } else {
    parent->AddChild(this);
  }
}

ZGLSprite* ZGLSprite::FindChildByPath(const char16_t* path) {
  if (path == nullptr || path[0] == 0) {
    return this;
  }
  unsigned length = 0;
  while (path[length] != 0 && path[length] != u'\\') {
    ++length;
  }
  for (unsigned i = 0; i < m_listChildren.GetLength(); ++i) {
    ZGLSprite* child = GetChildAt(i);
    if (child == nullptr || child->m_strID.GetLength() != length ||
        std::char_traits<char16_t>::compare(child->m_strID.GetString(), path, length) != 0) {
      continue;
    }
    return path[length] == 0 ? child : child->FindChildByPath(path + length + 1);
  }
  return nullptr;
}

int ZGLSprite::DetachSyncTimeout(int64_t msecTimeout) {
  ZGLSprite* parent = GetParent();
  if (parent == nullptr) {
    return 0;
  }
  if (Lock(kSourceFile, __LINE__, msecTimeout) != 0) {
    SSystem::Trace("timeout lock at ZGLSprite::DetachSyncTimeout (%s)\n", GetClassName());
    return 4;
  }
  parent->DetachChild(this);
  Unlock();
  return 0;
}

// --- Parameters.

void ZGLSprite::TakeParameter(const Parameter& parameter) {
  const int count = parameter.countVertex > 0 && parameter.pVertices != nullptr ? parameter.countVertex : 0;
  if (count > 0 && parameter.pVertices != m_arrayVertices.GetData()) {
    SSystem::SArray<S2DVector> vertices;
    vertices.SetLength(static_cast<unsigned>(count));
    std::memcpy(vertices.GetData(), parameter.pVertices, sizeof(S2DVector) * static_cast<unsigned>(count));
    m_arrayVertices.Swap(vertices);
  }
  m_param = parameter;
  m_param.countVertex = count;
  m_param.pVertices = count > 0 ? m_arrayVertices.GetData() : nullptr;
}

void ZGLSprite::SetParameter(const Parameter& parameter) {
  AutoLock lock(this, __LINE__);
  PostUpdate();
  TakeParameter(parameter);
  PostUpdate();
}

ZGLSprite::Parameter ZGLSprite::CopyParameter() {
  AutoLock lock(this, __LINE__);
  return m_param;
}

void ZGLSprite::SetPosition(double x, double y) {
  AutoLock lock(this, __LINE__);
  if (x == m_param.vDst.x && y == m_param.vDst.y) {
    return;
  }
  PostUpdate();
  m_param.vDst.x = x;
  m_param.vDst.y = y;
  PostUpdate();
}

void ZGLSprite::SetCenterPosition(double x, double y) {
  AutoLock lock(this, __LINE__);
  if (x == m_param.vCenter.x && y == m_param.vCenter.y) {
    return;
  }
  PostUpdate();
  m_param.vCenter = {x, y};
  PostUpdate();
}

void ZGLSprite::SetZoom(double x, double y) {
  AutoLock lock(this, __LINE__);
  if (x == m_param.vZoom.x && y == m_param.vZoom.y) {
    return;
  }
  PostUpdate();
  m_param.vZoom = {x, y};
  PostUpdate();
}

void ZGLSprite::SetRotation(double degrees) {
  AutoLock lock(this, __LINE__);
  if (degrees == m_param.zAngle) {
    return;
  }
  PostUpdate();
  m_param.zAngle = degrees;
  PostUpdate();
}

void ZGLSprite::SetTransparency(int transparency) {
  AutoLock lock(this, __LINE__);
  if (transparency == m_param.nTransparency) {
    return;
  }
  m_param.nTransparency = transparency;
  PostUpdate();
}

void ZGLSprite::SetFilterParameter(int value) {
  AutoLock lock(this, __LINE__);
  m_param.paramFilter = value;
  PostUpdateRect(nullptr);
}

void ZGLSprite::SetFilter2Parameter(int value) {
  AutoLock lock(this, __LINE__);
  m_param.paramFilter2 = value;
  PostUpdateRect(nullptr);
}

void ZGLSprite::SetVisible(bool visible) {
  AutoLock lock(this, __LINE__);
  if (visible == m_bVisible) {
    return;
  }
  PostUpdate();
  m_bVisible = visible;
  PostUpdate();
}

void ZGLSprite::ClearHighFlags() {
  AutoLock lock(this, __LINE__);
  if ((m_param.nFlags & 0xFF000000) == 0) {
    return;
  }
  PostUpdate();
  m_param.nFlags &= 0x00FFFFFF;
  PostUpdate();
}

void ZGLSprite::SetID(const char16_t* id) {
  AutoLock lock(this, __LINE__);
  m_strID = id != nullptr ? id : u"";
}

void ZGLSprite::ModifyUIFlags(uint64_t add, uint64_t remove) {
  AutoLock lock(this, __LINE__);
  m_flagsUI = (m_flagsUI | add) & ~remove;
}

void ZGLSprite::SetClickableRect(const ZGLImageRect& rect) {
  AutoLock lock(this, __LINE__);
  m_rectClickable = rect;
}

bool ZGLSprite::IsEnabled() { return (m_flagsUI & uiDisabled) == 0; }

void ZGLSprite::SetEnable(bool enable) {
  AutoLock lock(this, __LINE__);
  const uint64_t flags = enable ? m_flagsUI & ~uiDisabled : m_flagsUI | uiDisabled;
  if (flags == m_flagsUI) {
    return;
  }
  m_flagsUI = flags;
  PostUpdate();
}

// --- Images and companions.

ZGLImageObject* ZGLSprite::GetImage() const { return m_refImage.Get(); }

ZGLImageObject* ZGLSprite::GetLeftImage() const { return m_refLeftImage.Get(); }

ZGLImageObject* ZGLSprite::GetImageForView(int view) const {
  if (view == viewLeft) {
    if (ZGLImageObject* left = GetLeftImage()) {
      return left;
    }
  }
  return GetImage();
}

ZGLSize ZGLSprite::GetImageSize() const {
  ZGLImageObject* image = GetImage();
  return image != nullptr ? image->GetSize() : ZGLSize{0, 0};
}

void ZGLSprite::SetImageReferences(ZGLImageObject* image, ZGLImageObject* leftImage) {
  m_refImage.Attach(image);
  m_refLeftImage.Attach(leftImage);
}

void ZGLSprite::SetImage(ZGLImageObject* image, ZGLImageObject* leftImage) {
  AutoLock lock(this, __LINE__);
  if (GetImage() != nullptr) {
    PostUpdate();
  }
  SetImageReferences(image, leftImage);
  DeleteBufferObject();
  m_ptImageOrigin = {0.0, 0.0};
  if (image == nullptr) {
    return;
  }
  ZGLImageInfo info;
  if (image->GetImageInfo(&info) == 0) {
    m_ptImageOrigin = {static_cast<double>(info.ptOrigin.x), static_cast<double>(info.ptOrigin.y)};
  }
  PostUpdate();
}

void ZGLSprite::DeleteBufferObject() {
  delete m_pBufferObject;
  m_pBufferObject = nullptr;
}

int ZGLSprite::LoadImage(const char16_t* path) {
  auto* animator = new ZGLSpriteAnimator;
  if (const int result = animator->LoadImageFile(path); result != 0) {
    delete animator;
    return result;
  }
  AutoLock lock(this, __LINE__);
  SetImage(animator->GetMainImage(), animator->GetSecondImage());
  delete m_pImager;
  m_pImager = animator;
  return 0;
}

void ZGLSprite::AttachAnimation(ZGLImageObject* image, const ZGLImageRect* region) {
  auto* animator = new ZGLSpriteAnimator;
  AutoLock lock(this, __LINE__);
  animator->AttachImage(image, region);
  SetImage(animator->GetMainImage(), animator->GetSecondImage());
  delete m_pImager;
  m_pImager = animator;
}

void ZGLSprite::SetImager(Imager* imager) {
  AutoLock lock(this, __LINE__);
  if (imager == m_pImager) {
    return;
  }
  delete m_pImager;
  m_pImager = imager;
  if (imager != nullptr) {
    imager->AttachSprite(this);
  }
}

// A drawer that is one of the filters is taken over from the list, whose
// entry then refers to it without owning it.
void ZGLSprite::SetDrawer(ZGLSpriteDrawer* drawer) {
  AutoLock lock(this, __LINE__);
  if (drawer == m_pDrawer) {
    return;
  }
  PostUpdate();
  const int index = drawer != nullptr ? m_listFilters.Find(drawer) : -1;
  if (index >= 0) {
    TakeFilterAsDrawer(static_cast<unsigned>(index));
  } else {
    delete m_pDrawer;
    m_pDrawer = drawer;
  }
  if (drawer != nullptr) {
    drawer->AttachSprite(this);
  }
  PostUpdate();
}

void ZGLSprite::TakeFilterAsDrawer(unsigned index) {
  VKLObject* held = m_listFilters.ReleaseOwnedAt(index);
  ZGLSpriteFilter* filter = m_listFilters.GetAs<ZGLSpriteFilter>(index);
  if (held != nullptr) {
    filter = vkl_cast<ZGLSpriteFilter>(held);
  }
  m_listFilters.RemoveAt(index);
  delete m_pDrawer;
  m_pDrawer = filter;
  if (filter != nullptr) {
    m_listFilters.InsertAt(index, filter);
  } else {
    delete held;
  }
}

void ZGLSprite::AddFilter(ZGLSpriteFilter* filter) {
  AutoLock lock(this, __LINE__);
  if (filter == nullptr) {
    return;
  }
  m_listFilters.AddOwned(filter);
  PostUpdateRect(nullptr);
}

void ZGLSprite::RemoveAllFilters() {
  AutoLock lock(this, __LINE__);
  // The list holds the drawer weakly: it goes first, the drawer after it.
  const bool drawerIsFilter = m_pDrawer != nullptr && m_listFilters.Find(m_pDrawer) >= 0;
  m_listFilters.RemoveAll();
  if (drawerIsFilter) {
    delete m_pDrawer;
    m_pDrawer = nullptr;
  }
  PostUpdateRect(nullptr);
}

void ZGLSprite::AddTimer(ZGLSpriteTimer* timer) {
  AutoLock lock(this, __LINE__);
  if (timer == nullptr) {
    return;
  }
  if (m_listTimers.Find(timer) < 0) {
    m_listTimers.Add(timer);
  }
}

void ZGLSprite::AddOwnedTimer(ZGLSpriteTimer* timer) {
  AutoLock lock(this, __LINE__);
  if (timer == nullptr) {
    return;
  }
  m_listTimers.AddOwned(timer);
}

void ZGLSprite::RemoveTimer(ZGLSpriteTimer* timer) {
  AutoLock lock(this, __LINE__);
  const int index = m_listTimers.Find(timer);
  if (index >= 0) {
    m_listTimers.RemoveAt(static_cast<unsigned>(index));
  }
}

void ZGLSprite::SetMouseListener(ZGLSpriteMouseListener* listener) {
  AutoLock lock(this, __LINE__);
  m_refMouseListener.Attach(listener);
}

ZGLSpriteMouseListener* ZGLSprite::GetMouseListener() const { return m_refMouseListener.Get(); }

void ZGLSprite::SetKeyListener(ZGLSpriteKeyListener* listener) {
  AutoLock lock(this, __LINE__);
  m_refKeyListener.Attach(listener);
}

ZGLSpriteKeyListener* ZGLSprite::GetKeyListener() const { return m_refKeyListener.Get(); }

ZGLSprite* ZGLSprite::GetKeyFocusChild() const { return m_refKeyFocus.Get(); }

// --- Projection settings.

ZGLSprite::Projection* ZGLSprite::GetProjectionCreated() {
  if (m_pProjection == nullptr) {
    m_pProjection = new Projection;
  }
  return m_pProjection;
}

const ZGLSprite::Projection* ZGLSprite::GetOwnProjectionArgument() {
  if ((m_param.nSpriteFlags & flagZScale) == 0) {
    return nullptr;
  }
  ZGLSprite* parent = GetParent();
  return parent != nullptr ? parent->m_pProjection : nullptr;
}

void ZGLSprite::SetProjectionScreen(const float screen[3], float zScale, float pixelAspect) {
  AutoLock lock(this, __LINE__);
  Projection* projection = GetProjectionCreated();
  projection->vScreen[0] = screen[0];
  projection->vScreen[1] = screen[1];
  projection->vScreen[2] = screen[2];
  projection->zScale = zScale;
  projection->pixelAspect = pixelAspect;
}

void ZGLSprite::SetParallax(float parallax, float focusRate, float screenDelta) {
  AutoLock lock(this, __LINE__);
  Projection* projection = GetProjectionCreated();
  projection->parallax = parallax;
  projection->focusRate = focusRate;
  projection->screenDelta = screenDelta;
}

void ZGLSprite::SetViewPoint(const ZGLDoublePoint3& eye, const ZGLDoublePoint3& target) {
  AutoLock lock(this, __LINE__);
  Projection* projection = GetProjectionCreated();
  projection->vEye = eye;
  projection->vTarget = target;
  PostUpdateRect(nullptr);
}

// --- Widget operations of the base.

SSystem::SString ZGLSprite::GetText() { return SSystem::SString(); }
void ZGLSprite::SetText(const char16_t* text) {}
void ZGLSprite::SetTextFont(const char16_t* face, int size) {}
int64_t ZGLSprite::GetScrollPos(int direction) { return 0; }
void ZGLSprite::SetScrollPos(int64_t value, int direction) {}
int64_t ZGLSprite::GetScrollRange(int direction) { return 0; }
void ZGLSprite::SetScrollRange(int64_t value, int direction) {}
int64_t ZGLSprite::GetScrollPageSize(int direction) { return 0; }
void ZGLSprite::SetScrollPageSize(int64_t value, int direction) {}
bool ZGLSprite::IsButtonChecked() { return false; }
void ZGLSprite::CheckButton(bool check) {}
void ZGLSprite::AttachScrollBar(ZGLSprite* scrollBar, int direction) {}
void ZGLSprite::DetachScrollBar(ZGLSprite* scrollBar, int direction) {}

// --- Operations by ID: found under this sprite's lock, then forwarded.

namespace {

template <class Result, class Operation>
Result OnDescendant(ZGLSprite* sprite, const char16_t* path, Result none, Operation operation) {
  ZGLSprite* found;
  {
    sprite->Lock(kSourceFile, __LINE__, -1);
    found = sprite->FindChildByPath(path);
    sprite->Unlock();
  }
  return found != nullptr ? operation(found) : none;
}

}  // namespace

bool ZGLSprite::IsSpriteVisible(const char16_t* path) {
  return OnDescendant(this, path, false, [](ZGLSprite* s) { return s->IsVisible(); });
}

void ZGLSprite::SetSpriteVisible(const char16_t* path, bool visible) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetVisible(visible), 0; });
}

int ZGLSprite::GetSpritePriority(const char16_t* path) {
  return OnDescendant(this, path, 0, [](ZGLSprite* s) { return s->GetPriority(); });
}

void ZGLSprite::ChangeSpritePriority(const char16_t* path, int priority) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->ChangePriority(priority), 0; });
}

int ZGLSprite::GetSpriteTransparency(const char16_t* path) {
  return OnDescendant(this, path, 0, [](ZGLSprite* s) { return s->GetParameter().nTransparency; });
}

void ZGLSprite::SetSpriteTransparency(const char16_t* path, int transparency) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetTransparency(transparency), 0; });
}

bool ZGLSprite::GetSpriteRectangle(const char16_t* path, ZGLRect* rect) {
  return OnDescendant(this, path, false, [&](ZGLSprite* s) { return s->GetUpdateRect(rect); });
}

bool ZGLSprite::GetSpriteTextRectangle(const char16_t* path, ZGLRect* rect) {
  return OnDescendant(this, path, false, [&](ZGLSprite* s) { return s->GetUpdateRect(rect); });
}

SSystem::SString ZGLSprite::GetSpriteText(const char16_t* path) {
  return OnDescendant(this, path, SSystem::SString(), [](ZGLSprite* s) { return s->GetText(); });
}

void ZGLSprite::SetSpriteText(const char16_t* path, const char16_t* text) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetText(text), 0; });
}

void ZGLSprite::SetSpriteTextFont(const char16_t* path, const char16_t* face, int size) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetTextFont(face, size), 0; });
}

void ZGLSprite::SetSpriteImage(const char16_t* path, ZGLImageObject* image, const ZGLImageRect* rect) {}

bool ZGLSprite::IsSpriteEnabled(const char16_t* path) {
  return OnDescendant(this, path, false, [](ZGLSprite* s) { return s->IsEnabled(); });
}

void ZGLSprite::SetSpriteEnable(const char16_t* path, bool enable) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetEnable(enable), 0; });
}

int64_t ZGLSprite::GetSpriteScrollPos(const char16_t* path, int direction) {
  return OnDescendant(this, path, int64_t{0}, [&](ZGLSprite* s) { return s->GetScrollPos(direction); });
}

void ZGLSprite::SetSpriteScrollPos(const char16_t* path, int64_t value, int direction) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetScrollPos(value, direction), 0; });
}

int64_t ZGLSprite::GetSpriteScrollRange(const char16_t* path, int direction) {
  return OnDescendant(this, path, int64_t{0}, [&](ZGLSprite* s) { return s->GetScrollRange(direction); });
}

void ZGLSprite::SetSpriteScrollRange(const char16_t* path, int64_t value, int direction) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetScrollRange(value, direction), 0; });
}

int64_t ZGLSprite::GetSpriteScrollPageSize(const char16_t* path, int direction) {
  return OnDescendant(this, path, int64_t{0}, [&](ZGLSprite* s) { return s->GetScrollPageSize(direction); });
}

void ZGLSprite::SetSpriteScrollPageSize(const char16_t* path, int64_t value, int direction) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->SetScrollPageSize(value, direction), 0; });
}

bool ZGLSprite::IsSpriteButtonChecked(const char16_t* path) {
  return OnDescendant(this, path, false, [](ZGLSprite* s) { return s->IsButtonChecked(); });
}

void ZGLSprite::CheckSpriteButton(const char16_t* path, bool check) {
  OnDescendant(this, path, 0, [&](ZGLSprite* s) { return s->CheckButton(check), 0; });
}

}  // namespace ZorvikGL
