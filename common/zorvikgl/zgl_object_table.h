// The built-in class table of the class factory: the creatable classes that
// the engine knows, generated at build time from zgl_object_classes.txt and
// sorted by the ordinal order of the names. It needs no allocation and
// answers before any registration has run.
#pragma once

#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

struct ZGLObjectClassEntry {
  const char16_t* name;
  NewObjectFunc create;     // null for a class not built into this library
  ObjectClassFunc classOf;  // the record of the class create makes; null with it
};

extern const ZGLObjectClassEntry g_zglBuiltInClasses[];
extern const unsigned g_countBuiltInClasses;

// The index of the name in the built-in table (exact case), or -1.
int FindBuiltInClass(const char16_t* name);

}  // namespace ZorvikGL
