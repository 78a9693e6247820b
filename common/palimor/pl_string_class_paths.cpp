// The class "String": charset names and codes, text to and from bytes held
// in typed pointers, C and CSV escapes and the path methods (separators are
// '/', '\' and the method's sep).
#include <cstring>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_string_class.h"
#include "common/palimor/pl_string_natives.h"
#include "common/palimor/pl_typed_array_pointer.h"

namespace Palimor {

namespace {

using StringNatives::Kind;
using StringNatives::NewResult;
using StringNatives::ThisString;

// Gives the script class String its charset lookups, byte conversions, escapes and path methods as
// native callbacks listed in one table. Path and escape callbacks are made by
// PL_STRING_TEXT_METHOD: ChangedText hands them the text of `this`, and the body rewrites it in
// place. Conversions from bytes first pass through PointerBytes, which checks the pointer and
// count, and then through a converter run by TextOfBytes. Conversions to bytes start from `this`
// and end in NewBytePointer. After an error has been raised a callback returns null, so callers
// must stop on null without raising again.
constexpr const char16_t* kCharsetNames[] = {u"shift_jis", u"utf-8", u"iso-2022-jp", u"euc-jp", u"utf-16", u""};

// Both slashes separate whatever the script passes, so the separator argument can only add a third
// one. The default '\' adds nothing.
bool IsSeparator(char16_t unit, char16_t separator) { return unit == u'/' || unit == u'\\' || unit == separator; }

// Keeps what follows the last separator: "a/b\c.txt" moves start to 2, then to 4, and leaves
// "c.txt". Without a separator start stays 0 and the whole text is kept.
void FileNamePart(SSystem::SString& text, char16_t separator) {
  unsigned start = 0;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    if (IsSeparator(text[i], separator)) {
      start = i + 1;
    }
  }
  text = text.Middle(start);
}

// The directories are cut off first, so that a dot in a folder name is not taken for the
// extension: "a.b/c" becomes "c", which has no dot, and the result is empty. The last dot wins:
// "x.tar.gz" has it at 5 and gives "gz".
void FileExtensionPart(SSystem::SString& text, char16_t separator) {
  FileNamePart(text, separator);
  // -1 means no dot was seen. Index 0 is a real position, so ".abc" gives "abc".
  int dot = -1;
  for (unsigned i = 0; i < text.GetLength() && text[i] != 0; ++i) {
    if (text[i] == u'.') {
      dot = static_cast<int>(i);
    }
  }
  text = dot < 0 ? SSystem::SString() : text.Middle(static_cast<unsigned>(dot) + 1);
}

// Removes every separator left at the end of the directory, so "a/b//" would become "a/b". A
// directory made only of separators ends up empty, because the loop runs until end is 0.
void FileDirectoryPart(SSystem::SString& text, char16_t separator) {
  text = text.GetFileDirectoryPart(separator);
  unsigned end = text.GetLength();
  while (end > 0 && IsSeparator(text[end - 1], separator)) {
    --end;
  }
  text = text.Left(end);
}

// The separator argument at index: '\' when it is absent.
char16_t Separator(const PLArguments& arguments, int index) { return arguments.GetChar(index, u'\\'); }

// The bodies in these macros become lambdas that are passed as plain function pointers, so they
// can use only text and arguments and cannot capture anything. The false means that `this` has to
// be a String; other values with a text form are not accepted.
PL_STRING_TEXT_METHOD(GetFileNamePart, u"getFileNamePart", false, FileNamePart(text, Separator(arguments, 0)))
PL_STRING_TEXT_METHOD(GetFileExtensionPart, u"getFileExtensionPart", false, FileExtensionPart(text, Separator(arguments, 0)))
PL_STRING_TEXT_METHOD(GetFileDirectoryPart, u"getFileDirectoryPart", false, FileDirectoryPart(text, Separator(arguments, 0)))
PL_STRING_TEXT_METHOD(GetFileTitlePart, u"getFileTitlePart", false, text = text.GetFileTitlePart(Separator(arguments, 0)))
PL_STRING_TEXT_METHOD(GetFileDrivePart, u"getFileDrivePart", false, text = text.GetDrivePart(Separator(arguments, 0)))
PL_STRING_TEXT_METHOD(OffsetFilePath, u"offsetFilePath", false,
                      text = text.CombinePath(arguments.GetString(0).GetString(), Separator(arguments, 1)))
PL_STRING_TEXT_METHOD(RelativeFilePath, u"relativeFilePath", false, {
  int32_t limit = arguments.GetInt(1, 5);
  text = text.GetRelativePath(arguments.GetString(0).GetString(), limit < 0 ? 0u : static_cast<unsigned>(limit),
                              Separator(arguments, 2));
})
PL_STRING_TEXT_METHOD(NormalizeFilePath, u"normalizeFilePath", false, text.NormalizePath(Separator(arguments, 0)))
PL_STRING_TEXT_METHOD(DecodeCLangString, u"decodeCLangString", false, {
  SSystem::SString decoded;
  decoded.DecodeCLangString(text.GetString());
  text = decoded;
})
PL_STRING_TEXT_METHOD(EncodeCLangString, u"encodeCLangString", false, {
  SSystem::SString encoded;
  encoded.EncodeCLangString(text.GetString());
  text = encoded;
})
PL_STRING_TEXT_METHOD(DecodeCsvString, u"decodeCSVString", false, {
  SSystem::SString decoded;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    // The first quote of a pair is copied here and the second is skipped below, so a""b becomes
    // a"b. A quote without a neighbour is copied unchanged, and three in a row give two.
    decoded += text[i];
    if (text[i] == u'"' && i + 1 < text.GetLength() && text[i + 1] == u'"') {
      ++i;
    }
  }
  text = decoded;
})
PL_STRING_TEXT_METHOD(EncodeCsvString, u"encodeCSVString", false, {
  unsigned length = TextUpToZero(text);
  bool quoted = false;
  SSystem::SString field(u"\"");
  for (unsigned i = 0; i < length; ++i) {
    // The quoted form is built in the same pass that decides whether it is needed. If quoted stays
    // false, the field is dropped and the plain text is returned.
    char16_t unit = text[i];
    // Control units below 32, which include tab and line breaks, force quotes, as do a quote and a
    // comma. A space is 32 and does not.
    quoted = quoted || unit < 32 || unit == u'"' || unit == u',';
    field += unit;
    if (unit == u'"') {
      // A quote inside the field is written twice, so a"b comes out as "a""b".
      field += unit;
    }
  }
  field += u'"';
  text = quoted ? field : text.Left(length);
})

