// Palimor::PLSpriteActionClass: the script class "SpriteAction", a native
// object over an engine ZGLSpriteAction. "new SpriteAction()" owns a new,
// empty action; the script fills its timing and curves and hands it to a
// sprite with Sprite.addAction, after which the sprite owns it and the
// script object refers to it weakly. The sprite advances and deletes the
// action under its lock, so the methods take that lock while the object
// only refers to the action.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/pl_native_object.h"

namespace ZorvikGL {
class ZGLSprite;
class ZGLSpriteAction;
}

namespace Palimor {

class ZORVIK_API PLSpriteActionClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteActionClass, RGenericNativeObjectClass)

 public:
  PLSpriteActionClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The constants, "<init>", then the methods in order.
  void DefineMembers(PLContext* context) override;
  // Engine sprite actions (and derived ones) may stand for a SpriteAction.
  bool AcceptsEngineObject(VKLObject* object) override;

  // Records (weakly) the sprite that owns the action of the SpriteAction
  // object `action`, before the sprite may run it.
  static void SetOwner(PLContext* context, PLObject* action, ZorvikGL::ZGLSprite* sprite);
  // The recorded owner while it lives, or null.
  static ZorvikGL::ZGLSprite* GetOwner(PLObject* action);

  // The script object of a "SpriteAction": a native object that lets go of
  // an action its sprite owns with that sprite's lock held, under which the
  // frame update deletes ended actions (letting go of the last reference
  // tells the action, which must not be in the middle of being deleted).
  class ZORVIK_API ActionObject : public PLNativeObject {
    VKL_DECLARE_RUNTIME_CLASS(ActionObject, PLNativeObject)

   public:
    explicit ActionObject(PLClass* owner, SSystem::SObject* engineObject = nullptr)
        : PLNativeObject(owner, engineObject) {}
    ActionObject(const ActionObject& other) : PLNativeObject(other) {}
    ~ActionObject() override;

    void Reset(PLContext* context) override;

   protected:
    PLGenericObject* NewEmptyCopy(PLContext* context) override;

   private:
    void ReleaseUnderOwner();
  };
};

PLClass* MakeSpriteActionClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
