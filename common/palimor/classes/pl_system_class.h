// Palimor::PLSystemClass: the static class "System": the clock, the debug
// trace, evaluation of expression text, the file access paths of the
// application environment, the user's language, environment variables,
// starting programs and documents, and script objects serialized to XML text
// and to bytes. Its nested class "ShellResult" receives what shellOpenFile
// reports.
//
// What reaches outside the machine asks the machine's policy first: a
// script may narrow what its host allowed (remove a path, forbid writing
// everywhere) but never widen it. Writing everywhere needs the policy's
// permission, readable and writable paths must lie inside the policy's
// folders, and programs and shell opens need its permission for programs;
// otherwise the answer is false and nothing changes.
#pragma once

#include <cstdint>

#include "common/palimor/pl_class.h"
#include "common/system/s_platform_services.h"

namespace Palimor {

class ZORVIK_API PLSystemClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLSystemClass, PLClass)

 public:
  // "System.ShellResult": instances are generic objects with the integer
  // members "nFlags" and "nExitCode", both 0 when new.
  class ZORVIK_API ShellResultClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(ShellResultClass, PLClass)

   public:
    ShellResultClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  PLSystemClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;

  // Milliseconds since 1970-01-01 00:00 UTC of a local date and time whose
  // zone is bias seconds behind UTC (UTC minus local time).
  static int64_t LocalDateToMillis(const SSystem::DATE_TIME& local, int bias);
};

PLClass* MakeSystemClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
