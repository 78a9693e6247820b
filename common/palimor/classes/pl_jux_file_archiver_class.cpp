// The class "JuxFileArchiver": its engine archive, the nested "FileInfo"
// and the conversions between FileInfo objects and entry records.
#include "common/palimor/classes/pl_jux_file_archiver_class.h"

#include "common/palimor/classes/pl_date.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"

namespace Palimor {

// Turns script FileInfo objects into archive entry records and back, and ties the archiver class
// to its engine archive. FillDirectory walks a script array and has RecordOf build each record,
// while NewFileInfo goes the other way and leaves the date to SetDateMember. Both directions find
// members by name, so the names used here must match the ones PLFileInfoClass::DefineMembers puts
// on the template. Objects fetched from a member or an array slot are released after their last
// use, and pointers got by dereferencing them are only borrowed.
VKL_IMPLEMENT_RUNTIME_CLASS(PLJuxFileArchiverClass, "Palimor::PLJuxFileArchiverClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLJuxFileArchiverClass::Archive, "Palimor::PLJuxFileArchiverClass::Archive",
                            OXMIR::ZGLArchiveFile)
VKL_IMPLEMENT_RUNTIME_CLASS(PLJuxFileArchiverClass::PLFileInfoClass, "Palimor::PLJuxFileArchiverClass::PLFileInfoClass",
                            PLClass)

namespace {

using OXMIR::ZGLArchiveFile;

// Names are always stored in UTF-8, and the records say so.
constexpr uint32_t kAttributeNameUTF8 = 0x1000000;

// Null for a null value, a reference to nothing or an object of another class. The result is
// borrowed from value, so callers release the member only after they have finished with the date.
PLDate* AsDate(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return static_cast<PLDate*>(target != nullptr ? target->DynamicCast(&PLDate::m_RuntimeClass) : nullptr);
}

int64_t IntegerMember(PLContext* context, PLObject* object, const char16_t* name) {
  PLObject* member = object->GetMember(context, name);
  int64_t value = 0;
  // A missing member or one with no integer form counts as 0, so a script object carrying only
  // some of the members still gives a complete record.
  if (member == nullptr || !member->GetInteger(value)) {
    value = 0;
  }
  context->ReleaseObject(member);
  return value;
}

// The record of one FileInfo: size, attributes with the UTF-8-name bit,
// encoding and the date's time of day and calendar fields.
ZGLArchiveFile::ENTRY_INFO RecordOf(PLContext* context, PLObject* fileInfo) {
  // Zeroed first because the date fields stay as they are here when dtFileTime is missing or holds
  // no Date.
  ZGLArchiveFile::ENTRY_INFO info = {};
  info.nBytes = static_cast<uint64_t>(IntegerMember(context, fileInfo, u"nBytes"));
  // The bit is added whatever the script stored: an nAttribute of 16 becomes 0x1000010.
  info.dwAttributes = static_cast<uint32_t>(IntegerMember(context, fileInfo, u"nAttribute")) | kAttributeNameUTF8;
  info.dwEncodeType = static_cast<uint32_t>(IntegerMember(context, fileInfo, u"nEncodeType"));
  PLObject* member = fileInfo->GetMember(context, u"dtFileTime");
  if (PLDate* date = AsDate(member)) {
    info.SetTime(date->GetDate());
  }
  context->ReleaseObject(member);
  return info;
}

// Changes the Date the member already refers to, in place; with no Date there, nothing is written.
void SetDateMember(PLContext* context, PLObject* fileInfo, const ZGLArchiveFile::ENTRY_INFO& info) {
  PLObject* member = fileInfo->GetMember(context, u"dtFileTime");
  if (PLDate* date = AsDate(member)) {
    SSystem::DATE_TIME& time = date->GetDate();
    time.second = info.second;
    time.minute = info.minute;
    time.hour = info.hour;
    time.dayOfWeek = info.dayOfWeek;
    time.day = info.day;
    time.month = info.month;
    time.year = info.year;
    // The record's fields stop at seconds, so this clears whatever milliseconds the Date held
    // before.
    time.millisecond = 0;
  }
  context->ReleaseObject(member);
}

}  // namespace

// Within a destructor the call resolves to this class's Close, so the archive is closed while
// m_file still exists.
PLJuxFileArchiverClass::Archive::~Archive() { Close(); }

void PLJuxFileArchiverClass::Archive::Close() {
  // The archive must close first: it may still need the file, and Detach may drop the reference
  // that keeps that file alive.
  ZGLArchiveFile::Close();
  m_file.Detach();
}

void PLJuxFileArchiverClass::PLFileInfoClass::DefineMembers(PLContext* context) {
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"nBytes", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"nAttribute", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"nEncodeType", 0, 0);
  // The member keeps the new Date; only the reference CreateMember returns is given back.
  context->ReleaseObject(
      instanceTemplate->CreateMember(context, u"dtFileTime", context->NewInstanceByName(u"Date")));
  instanceTemplate->DefineStringMember(context, u"strFilename", u"", 0);
}

void PLJuxFileArchiverClass::Initialize(PLContext* context) {
  PLClass* base = context->FindClass(u"RandomAccessFile");
  InitializeWithBase(context, base != nullptr ? base : context->GetBuiltins().pNativeObject);
}

// Accepts a plain ZGLArchiveFile too, not just the nested Archive, which is why OpenOver casts
// before it calls HoldFile.
bool PLJuxFileArchiverClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZGLArchiveFile::m_RuntimeClass) != nullptr;
}

void PLJuxFileArchiverClass::FillDirectory(PLContext* context, PLObject* fileInfos,
                                           ZGLArchiveFile::Directory& directory) {
  PLObject* array = fileInfos != nullptr ? fileInfos->Dereference() : nullptr;
  const int32_t count = array != nullptr ? array->GetElementCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    PLObject* element = array->GetElement(context, i);
    PLObject* fileInfo = element != nullptr ? element->Dereference() : nullptr;
    if (fileInfo != nullptr) {
      SSystem::SString name = context->GetMemberString(fileInfo, u"strFilename");
      directory.AddEntry(name.GetString(), RecordOf(context, fileInfo), nullptr);
    }
    // Released only after AddEntry, since fileInfo is borrowed through element.
    context->ReleaseObject(element);
  }
}

PLObject* PLJuxFileArchiverClass::NewFileInfo(PLContext* context, const ZGLArchiveFile::ENTRY_INFO& info,
                                              const SSystem::SString& name) {
  PLObject* fileInfo = context->NewInstanceByName(u"JuxFileArchiver.FileInfo");
  if (fileInfo == nullptr) {
    return nullptr;
  }
  context->SetMemberInteger(fileInfo, u"nBytes", static_cast<int64_t>(info.nBytes));
  // The attributes go over unmasked, so a UTF-8-name bit in the record also shows in the script's
  // nAttribute.
  context->SetMemberInteger(fileInfo, u"nAttribute", info.dwAttributes);
  context->SetMemberInteger(fileInfo, u"nEncodeType", info.dwEncodeType);
  SetDateMember(context, fileInfo, info);
  context->SetMemberString(fileInfo, u"strFilename", name.GetString());
  return fileInfo;
}

PLClass* MakeJuxFileArchiverClass(PLClass* classClass, const char16_t* name) {
  return new PLJuxFileArchiverClass(classClass, name);
}

}  // namespace Palimor
