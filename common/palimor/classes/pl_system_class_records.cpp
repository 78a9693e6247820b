// The class "System": script objects serialized to XML text and to bytes and
// read back. The texts and bytes come from outside (saved states,
// documents): they read through the value records' own checks.
#include "common/palimor/classes/pl_system_natives.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_xml_document.h"

namespace Palimor {
namespace SystemNatives {

namespace {

PLObject* Argument(PLObject* const* args, int count) { return PLArguments(args, count).GetObject(0); }

// All of buffer's bytes.
SSystem::SArray<uint8_t> BytesOf(SSystem::SSmartBuffer& buffer) {
  SSystem::SArray<uint8_t> bytes;
  bytes.SetLength(static_cast<unsigned>(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.GetData(), bytes.GetLength());
  return bytes;
}

}  // namespace

// The element as UTF-8 text without declaration; an empty String when the
// object (or a value inside it, a cycle among them) does not write.
PLObject* SerializeToXml(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SXMLDocument root;
  if (PLObject::WriteValueElement(Argument(args, count), context, &root) != 0) {
    return context->NewString(u"");
  }
  SSystem::SSmartBuffer buffer;
  if (root.m_arrayChildren[0]->WriteNode(&buffer, 0, SSystem::SString::CHARSET_UTF8) != 0) {
    return context->NewString(u"");
  }
  SSystem::SArray<uint8_t> bytes = BytesOf(buffer);
  unsigned length = bytes.GetLength();
  // The writer ends the element's line; the text is the element alone.
  while (length > 0 && (bytes[length - 1] == '\r' || bytes[length - 1] == '\n')) {
    --length;
  }
  SSystem::SString text;
  text.DecodeText(SSystem::SString::CHARSET_UTF8, bytes.GetData(), static_cast<int>(length));
  return context->NewString(text.GetString(), static_cast<int>(text.GetLength()));
}

PLObject* RestoreFromXml(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SString text = PLArguments(args, count).GetString(0);
  SSystem::SArray<char> bytes;
  const char* utf8 = text.ConvertToMultiByte(bytes);
  SSystem::SXMLDocument root;
  SSystem::SParserErrorTracer quiet;
  root.ReadDocument(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? bytes.GetLength() : 0, &quiet);
  SSystem::SXMLDocument* element = FirstChildElement(&root);
  return element != nullptr ? PLObject::ReadValueElement(context, element) : nullptr;
}

// A "Uint8Pointer" over a copy of the object's record; null when it does
// not write.
PLObject* SerializeObject(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SSmartBuffer buffer;
  if (PLObject::WriteValueRecord(Argument(args, count), context, &buffer) != 0) {
    return nullptr;
  }
  SSystem::SArray<uint8_t> bytes = BytesOf(buffer);
  PLArrayBuffer* copy = NewArrayBuffer(context, bytes.GetData(), bytes.GetLength());
  if (copy == nullptr) {
    return nullptr;
  }
  return context->NewTypedArrayPointer(copy, 0, 0, -1);
}

// The bytes a typed pointer views, read as one record; anything else reads
// from no bytes.
PLObject* RestoreObject(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  PLObject* argument = Argument(args, count);
  PLTypedArrayPointer* view = AsTypedArrayPointer(argument);
  uint8_t* address = view != nullptr ? view->GetAddress() : nullptr;
  SSystem::SMemoryReferenceFile file(address, address != nullptr ? view->GetByteLength() : 0);
  return PLObject::ReadValueRecord(context, &file);
}

}  // namespace SystemNatives
}  // namespace Palimor
