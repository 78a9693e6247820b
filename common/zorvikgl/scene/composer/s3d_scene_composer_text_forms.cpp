// The number texts of composer parameters.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"

#include <limits>

#include "common/system/s_string_parser.h"

namespace ZorvikGL::S3DComposerText {

// The engine's plain "%f" picks its own digit count; the documents' "%f"
// is the fixed form with six decimals.
void AppendFixed(SSystem::SString& out, const double* values, uint32_t count) {
  SSystem::SString piece;
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) {
      out.Append(u' ');
    }
    out.Append(piece.FromReal(values[i], 6));
  }
}

void FormatMatrix(SSystem::SString& out, const S3DMatrix& m) {
  out.Empty();
  AppendFixed(out, &m.m11, 9);
}

void FormatVector(SSystem::SString& out, const S3DVector& v) {
  out.Empty();
  AppendFixed(out, &v.x, 3);
}

void FormatReals(SSystem::SString& out, const double* values, uint32_t count) {
  out.Empty();
  SSystem::SString piece;
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) {
      out.Append(u' ');
    }
    out.Append(piece.FromReal(values[i]));
  }
}

namespace {

bool ReadFromParser(SSystem::SStringParser& parser, double* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const int type = parser.IsNextNumber();
    if (type == SSystem::SStringParser::numberInvalid) {
      return false;
    }
    out[i] = parser.NextRealNumber(type);
  }
  return true;
}

// 10^n for 0 <= n <= 22, exact in a double.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The decimal digits one number may hold and still be read exactly.
constexpr int kMostExactDigits = 19;

bool IsSpace(char16_t c) { return c != 0 && SSystem::SStringParser::IsSpaceCharacter(c); }

// Letters that continue a number for the parser: hexadecimal digits (an
// exponent among them) and the radix suffixes.
bool ContinuesNumber(char16_t c) {
  return SSystem::SStringParser::HexDigitValue(c) >= 0 || c == u'h' || c == u'H' || c == u't' || c == u'T' ||
         c == u'o' || c == u'O';
}

// A plain decimal number at at (after white space and a sign, each
// optional), read as the parser reads it, with at moved past it. False,
// at unchanged, for what the parser alone reads: no number, a letter that
// continues it, more digits or decimals than a double holds exactly.
bool ReadPlainNumber(const char16_t*& at, double& out) {
  const char16_t* p = at;
  while (IsSpace(*p)) {
    ++p;
  }
  const bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') {
    ++p;
    while (IsSpace(*p)) {
      ++p;
    }
  }
  if (!SSystem::SStringParser::IsDecimalDigit(*p)) {
    return false;
  }
  uint64_t mantissa = 0;
  int significant = 0;  // leading zeros not counted
  int scale = 0;
  const auto take = [&mantissa, &significant](unsigned digit) {
    if (significant == kMostExactDigits) {
      return false;
    }
    mantissa = mantissa * 10 + digit;
    significant += mantissa != 0 ? 1 : 0;
    return true;
  };
  // The whole digits, then those after one point.
  for (unsigned digit; (digit = static_cast<unsigned>(*p) - u'0') <= 9; ++p) {
    if (!take(digit)) {
      return false;
    }
  }
  if (*p == u'.') {
    for (unsigned digit; (digit = static_cast<unsigned>(*++p) - u'0') <= 9; --scale) {
      if (!take(digit)) {
        return false;
      }
    }
  }
  // What continues a number is a digit or a letter; space and the end,
  // which mostly follow, stand below them.
  if (*p >= u'0' && ContinuesNumber(*p)) {
    return false;
  }
  double value = 0.0;
  if (mantissa != 0) {
    if (mantissa > (uint64_t{1} << 53) || scale < -22) {
      return false;
    }
    value = static_cast<double>(mantissa);
    if (scale != 0) {
      value /= kExactPowers[-scale];
    }
  }
  out = negative ? -value : value;
  at = p;
  return true;
}

}  // namespace

// Parameter texts are mostly short plain decimals; what is not goes
// through the parser from there on.
bool ReadNumbers(const char16_t* text, double* out, uint32_t count) {
  const char16_t* at = text != nullptr ? text : u"";
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadPlainNumber(at, out[i])) {
      SSystem::SStringParser parser;
      parser.AttachString(at);
      return ReadFromParser(parser, out + i, count - i);
    }
  }
  return true;
}

bool ReadNumbers(const char16_t* begin, const char16_t* end, double* out, uint32_t count) {
  SSystem::SStringParser parser;
  parser.AttachString(begin, static_cast<int>(end - begin));
  return ReadFromParser(parser, out, count);
}

bool ReadNumberList(const char16_t* text, double* out, uint32_t count) {
  SSystem::SStringParser parser;
  parser.AttachString(text);
  return parser.ParseNumberArray(out, count) == count;
}

bool ReadInteger(const char16_t* text, int32_t& out) {
  bool error = false;
  const int64_t value = SSystem::SString(text).AsInteger(10, true, &error);
  if (error || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

namespace {

// The units from at up to the next ',' (or the end), and where that ',' is
// (the end when there is none).
const char16_t* NextPart(SSystem::SString& out, const char16_t* at, const char16_t* end) {
  const char16_t* stop = at;
  while (stop < end && *stop != u',') {
    ++stop;
  }
  out.Assign(at, static_cast<int>(stop - at));
  return stop;
}

// A number at at (after optional white space and sign); at moves past it.
bool NextNumber(const char16_t*& at, const char16_t* end, double& value) {
  SSystem::SStringParser parser;
  parser.AttachString(at, static_cast<int>(end - at));
  const int type = parser.IsNextNumber();
  if (type == SSystem::SStringParser::numberInvalid) {
    return false;
  }
  value = parser.NextRealNumber(type);
  at += parser.GetIndex();
  return true;
}

}  // namespace

void ParsePoseText(S3DSceneComposer::POSE_PARAMETER& out, const char16_t* text, PoseNameLookup& names,
                   bool nameAndTime) {
  out = {};
  if (text == nullptr || *text == 0) {
    return;
  }
  const char16_t* end = text + SSystem::StringLength(text);
  SSystem::SString name;
  const char16_t* at = NextPart(name, text, end);
  out.hPose = names.FindPoseHandle(name.GetString());
  if (at == end) {
    return;
  }
  ++at;
  if (!NextNumber(at, end, out.dTime) || nameAndTime || at == end || *at != u',') {
    return;
  }
  at = NextPart(name, at + 1, end);
  out.hNextPose = names.FindPoseHandle(name.GetString());
  if (at == end) {
    return;
  }
  ++at;
  if (!NextNumber(at, end, out.dNextTime) || at == end || *at != u',') {
    return;
  }
  ++at;
  NextNumber(at, end, out.dBlend);
}

}  // namespace ZorvikGL::S3DComposerText
