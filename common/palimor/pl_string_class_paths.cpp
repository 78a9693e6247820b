// The class "String": charset names and codes, C and CSV escapes and the
// path methods (separators are '/', '\' and the method's sep).
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_string_class.h"
#include "common/palimor/pl_string_natives.h"

namespace Palimor {

namespace {

using StringNatives::Kind;
using StringNatives::NewResult;
using StringNatives::ThisString;

constexpr const char16_t* kCharsetNames[] = {u"shift_jis", u"utf-8", u"iso-2022-jp", u"euc-jp", u"utf-16", u""};

bool IsSeparator(char16_t unit, char16_t separator) { return unit == u'/' || unit == u'\\' || unit == separator; }

void FileNamePart(SSystem::SString& text, char16_t separator) {
  unsigned start = 0;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    if (IsSeparator(text[i], separator)) {
      start = i + 1;
    }
  }
  text = text.Middle(start);
}

void FileExtensionPart(SSystem::SString& text, char16_t separator) {
  FileNamePart(text, separator);
  int dot = -1;
  for (unsigned i = 0; i < text.GetLength() && text[i] != 0; ++i) {
    if (text[i] == u'.') {
      dot = static_cast<int>(i);
    }
  }
  text = dot < 0 ? SSystem::SString() : text.Middle(static_cast<unsigned>(dot) + 1);
}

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
    char16_t unit = text[i];
    quoted = quoted || unit < 32 || unit == u'"' || unit == u',';
    field += unit;
    if (unit == u'"') {
      field += unit;
    }
  }
  field += u'"';
  text = quoted ? field : text.Left(length);
})

PLObject* GetEncodingName(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  int32_t code = PLArguments(args, count).GetInt(0, 0);
  bool known = code >= 0 && code < static_cast<int32_t>(std::size(kCharsetNames)) - 1;
  return context->NewString(known ? kCharsetNames[code] : u"");
}

PLObject* GetEncodingType(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  SSystem::SString name = PLArguments(args, count).GetString(0);
  return context->NewInteger(SSystem::SString::GetCharsetCode(name.GetString()), integerInt64);
}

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
    {u"getEncodingName", u"String", u"int encoding", &GetEncodingName, Kind::classFunction, nullptr},
    {u"getEncodingType", u"int", u"String encoding", &GetEncodingType, Kind::classFunction, nullptr},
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
