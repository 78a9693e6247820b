// ZorvikGL::ZGLBasicForm: a light-weight page of image-based items placed in
// the form's own coordinates, and the item base class every item kind
// derives from.
//
// A form is not a sprite: the sprite that shows it passes it mouse events in
// form coordinates, asks it to draw into a draw list and advances it once a
// frame; a sub-form item nests a form inside another. Items are kept in the
// order of addition: the first item is drawn last (on top) and asked first by
// hit testing. Items issue commands through their form, which hands them to
// the sprite that shows the top form.
//
// Locking: every public operation of the form takes the form's recursive
// critical section for its whole duration; a nested form takes its own lock
// inside its parent's. Items have no lock: their fields change under the
// lock of their form.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/s2d_vector.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

class ZGLDrawImageParamList;
class ZGLResourceProducer;
class ZGLSprite;

class ZORVIK_API ZGLBasicForm : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLBasicForm, SSystem::SObject)

 public:
  class Item;
  class ItemInteractive;
  class TimerListener;
  class ItemAnimation;
  class ScrollListener;
  class Image;
  class ImageSelector;
  class Button;
  class GaugeBar;
  class TrackBar;
  class SubForm;
  class StretchFrame;
  class Sprite;

  // Results of a timer listener's tick, and what ReleaseAnimationAt does.
  static constexpr int tickKeep = 0;
  static constexpr int tickDelete = 1;
  static constexpr int tickRelease = 2;

  struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
  };

  ZGLBasicForm();
  ZGLBasicForm(const ZGLBasicForm&) = delete;
  ZGLBasicForm& operator=(const ZGLBasicForm&) = delete;
  // Tells each animation the form goes, then deletes the animations and the
  // items.
  ~ZGLBasicForm() override;

  // The form owns item from now on (a null item is ignored). Items with an
  // equal non-empty id are kept side by side.
  void AddItem(Item* item, const char16_t* id);
  // "a\b" is the item "b" of the form of the sub-form item "a"; a leading
  // backslash is skipped. Null when a part before the last names no
  // sub-form with a form.
  Item* FindItem(const char16_t* path);
  // Every item, last first.
  void DrawTo(ZGLDrawImageParamList* list);
  bool HitTest(const S2DVector& point);
  // The innermost item hit at point (first item first), with point mapped
  // into its local space in local; null when none.
  Item* FindItemAt(S2DVector* local, const S2DVector& point);
  // The captured item wherever point lies, else FindItemAt; the hovered
  // item changes to the result, and the previous one hears OnMouseLeave.
  Item* HitTestItem(S2DVector* local, const S2DVector& point);
  // Hands an item's command to the listener of the enclosing sub-form item,
  // then up to the top form, whose sprite sends it up the sprite tree. text
  // is a list of XML attributes ("code", "priority", "overwitable"). True
  // when someone handled it; false for an item without id.
  virtual bool InvokeCommand(Item* item, int32_t param, const char16_t* text);
  // Advances the items and the animations; true when anything changed (a
  // form with any animation changes every frame).
  bool FrameUpdate(uint32_t msecElapsed);
  void AddAnimation(TimerListener* listener);
  // result tickKeep keeps the entry, tickDelete deletes the listener and
  // clears the entry, tickRelease clears it only.
  void ReleaseAnimationAt(unsigned index, int result);
  // The first animation of item, or null.
  ItemAnimation* FindItemAnimation(Item* item);
  // Puts item at the end of its animations at once and removes them; false
  // when it had none.
  bool FinishItemAnimation(Item* item);
  unsigned GetAnimationCount();

  void Lock() { m_lock.Lock(); }
  void Unlock() { m_lock.Unlock(); }
  // Holds a form's lock for one scope.
  class Scope {
   public:
    explicit Scope(ZGLBasicForm* form) : m_pForm(form) { m_pForm->Lock(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { m_pForm->Unlock(); }

   private:
    ZGLBasicForm* m_pForm;
  };

  const Rect& GetRect() const { return m_rect; }
  void SetRect(const Rect& rect) { m_rect = rect; }
  bool IsUpdated() const { return m_bUpdate; }
  void SetUpdated(bool update) { m_bUpdate = update; }
  Item* GetHoveredItem();
  Item* GetCapturedItem();
  void SetCapturedItem(Item* item);
  void ClearHoveredItem();
  Item* GetParentItem() const { return m_pParentItem; }
  void SetParentItem(Item* item) { m_pParentItem = item; }
  // The sprite that shows this top-level form, or null.
  ZGLSprite* GetFormedSprite();
  void SetFormedSprite(ZGLSprite* sprite);
  ZGLResourceProducer* GetProducer();
  void SetProducer(ZGLResourceProducer* producer);
  unsigned GetItemCount() const { return static_cast<unsigned>(m_order.size()); }
  Item* GetItemAt(unsigned index) const { return index < m_order.size() ? m_order[index] : nullptr; }

 private:
  struct NamedItem {
    SSystem::SString id;
    std::unique_ptr<Item> item;
  };

  Item* FindNamed(const SSystem::SString& id);
  void ChangeHovered(Item* item);

  SSystem::SCriticalSection m_lock;
  SSystem::SSmartReference<ZGLResourceProducer> m_refProducer;
  Item* m_pParentItem = nullptr;
  SSystem::SSmartReference<ZGLSprite> m_refFormedSprite;
  Rect m_rect;
  bool m_bUpdate = false;
  // Ids own their text for the life of the form; the item points at it.
  std::vector<std::unique_ptr<NamedItem>> m_named;
  std::vector<std::unique_ptr<Item>> m_unnamed;
  std::vector<Item*> m_order;
  SSystem::SSmartReference<Item> m_refHovered;
  SSystem::SSmartReference<Item> m_refCaptured;
  std::vector<TimerListener*> m_animations;
};

// What a form advances once a frame.
class ZORVIK_API ZGLBasicForm::TimerListener : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(TimerListener, SSystem::SObject)

 public:
  // tickKeep, tickDelete or tickRelease. Base: tickDelete.
  virtual int OnTick(ZGLBasicForm* form, uint32_t msecElapsed);
  virtual int OnFormDestroy(ZGLBasicForm* form);
  // Completes the work at once.
  virtual int Flush();
};

