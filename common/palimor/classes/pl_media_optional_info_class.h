// Palimor::PLMediaOptionalInfoClass: the script class "MediaOptionalInfo", a
// plain object of the seven values of a media file's auxiliary information
// (ZorvikGL::ZGLMediaOptionalInfo: flags, loop start and end, title, vocal
// player, composer, arranger) with the flag constants; and the two copies
// between such objects and the engine record that the stream classes use.
#pragma once

#include "common/palimor/pl_class.h"

namespace ZorvikGL {
class ZGLMediaOptionalInfo;
}

namespace Palimor {

class ZORVIK_API PLMediaOptionalInfoClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMediaOptionalInfoClass, PLClass)

 public:
  PLMediaOptionalInfoClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // The template with the seven members (0 and empty texts), the constants.
  void DefineMembers(PLContext* context) override;

  // Sets the seven members of object by name (numbers as 64-bit integers,
  // texts as new Strings); a set that raises is cleared and the next goes on.
  static void CopyToScript(PLContext* context, const ZorvikGL::ZGLMediaOptionalInfo& info, PLObject* object);
  // The members object has, read by name into info (numbers as 64-bit
  // integers, texts by their text form); a missing member leaves info's
  // field as it is.
  static void CopyFromScript(PLContext* context, PLObject* object, ZorvikGL::ZGLMediaOptionalInfo& info);
};

PLClass* MakeMediaOptionalInfoClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
