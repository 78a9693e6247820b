// The class "MediaOptionalInfo".
#include "common/palimor/classes/pl_media_optional_info_class.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/zorvikgl/zgl_media_optional_info.h"

namespace Palimor {

// Maps the engine's media information record to script object members and back. Tables pair each
// member name with a pointer to the record's field, and the same tables drive the template's
// defaults, CopyToScript and CopyFromScript, so the three stay in step. The flags travel
// separately from the tables. Reading goes through MemberValue, which leaves the caller holding a
// reference to release.
VKL_IMPLEMENT_RUNTIME_CLASS(PLMediaOptionalInfoClass, "Palimor::PLMediaOptionalInfoClass", PLClass)

namespace MediaOptionalInfoNatives {

using ZorvikGL::ZGLMediaOptionalInfo;

// Pairs a script name with a signed 64-bit field; info.*member.field selects that field in
// whichever record is being copied.
struct NumberMember {
  const char16_t* name;
  int64_t ZGLMediaOptionalInfo::*field;
};
struct TextMember {
  const char16_t* name;
  SSystem::SString ZGLMediaOptionalInfo::*field;
};

constexpr TextMember kTextMembers[] = {
    {u"m_strTitle", &ZGLMediaOptionalInfo::m_strTitle},
    {u"m_strPlayer", &ZGLMediaOptionalInfo::m_strPlayer},
    {u"m_strComposer", &ZGLMediaOptionalInfo::m_strComposer},
    {u"m_strArranger", &ZGLMediaOptionalInfo::m_strArranger},
};
constexpr NumberMember kRangeMembers[] = {
    {u"m_nLoopStart", &ZGLMediaOptionalInfo::m_nLoopStart},
    {u"m_nLoopEnd", &ZGLMediaOptionalInfo::m_nLoopEnd},
};
// Kept out of kRangeMembers because the copies convert this field between unsigned and signed,
// which an int64_t member pointer cannot express.
constexpr const char16_t* kFlagsMember = u"m_nFlags";

struct Constant {
  const char16_t* name;
  int64_t value;
};
constexpr Constant kConstants[] = {
    {u"flagLoopStart", ZGLMediaOptionalInfo::flagLoopStart}, {u"flagLoopEnd", ZGLMediaOptionalInfo::flagLoopEnd},
    {u"flagTitle", ZGLMediaOptionalInfo::flagTitle},         {u"flagVocalPlayer", ZGLMediaOptionalInfo::flagVocalPlayer},
    {u"flagComposer", ZGLMediaOptionalInfo::flagComposer},   {u"flagArranger", ZGLMediaOptionalInfo::flagArranger},
};

// The member's value (dereferenced), or null when object has none; the
// reference is handed to the caller through held.
PLObject* MemberValue(PLContext* context, PLObject* object, const char16_t* name, PLObject*& held) {
  held = object->GetMember(context, name);
  // A lookup that raises is treated like an absent member, so that one failure does not disturb
  // the reads that follow.
  context->ClearException();
  return held != nullptr ? held->Dereference() : nullptr;
}

void ReadNumber(PLContext* context, PLObject* object, const char16_t* name, int64_t& field) {
  PLObject* held = nullptr;
  PLObject* value = MemberValue(context, object, name, held);
  // Reading into a local keeps field at its old value when the member is missing or does not
  // convert to an integer.
  int64_t number = 0;
  if (value != nullptr && value->GetInteger(number)) {
    field = number;
  }
  // The release comes last because value may be the held object itself or something reached
  // through it. It runs on the failure path too.
  context->ReleaseObject(held);
}

void ReadText(PLContext* context, PLObject* object, const char16_t* name, SSystem::SString& field) {
  PLObject* held = nullptr;
  PLObject* value = MemberValue(context, object, name, held);
  SSystem::SString text;
  // Any value with a text form is accepted, not just a String; without one, field keeps its text.
  if (value != nullptr && value->ToString(text)) {
    field = text;
  }
  context->ReleaseObject(held);
}

}  // namespace MediaOptionalInfoNatives

void PLMediaOptionalInfoClass::DefineMembers(PLContext* context) {
  using namespace MediaOptionalInfoNatives;
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, kFlagsMember, 0, 0);
  for (const NumberMember& member : kRangeMembers) {
    instanceTemplate->DefineIntegerMember(context, member.name, 0, 0);
  }
  for (const TextMember& member : kTextMembers) {
    instanceTemplate->DefineStringMember(context, member.name, u"", 0);
  }
  // The constants are defined on the class itself, not on the template, and are marked const.
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
}

void PLMediaOptionalInfoClass::CopyToScript(PLContext* context, const ZorvikGL::ZGLMediaOptionalInfo& info,
                                            PLObject* object) {
  using namespace MediaOptionalInfoNatives;
  // The cast keeps the bit pattern, so a set top bit shows up in the script as a negative number
  // and is restored by the reverse cast in CopyFromScript.
  context->SetMemberInteger(object, kFlagsMember, static_cast<int64_t>(info.m_nFlags));
  for (const NumberMember& member : kRangeMembers) {
    context->SetMemberInteger(object, member.name, info.*member.field);
  }
  for (const TextMember& member : kTextMembers) {
    context->SetMemberString(object, member.name, (info.*member.field).GetString());
  }
}

void PLMediaOptionalInfoClass::CopyFromScript(PLContext* context, PLObject* object,
                                              ZorvikGL::ZGLMediaOptionalInfo& info) {
  using namespace MediaOptionalInfoNatives;
  // ReadNumber needs a signed variable to write to. Starting it from the current flags means that
  // a missing member writes the same flags back.
  int64_t flags = static_cast<int64_t>(info.m_nFlags);
  ReadNumber(context, object, kFlagsMember, flags);
  info.m_nFlags = static_cast<uint64_t>(flags);
  for (const NumberMember& member : kRangeMembers) {
    ReadNumber(context, object, member.name, info.*member.field);
  }
  for (const TextMember& member : kTextMembers) {
    ReadText(context, object, member.name, info.*member.field);
  }
}

PLClass* MakeMediaOptionalInfoClass(PLClass* classClass, const char16_t* name) {
  return new PLMediaOptionalInfoClass(classClass, name);
}

}  // namespace Palimor