// How an item's owner observes it. Buttons: 0 left, 1 right, 2 middle.
class ZORVIK_API ZGLBasicForm::ItemInteractive {
 public:
  ItemInteractive() = default;
  ItemInteractive(const ItemInteractive&) = delete;
  ItemInteractive& operator=(const ItemInteractive&) = delete;
  virtual ~ItemInteractive() = default;
  // True: handled, the form is not told.
  virtual bool OnItemCommand(Item* item, int32_t param, const char16_t* text);
  virtual void OnMouseMove(Item* item, const S2DVector& point);
  virtual void OnMouseLeave(Item* item);
  virtual bool OnMouseWheel(Item* item, const S2DVector& point, float amount);
  virtual bool OnButtonDown(Item* item, const S2DVector& point, int button);
  virtual bool OnButtonUp(Item* item, const S2DVector& point, int button);
};

// The base of every item. A local point q maps to form coordinates as
// position + R(rotation) (zoom_x (q_x - center_x), zoom_y (q_y - center_y)).
class ZORVIK_API ZGLBasicForm::Item : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Item, SSystem::SObject)

 public:
  static constexpr int buttonLeft = 0;
  static constexpr int buttonRight = 1;
  static constexpr int buttonMiddle = 2;

  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item() override;

  virtual bool IsDisabled();
  virtual void SetDisabled(bool disabled);
  virtual int32_t GetScrollPos();
  virtual void SetScrollPos(int32_t position);
  virtual int32_t GetScrollRange();
  virtual void SetScrollRange(int32_t range);
  virtual void DrawTo(ZGLDrawImageParamList* list);
  // True when the item changed.
  virtual bool FrameUpdate(uint32_t msecElapsed);
  virtual bool HitTest(const S2DVector& point);
  // When HitTest is true: this item, with point in local space.
  virtual Item* HitTestItem(S2DVector* local, const S2DVector& point);
  // Each forwards to the listener (nothing, false without one).
  virtual void OnMouseMove(const S2DVector& local);
  virtual void OnMouseLeave();
  virtual bool OnMouseWheel(const S2DVector& local, float amount);
  virtual bool OnButtonDown(const S2DVector& local, int button);
  virtual bool OnButtonUp(const S2DVector& local, int button);

  // Sets the update flag of the form and of every enclosing form.
  void MarkUpdate();
  // The item captures the mouse in its form, each enclosing sub-form in its
  // own, and the sprite of the top form takes the sprite capture.
  void SetCapture();
  void ReleaseCapture();
  // The draw record of the item (pointing at affine) and its affine.
  void MakeDrawParam(ZGLPaintParam* param, ZGLAffine* affine) const;
  ZGLAffine GetAffine() const;
  // point in form coordinates mapped into local space; false (local
  // untouched) when the transform is near-singular.
  bool MapToLocal(S2DVector* local, const S2DVector& point) const;
  // The item's command: its listener first, then the form.
  bool IssueCommand(int32_t param, const char16_t* text);
  // Drawn at all: visible and transparency below 256.
  bool IsShown() const { return m_bVisible && m_nTransparency < 256; }

  ZGLBasicForm* m_pForm = nullptr;
  ItemInteractive* m_pListener = nullptr;
  const char16_t* m_pID = u"";  // the form's copy of the id
  Rect m_rect;
  S2DVector m_position = {0.0f, 0.0f};
  S2DVector m_center = {0.0f, 0.0f};
  S2DVector m_zoom = {1.0f, 1.0f};
  float m_rotation = 0.0f;
  bool m_bVisible = true;
  bool m_bDisabled = false;
  int32_t m_nTransparency = 0;
  int32_t m_nBlendMode = 0;
  int32_t m_nBlendParam = 0;
};

}  // namespace ZorvikGL
