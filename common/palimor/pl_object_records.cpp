// Palimor::PLObject: the record around one value in the binary and XML
// forms. Records are outside input: reading never nests deeper than the
// value-walk cap, and only value kinds (numbers, texts, arrays) are made
// from a record; anything else reads as null.
#include "common/palimor/classes/pl_generic_array_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_value_path.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

namespace {

constexpr uint8_t kKindNull = 255;

// How deep record reads run inside one another on this thread.
class ReadDepth {
 public:
  ReadDepth() { ++t_nDepth; }
  ~ReadDepth() { --t_nDepth; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;
  bool TooDeep() const { return t_nDepth > SSystem::kMaxScriptValueNestingDepth; }

 private:
  static thread_local unsigned t_nDepth;
};

thread_local unsigned ReadDepth::t_nDepth = 0;

uint8_t RecordKind(PLObject* object) {
  if (object == nullptr) {
    return kKindNull;
  }
  int32_t type = object->GetTypeCode();
  return type >= typeNumber && type <= typePointer ? static_cast<uint8_t>(type) : 14;
}

// The values a record may make: the value kinds 0 to 4.
PLObject* NewValueOfKind(PLContext* context, uint8_t kind) {
  switch (kind) {
    case typeNumber:
      return context->NewReal(0.0);
    case typeInteger:
      return context->NewInteger(0, integerInt64);
    case typeBoolean:
      return context->NewBoolean(false);
    case typeString:
      return context->NewString(u"");
    case typeArray:
      return context->NewArray(0x7FFFFFFF, nullptr);
    default:
      return nullptr;
  }
}

// The value classes an element's tag may name: numbers, texts, booleans and
// arrays; making any other class could run its constructor.
bool IsValueClass(PLContext* context, PLClass* type) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  if (type == builtins.pInteger || type == builtins.pNumber || type == builtins.pString ||
      type == builtins.pBoolean || type->DynamicCast(&PLGenericArrayClass::m_RuntimeClass) != nullptr) {
    return true;
  }
  for (PLClass* primitive : builtins.primitives) {
    if (type == primitive) {
      return true;
    }
  }
  return false;
}

}  // namespace

int PLObject::WriteValueRecord(PLObject* object, PLContext* context, SSystem::SFileInterface* file) {
  uint64_t start = file->GetPosition();
  if (!WriteRecordU32(file, 0)) {
    return 1;
  }
  uint64_t contents = file->GetPosition();
  uint8_t kind = RecordKind(object);
  int result = WriteRecordBytes(file, &kind, 1) ? 0 : 1;
  if (result == 0 && kind == 14) {
    result = -1;  // objects of classes: not written here
  }
  if (result == 0 && object != nullptr) {
    PLValuePath path(PLValuePath::kindWrite, object);
    // A value met again on its own path (a cycle) fails the write.
    result = path.IsEntered() ? object->WriteBinary(context, file) : 1;
  }
  if (result != 0) {
    file->Seek(static_cast<int64_t>(contents), SSystem::SFileInterface::SeekBegin);
    return result;
  }
  uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), SSystem::SFileInterface::SeekBegin);
  bool written = WriteRecordU32(file, static_cast<uint32_t>(end - contents));
  file->Seek(static_cast<int64_t>(end), SSystem::SFileInterface::SeekBegin);
  return written ? 0 : 1;
}

PLObject* PLObject::ReadValueRecord(PLContext* context, SSystem::SFileInterface* file) {
  uint32_t length;
  if (!ReadRecordU32(file, length)) {
    return nullptr;
  }
  uint64_t contents = file->GetPosition();
  PLObject* object = ReadValueBody(context, file);
  file->Seek(static_cast<int64_t>(contents + length), SSystem::SFileInterface::SeekBegin);
  return object;
}

PLObject* PLObject::ReadValueBody(PLContext* context, SSystem::SFileInterface* file) {
  ReadDepth depth;
  uint8_t kind;
  if (depth.TooDeep() || !ReadRecordBytes(file, &kind, 1)) {
    return nullptr;
  }
  PLObject* object = NewValueOfKind(context, kind);
  if (object != nullptr && object->ReadBinary(context, file) != 0) {
    context->ReleaseObject(object);
    return nullptr;
  }
  return object;
}

int PLObject::WriteValueElement(PLObject* object, PLContext* context, SSystem::SXMLDocument* parent) {
  auto* element = new SSystem::SXMLDocument;
  element->m_nKind = SSystem::SXMLDocument::nodeElement;
  parent->m_arrayChildren.Add(element);
  if (object == nullptr) {
    element->m_strTag = u"null";
    return 0;
  }
  const char16_t* tag = object->GetTypeName();
  element->m_strTag = tag != nullptr ? tag : u"";
  PLValuePath path(PLValuePath::kindWrite, object);
  return path.IsEntered() ? object->WriteXml(context, element) : 1;
}

PLObject* PLObject::ReadValueElement(PLContext* context, SSystem::SXMLDocument* element) {
  ReadDepth depth;
  if (depth.TooDeep() || element == nullptr || element->m_strTag.Compare(u"null") == 0) {
    return nullptr;
  }
  PLClass* type = context->FindClass(element->m_strTag.GetString());
  if (type == nullptr || !IsValueClass(context, type)) {
    return nullptr;
  }
  PLObject* arguments = context->NewArray(0x7FFFFFFF, nullptr);
  PLObject* object = type->NewInstance(context, arguments);
  context->ReleaseObject(arguments);
  if (object != nullptr && object->ReadXml(context, element) != 0) {
    context->ReleaseObject(object);
    return nullptr;
  }
  return object;
}

}  // namespace Palimor
