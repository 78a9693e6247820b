// QYSZorvik2::HolderList: the script objects that hold a pointer to a
// script object of the engine (a painter or a material holding an image, a
// vertex buffer or a render context whose lists name a material or another
// vertex buffer), referred to weakly. When the script deletes the object,
// it makes each holder still alive let go of it, so none keeps a pointer
// to freed memory.
#pragma once

#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_reference.h"

class VKLObject;

namespace QYSZorvik2 {

class Object;

class ZORVIK_API HolderList {
 public:
  // Notes holder once; holders deleted since are forgotten.
  void Note(Object* holder);
  // The holders still alive, and forgets every one.
  std::vector<VKLObject*> TakeLiving();

 private:
  SSystem::SObjectArray<SSystem::SReference> m_holders;
};

}  // namespace QYSZorvik2
