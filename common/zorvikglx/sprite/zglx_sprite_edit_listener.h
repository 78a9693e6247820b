// ZorvikGL::ZGLSpriteEditListener: what an edit sprite tells one listener
// about its text, selection and view. Every operation does nothing here;
// widgets built around an edit (the line-number column) derive from it.
#pragma once

#include "common/system/s_object.h"

namespace SSystem {
class SString;
}

namespace ZorvikGL {

class ZGLSpriteEdit;

class ZORVIK_API ZGLSpriteEditListener : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteEditListener, SSystem::SObject)

 public:
  virtual void OnChangeText(ZGLSpriteEdit* edit);
  virtual void OnChangeSelection(ZGLSpriteEdit* edit);
  virtual void OnScroll(ZGLSpriteEdit* edit);
  // May change text in place before the edit filters it.
  virtual void OnInputText(ZGLSpriteEdit* edit, SSystem::SString& text);
};

}  // namespace ZorvikGL