PLObject* GetEncodingName(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  int32_t code = PLArguments(args, count).GetInt(0, 0);
  // The last entry of the table is the empty name and is left out by the - 1, so the known codes
  // are 0 to 4. A negative or larger code gives the empty String and raises nothing.
  bool known = code >= 0 && code < static_cast<int32_t>(std::size(kCharsetNames)) - 1;
  return context->NewString(known ? kCharsetNames[code] : u"");
}

// The reverse of GetEncodingName: the code comes from SString's own lookup and not from
// kCharsetNames, so a change to the names in one place has to be matched in the other.
PLObject* GetEncodingType(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SString name = PLArguments(args, count).GetString(0);
  return context->NewInteger(SSystem::SString::GetCharsetCode(name.GetString()), integerInt64);
}

// --- bytes in typed pointers

// The bytes of a pointer argument that a method reads.
struct ByteRange {
  // Missing and a ready range of length 0 are kept apart because AnalyzeEncoding answers them
  // differently. Raised means the exception is already set and the caller has only to return null.
  enum State { missing, ready, raised } state = missing;
  const unsigned char* bytes = nullptr;
  int length = 0;
};

// The pointer at index with the byte count at index + 1: a negative count
// runs to the first 0 byte of the view (or its end), a count past the view
// raises "引数がバッファ長を超えています". A missing value, one that is no
// typed pointer or one without a buffer is missing.
ByteRange PointerBytes(PLContext* context, const PLArguments& arguments, int index) {
  // Stands in as the address of an empty view, so that memchr and the converters get a valid
  // pointer even when there are 0 bytes to read.
  static const unsigned char kNoBytes[1] = {0};
  ByteRange range;
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(arguments.GetObject(index));
  if (pointer == nullptr || pointer->GetBuffer() == nullptr) {
    return range;
  }
  uint32_t viewed = pointer->GetByteLength();
  const unsigned char* bytes = viewed != 0 ? pointer->GetAddress() : kNoBytes;
  int32_t count = arguments.GetInt(index + 1, -1);
  // The test for a positive count comes first because a negative one cast to unsigned would look
  // far too large and raise. With 4 bytes in view, a count of 4 passes, 5 raises, and 0 gives an
  // empty ready range.
  if (count > 0 && static_cast<uint32_t>(count) > viewed) {
    RaiseNative(context, u"引数がバッファ長を超えています", u"IndexOutOfBoundsException");
    range.state = ByteRange::raised;
    return range;
  }
  // For the bytes 41 42 00 43 a count of -1 gives length 2, with the 0 itself left out. With no 0
  // among them the length is all 4.
  if (count < 0) {
    const void* zero = std::memchr(bytes, 0, viewed);
    count = static_cast<int32_t>(zero != nullptr ? static_cast<const unsigned char*>(zero) - bytes : viewed);
  }
  // The range points into the buffer's own memory; nothing is copied or retained here. Use it
  // before anything can resize or release that buffer.
  range.state = ByteRange::ready;
  range.bytes = bytes;
  range.length = count;
  return range;
}

