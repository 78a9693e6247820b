// Palimor::PLAbstractPointerClass: the class "var".
#include "common/palimor/pl_abstract_pointer_class.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLAbstractPointerClass, "Palimor::PLAbstractPointerClass", PLClass)

PLObject* PLAbstractPointerClass::NewInstance(PLContext* context, PLObject*) { return NewDefaultInstance(context); }

PLObject* PLAbstractPointerClass::NewDefaultInstance(PLContext* context) { return context->NewPointer(nullptr, nullptr); }

bool PLAbstractPointerClass::IsInstance(PLObject*, int) { return true; }

PLObject* PLAbstractPointerClass::CastObject(PLContext*, PLObject* object, int) { return Retain(object); }

}  // namespace Palimor
