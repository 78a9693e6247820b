// Palimor::PLObject: the record around one value in the binary and XML
// forms. Records are outside input: counts are checked against the bytes
// left in their record before anything is sized by them, reading never nests
// deeper than the record cap, and only classes whose values have these forms
// are made from a record (their script constructors run); any other class,
// native classes above all, reads as null before anything is constructed,
// and the record's length carries the reader past it.
#include "common/palimor/classes/pl_generic_array_class.h"
#include "common/palimor/classes/pl_hash_map_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_value_path.h"
#include "common/palimor/pl_value_record.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

namespace {

constexpr uint8_t kKindDynamicObject = 13;
constexpr uint8_t kKindObject = 14;
constexpr uint8_t kKindNull = 255;

// How deep record reads run inside one another on this thread.
class ReadDepth {
 public:
  ReadDepth() { ++t_nDepth; }
  ~ReadDepth() { --t_nDepth; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;
  bool TooDeep() const { return t_nDepth > SSystem::kMaxScriptValueRecordDepth; }

 private:
  static thread_local unsigned t_nDepth;
};

thread_local unsigned ReadDepth::t_nDepth = 0;

uint8_t RecordKind(PLContext* context, PLObject* object) {
  if (object == nullptr) {
    return kKindNull;
  }
  int32_t type = object->GetTypeCode();
  if (type >= typeNumber && type <= typePointer) {
    return static_cast<uint8_t>(type);
  }
  PLClass* owner = object->GetClass();
  return owner == nullptr || owner == context->GetBuiltins().pHashMap ? kKindDynamicObject : kKindObject;
}

// The values a record makes without a class name.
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
    case typeReference:
      return context->NewReference(nullptr);
    case typePointer:
      return context->NewPointer(nullptr, nullptr);
    case kKindDynamicObject:
      return new PLDynamicObject(context->GetBuiltins().pHashMap, typeDynamicObject);
    default:
      return nullptr;
  }
}

// Numbers, texts, booleans and arrays.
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

// Core classes that are plain classes today but whose values are memory
// views, not member tables.
bool IsMemoryClass(PLContext* context, PLClass* type) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  if (type == builtins.pArrayBuffer || type == builtins.pStructure) {
    return true;
  }
  for (PLClass* pointer : builtins.typedPointers) {
    if (type == pointer) {
      return true;
    }
  }
  return false;
}

// A new instance of type for a record to fill: null when its values have no
// record form (nothing constructed then) or when its constructor raised.
PLObject* NewRecordInstance(PLContext* context, PLClass* type) {
  if (type == nullptr || !HasValueForm(context, type)) {
    return nullptr;
  }
  bool raisedBefore = context->HasException();
  PLObject* arguments = context->NewArray(0x7FFFFFFF, nullptr);
  PLObject* object = type->NewInstance(context, arguments);
  context->ReleaseObject(arguments);
  if (!raisedBefore && context->HasException()) {
    context->ReleaseObject(object);
    return nullptr;
  }
  return object;
}

// The class named by a kind-14 record; false for a short or oversized name.
bool ReadClassName(SSystem::SFileInterface* file, SSystem::SString& name) {
  return ReadRecordText(file, name, SSystem::kMaxObjectClassNameUnits);
}

bool IsHashMapKind(PLClass* type) { return type->DynamicCast(&PLDynamicObjectClass::m_RuntimeClass) != nullptr; }

// How many derived classes (T[], HashMap<T>) one record's class name may
// make inside one another.
constexpr int kMaxDerivedClassSteps = 16;

// The class of a record's name. Typed maps ("HashMap<T>", the class of
// nested object literals) and array classes ("T[]") are made on first use,
// so a machine that has not made one yet makes it from classes that exist:
// a bounded number per record and over the machine's life, and never from a
// type text to tokenize.
PLClass* FindRecordClass(PLContext* context, const SSystem::SString& name, int steps = 0) {
  if (name.IsEmpty()) {
    return nullptr;
  }
  if (PLClass* found = context->FindClass(name.GetString())) {
    return found;
  }
  PLVirtualMachine* machine = context->GetMachine();
  unsigned length = name.GetLength();
  if (machine == nullptr || steps >= kMaxDerivedClassSteps) {
    return nullptr;
  }
  if (length > 2 && name[length - 2] == u'[' && name[length - 1] == u']') {
    PLClass* element = FindRecordClass(context, SSystem::SString(name.GetString(), static_cast<int>(length - 2)),
                                       steps + 1);
    return element != nullptr ? machine->GetRecordArrayClass(element) : nullptr;
  }
  constexpr unsigned kPrefix = 8;  // "HashMap<"
  if (length <= kPrefix + 1 || name.Find(u"HashMap<") != 0 || name[length - 1] != u'>') {
    return nullptr;
  }
  SSystem::SString inner(name.GetString() + kPrefix, static_cast<int>(length - kPrefix - 1));
  PLClass* valueClass = FindRecordClass(context, inner, steps + 1);
  return valueClass != nullptr ? machine->GetRecordHashMapClass(valueClass) : nullptr;
}

// A typed map's class name is no XML name: its element is a "HashMap"
// element that names the class in "class".
constexpr const char16_t* kMapClassAttribute = u"class";

}  // namespace

