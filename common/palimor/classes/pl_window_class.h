// Palimor::PLWindowClass: the script class "Window", which stands for an
// engine window. It has no constructor: its values are objects of classes
// that derive from it or implement it ("Dialog", "WindowSprite"), whose
// engine object is a ZorvikGL::ZGLAbstractWindow.
#pragma once

#include "common/palimor/pl_class.h"

namespace ZorvikGL {
class ZGLAbstractWindow;
}

namespace Palimor {

class ZORVIK_API PLWindowClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLWindowClass, PLClass)

 public:
  PLWindowClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // An empty native object as the template, and "getRenderDevice".
  void DefineMembers(PLContext* context) override;

  // The engine window a script value stands for (dereferenced, an owning
  // holder unwrapped), or null; nothing is raised.
  static ZorvikGL::ZGLAbstractWindow* LookUpWindow(PLObject* value);
};

PLClass* MakeWindowClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
