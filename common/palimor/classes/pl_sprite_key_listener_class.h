// Palimor::PLSpriteKeyListenerClass: the script class "SpriteKeyListener".
// Its objects (PLSpriteKeyListener) are script objects and engine key
// listeners at once: a sprite they are attached to
// (Sprite.attachKeyListener) asks them first about its keys, characters,
// input-method composition and the commands its children send up, each
// running the script handler of the event by name. The nested classes
// "SpriteKeyListener.StartComposition" (filled by the handler to place the
// input method's window and choose its font) and "SpriteKeyListener.CompositionString" (the
// text being composed) carry the composition data.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_generic_object.h"
#include "common/zorvikglx/sprite/zglx_sprite_key_listener.h"

namespace Palimor {

class PLVirtualMachine;

class ZORVIK_API PLSpriteKeyListener : public PLGenericObject, public ZorvikGL::ZGLSpriteKeyListener {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteKeyListener, PLGenericObject, ZorvikGL::ZGLSpriteKeyListener)

 public:
  // Both bases bring the engine heap's operators; the script object's are
  // the ones that make and free it.
  using PLGenericObject::operator new;
  using PLGenericObject::operator delete;
  // Run-time class questions answer for the engine listener too.

  using ZGLSprite = ZorvikGL::ZGLSprite;

  PLSpriteKeyListener(PLClass* owner, PLVirtualMachine* machine)
      : PLGenericObject(owner, typeGenericObject), m_pMachine(machine) {}

  bool OnKeyDown(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags) override;
  bool OnKeyUp(ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags) override;
  bool OnChar(ZGLSprite* sprite, char16_t codeChar) override;
  // The handler fills a new StartComposition; when the call yields a value
  // its members are copied into the record.
  bool OnStartComposition(ZGLSprite* sprite, ZorvikGL::ZGLInputStartComposition* iscForm) override;
  bool OnEndComposition(ZGLSprite* sprite) override;
  bool OnCompositionString(ZGLSprite* sprite, const SSystem::SString* icsComp) override;
  bool OnCommand(ZGLSprite* sprite, const char16_t* strCmd, uint64_t nParam, uint64_t nCode, int nPriority,
                 bool fOverwritable) override;

  // The listener a script value stands for (dereferenced), or null.
  static PLSpriteKeyListener* FromValue(PLObject* value);

 protected:
  PLGenericObject* NewEmptyCopy(PLContext* context) override;

 private:
  bool CallKeyHandler(const char16_t* name, ZGLSprite* sprite, uint64_t nVirtKey, uint64_t nFlags);

  PLVirtualMachine* m_pMachine;  // not referenced: the machine outlives its objects
  // The face name of the last composition font handed to the engine, which
  // the record points into after the handler has returned.
  SSystem::SString m_strCompositionFace;
};

class ZORVIK_API PLSpriteKeyListenerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSpriteKeyListenerClass, PLClass)

 public:
  PLSpriteKeyListenerClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
  // The nested classes, the template, then the seven handlers.
  void DefineMembers(PLContext* context) override;

  class ZORVIK_API StartCompositionClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(StartCompositionClass, PLClass)

   public:
    StartCompositionClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  class ZORVIK_API CompositionStringClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(CompositionStringClass, PLClass)

   public:
    CompositionStringClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };
};

PLClass* MakeSpriteKeyListenerClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
