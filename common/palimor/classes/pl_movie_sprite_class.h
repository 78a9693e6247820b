// Palimor::PLMovieSpriteClass: the script class "MovieSprite", a Sprite that
// owns an engine ZGLSpriteMovie, which plays a movie file in its media
// player and shows the video in the sprite's rectangle. A path opens only
// when the machine's policy lets scripts read it; the playback methods
// answer false (or 0) while no movie is open, without raising.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace Palimor {

class ZORVIK_API PLMovieSpriteClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMovieSpriteClass, RGenericNativeObjectClass)

 public:
  PLMovieSpriteClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "Sprite" as base class, then the class's own members.
  void Initialize(PLContext* context) override;
  // The constant, "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Only engine movie sprites may stand for a MovieSprite.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeMovieSpriteClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