bool HasValueForm(PLContext* context, PLClass* type) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  for (PLClass* step = type; step != nullptr; step = step->GetBaseClass()) {
    if (IsValueClass(context, step) || step == builtins.pObject ||
        step->DynamicCast(&PLDynamicObjectClass::m_RuntimeClass) != nullptr) {
      return true;
    }
    // Script classes are plain classes; every native class has a kind of
    // its own.
    if (step->GetRuntimeClass() != &PLClass::m_RuntimeClass || IsMemoryClass(context, step)) {
      return false;
    }
  }
  return false;
}

int PLObject::WriteValueRecord(PLObject* object, PLContext* context, SSystem::SFileInterface* file) {
  // The length field is written as 0 with the kind, and set once the
  // contents are written.
  uint64_t start = file->GetPosition();
  uint64_t contents = start + 4;
  uint8_t kind = RecordKind(context, object);
  const uint8_t head[5] = {0, 0, 0, 0, kind};
  bool written = WriteRecordBytes(file, head, sizeof head);
  if (written && kind == kKindObject) {
    const SSystem::SString& name = object->GetClass()->GetNameString();
    written = WriteRecordText(file, name.GetString(), name.GetLength());
  }
  int result = written ? 0 : 1;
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
  written = WriteRecordU32(file, static_cast<uint32_t>(end - contents));
  file->Seek(static_cast<int64_t>(end), SSystem::SFileInterface::SeekBegin);
  return written ? 0 : 1;
}

namespace {

// The value of a record's kind, the kind byte read: null for a kind without
// values, a class without the record forms, or contents that do not read.
PLObject* ReadValueOfKind(PLContext* context, SSystem::SFileInterface* file, uint8_t kind) {
  PLObject* object;
  if (kind == kKindObject) {
    SSystem::SString name;
    if (!ReadClassName(file, name)) {
      return nullptr;
    }
    object = NewRecordInstance(context, FindRecordClass(context, name));
  } else {
    object = NewValueOfKind(context, kind);
  }
  if (object != nullptr && object->ReadBinary(context, file) != 0) {
    context->ReleaseObject(object);
    return nullptr;
  }
  return object;
}

}  // namespace

PLObject* PLObject::ReadValueRecord(PLContext* context, SSystem::SFileInterface* file) {
  // The length field and the kind byte in one read; a record of length 0
  // has no kind, and whatever was read past it is left behind below.
  uint8_t head[5];
  unsigned got = file != nullptr ? file->Read(head, sizeof head) : 0;
  if (got < 4) {
    return nullptr;
  }
  uint32_t length = uint32_t{head[0]} | uint32_t{head[1]} << 8 | uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24;
  uint64_t contents = file->GetPosition() - (got - 4);
  PLObject* object = nullptr;
  {
    PLRecordScope scope(file, contents + length);
    ReadDepth depth;
    if (got == sizeof head && !depth.TooDeep()) {
      object = ReadValueOfKind(context, file, head[4]);
    }
  }
  file->Seek(static_cast<int64_t>(contents + length), SSystem::SFileInterface::SeekBegin);
  return object;
}

PLObject* PLObject::ReadValueBody(PLContext* context, SSystem::SFileInterface* file) {
  ReadDepth depth;
  uint8_t kind;
  if (depth.TooDeep() || !ReadRecordBytes(file, &kind, 1)) {
    return nullptr;
  }
  return ReadValueOfKind(context, file, kind);
}

int PLObject::WriteValueElement(PLObject* object, PLContext* context, SSystem::SXMLDocument* parent) {
  if (object == nullptr) {
    AppendChildElement(parent, u"null");
    return 0;
  }
  int32_t type = object->GetTypeCode();
  PLClass* owner = object->GetClass();
  bool typedMap = type == typeDynamicObject && owner != nullptr && owner != context->GetBuiltins().pHashMap &&
                  IsHashMapKind(owner);
  const char16_t* tag = type == typeReference ? u"Reference"
                        : type == typePointer ? u"Pointer"
                        : typedMap            ? u"HashMap"
                                              : object->GetTypeName();
  SSystem::SXMLDocument* element = AppendChildElement(parent, tag != nullptr ? tag : u"");
  if (typedMap) {
    element->SetAttrString(kMapClassAttribute, owner->GetQualifiedName().GetString());
  }
  PLValuePath path(PLValuePath::kindWrite, object);
  return path.IsEntered() ? object->WriteXml(context, element) : 1;
}

PLObject* PLObject::ReadValueElement(PLContext* context, SSystem::SXMLDocument* element) {
  ReadDepth depth;
  if (depth.TooDeep() || element == nullptr || element->m_strTag.Compare(u"null") == 0) {
    return nullptr;
  }
  PLObject* object = nullptr;
  if (element->m_strTag.Compare(u"Pointer") == 0) {
    object = context->NewPointer(nullptr, nullptr);
  } else if (element->m_strTag.Compare(u"Reference") == 0) {
    object = context->NewReference(nullptr);
  } else if (element->m_strTag.Compare(u"Boolean") == 0) {
    // A boolean's element carries its value's type name, which names no
    // class.
    object = context->NewBoolean(false);
  } else if (element->m_strTag.Compare(u"HashMap") == 0 && element->FindAttribute(kMapClassAttribute) != nullptr) {
    PLClass* type = FindRecordClass(context, element->GetAttrString(kMapClassAttribute));
    object = NewRecordInstance(context, type != nullptr ? type : context->GetBuiltins().pHashMap);
  } else {
    object = NewRecordInstance(context, FindRecordClass(context, element->m_strTag));
  }
  if (object != nullptr && object->ReadXml(context, element) != 0) {
    context->ReleaseObject(object);
    return nullptr;
  }
  return object;
}

}  // namespace Palimor
