// What the image and image-composition classes share for their members that
// read and write files: a path checked against the machine's policy, or an
// engine file behind a stream argument, handed to the member's own work.
#pragma once

#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_file_interface.h"

namespace Palimor {

// Members named by path: `this` checked by check, then the path of the
// first argument handed to run(object, path, arguments) when it is not
// empty and the machine's policy lets scripts read (or write) it; false
// otherwise. The result is true when run answers 0.
template <class T, class Run>
PLObject* WithPolicyPath(PLContext* context, PLObject* self, PLObject* const* args, int count,
                         T* (*check)(PLContext*, PLObject*), bool write, const char* operation, Run run) {
  T* object = check(context, self);
  if (object == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const SSystem::SString path = arguments.GetString(0, u"");
  if (path.GetLength() == 0 || !IsNativePathAllowed(context, path.GetString(), write, operation)) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, run(object, path.GetString(), arguments));
}

// Members over a stream: `this` checked by check, then the engine file of
// the first argument handed to run(object, file, arguments); without one
// the method's null text of className is raised.
template <class T, class Run>
PLObject* WithStreamFile(PLContext* context, PLObject* self, PLObject* const* args, int count,
                         T* (*check)(PLContext*, PLObject*), const char16_t* className, const char16_t* method,
                         Run run) {
  T* object = check(context, self);
  if (object == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SFileInterface* file = PLInputStreamClass::GetFileInterface(arguments.Get(0));
  if (file == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, className, method);
  }
  return NewStatusResult(context, run(object, file, arguments));
}

}  // namespace Palimor