// A Uint8Pointer over a new buffer holding the bytes.
PLObject* NewBytePointer(PLContext* context, const SSystem::SArray<unsigned char>& bytes) {
  PLArrayBuffer* buffer = NewArrayBuffer(context, bytes.GetData(), bytes.GetLength());
  if (buffer == nullptr) {
    return RaiseNative(context, u"ArrayBuffer のメモリを確保できません");
  }
  return context->NewTypedArrayPointer(buffer, elementUint8, 0, -1);
}

// A missing pointer answers CHARSET_UNKNOWN without running the detection, while an empty but
// present view still goes through DetectCharset.
PLObject* AnalyzeEncoding(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  ByteRange range = PointerBytes(context, PLArguments(args, count), 0);
  if (range.state == ByteRange::raised) {
    return nullptr;
  }
  int code = range.state == ByteRange::missing
                 ? SSystem::SString::CHARSET_UNKNOWN
                 : SSystem::SString::DetectCharset(reinterpret_cast<const char*>(range.bytes), range.length);
  return context->NewInteger(code, integerInt64);
}

PLObject* EncodeTo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"encodeTo");
  if (string == nullptr) {
    return nullptr;
  }
  const SSystem::SString& text = string->GetText();
  SSystem::SArray<unsigned char> bytes;
  // The text pointer may be null, so an empty literal is passed in its place. An absent encoding
  // argument means code 0, the same default that GetEncodingName uses.
  SSystem::SString::EncodeText(bytes, PLArguments(args, count).GetInt(0, 0), text.GetString() ? text.GetString() : u"",
                               static_cast<int>(text.GetLength()));
  return NewBytePointer(context, bytes);
}

// The class functions that turn a pointer's bytes into a String: the empty
// String for a missing pointer, null after a raise.
using BytesToText = void (*)(SSystem::SString& text, const PLArguments& arguments, const ByteRange& range);

// The byte count is read from the argument after pointerIndex, so a method's parameters must keep
// the pointer and its length side by side. Converters run only on a ready range and may rely on
// bytes being non-null.
PLObject* TextOfBytes(PLContext* context, PLObject* const* args, int count, int pointerIndex, BytesToText convert) {
  PLArguments arguments(args, count);
  ByteRange range = PointerBytes(context, arguments, pointerIndex);
  if (range.state == ByteRange::raised) {
    return nullptr;
  }
  SSystem::SString text;
  if (range.state == ByteRange::ready) {
    convert(text, arguments, range);
  }
  return NewResult(context, text);
}

// The encoding comes first in the script signature, which puts the pointer at index 1 and its
// length at index 2.
PLObject* Decode(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return TextOfBytes(context, args, count, 1, [](SSystem::SString& text, const PLArguments& arguments, const ByteRange& range) {
    text.DecodeText(arguments.GetInt(0, 0), range.bytes, range.length);
  });
}

PLObject* EncodeBase64(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return TextOfBytes(context, args, count, 0, [](SSystem::SString& text, const PLArguments&, const ByteRange& range) {
    text.EncodeBase64(range.bytes, static_cast<unsigned>(range.length));
  });
}

PLObject* EncodeHex(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return TextOfBytes(context, args, count, 0, [](SSystem::SString& text, const PLArguments&, const ByteRange& range) {
    // Being static, the digits can be used in the lambda without a capture, which keeps it
    // convertible to BytesToText.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int i = 0; i < range.length; ++i) {
      // The high half of the byte is written first, so 0x4F gives "4F" and the text is twice as
      // long as the range.
      text += kDigits[range.bytes[i] >> 4];
      text += kDigits[range.bytes[i] & 15];
    }
  });
}

// The const methods that turn `this`'s text into bytes.
using TextToBytes = int (*)(SSystem::SArray<unsigned char>& out, const char16_t* text, int length);

// The shared path of decodeBase64 and decodeHex. The method name is used only for the error raised
// when `this` is not a String.
PLObject* BytesOfText(PLContext* context, PLObject* self, const char16_t* method, TextToBytes convert) {
  PLString* string = ThisString(context, self, method);
  if (string == nullptr) {
    return nullptr;
  }
  const SSystem::SString& text = string->GetText();
  SSystem::SArray<unsigned char> bytes;
  convert(bytes, text.GetString() ? text.GetString() : u"", static_cast<int>(text.GetLength()));
  return NewBytePointer(context, bytes);
}

PLObject* DecodeBase64(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return BytesOfText(context, self, u"decodeBase64", &SSystem::SString::DecodeBase64);
}

PLObject* DecodeHex(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return BytesOfText(context, self, u"decodeHex", &SSystem::SString::DecodeHexText);
}

// Each row pairs a script signature with its callback. Defaults such as nAscendLimit = 5, nLength
// = -1 or the '\' separator appear both here and in the callbacks, so change them together.
// Callbacks marked classFunction ignore self; those marked constMethod read it.
const StringNatives::Method kEncodingMethods[] = {
    {u"getFileNamePart", u"String", u"char sep = '\\\\'", &GetFileNamePart, Kind::constMethod, nullptr},
    {u"getFileExtensionPart", u"String", u"char sep = '\\\\'", &GetFileExtensionPart, Kind::constMethod, nullptr},
    {u"getFileDirectoryPart", u"String", u"char sep = '\\\\'", &GetFileDirectoryPart, Kind::constMethod, nullptr},
    {u"getFileTitlePart", u"String", u"char sep = '\\\\'", &GetFileTitlePart, Kind::constMethod, nullptr},
    {u"getFileDrivePart", u"String", u"char sep = '\\\\'", &GetFileDrivePart, Kind::constMethod, nullptr},
    {u"offsetFilePath", u"String", u"String sOffsetPath, char sep = '\\\\'", &OffsetFilePath, Kind::constMethod,
     nullptr},
    {u"relativeFilePath", u"String", u"String sFullPath, int nAscendLimit = 5, char sep = '\\\\'", &RelativeFilePath,
     Kind::constMethod, nullptr},
    {u"normalizeFilePath", u"String", u"char sep = '\\\\'", &NormalizeFilePath, Kind::constMethod, nullptr},
    {u"getEncodingName", u"String", u"int encoding = 0", &GetEncodingName, Kind::classFunction, nullptr},
    {u"getEncodingType", u"int", u"String encoding = \"\"", &GetEncodingType, Kind::classFunction, nullptr},
    {u"analyzeEncoding", u"int", u"Uint8Pointer ptrSrc = null, int nLength = -1", &AnalyzeEncoding, Kind::classFunction,
     nullptr},
    {u"encodeTo", u"Uint8Pointer", u"int encoding = 0", &EncodeTo, Kind::constMethod, nullptr},
    {u"decode", u"String", u"int encoding = 0, Uint8Pointer ptrSrc = null, int nLength = -1", &Decode, Kind::classFunction,
     nullptr},
    {u"encodeBase64", u"String", u"Uint8Pointer ptrSrc, int nLength = -1", &EncodeBase64, Kind::classFunction,
     nullptr},
    {u"decodeBase64", u"Uint8Pointer", nullptr, &DecodeBase64, Kind::constMethod, nullptr},
    {u"encodeHex", u"String", u"Uint8Pointer ptrSrc, int nLength = -1", &EncodeHex, Kind::classFunction, nullptr},
    {u"decodeHex", u"Uint8Pointer", nullptr, &DecodeHex, Kind::constMethod, nullptr},
    {u"decodeCLangString", u"String", nullptr, &DecodeCLangString, Kind::constMethod, nullptr},
    {u"encodeCLangString", u"String", nullptr, &EncodeCLangString, Kind::constMethod, nullptr},
    {u"decodeCSVString", u"String", nullptr, &DecodeCsvString, Kind::constMethod, nullptr},
    {u"encodeCSVString", u"String", nullptr, &EncodeCsvString, Kind::constMethod, nullptr},
};

}  // namespace

void PLStringClass::DefineEncodingMembers(PLContext* context) {
  DefineNativeMethods(context, this, kEncodingMethods, std::size(kEncodingMethods));
}

}  // namespace Palimor
