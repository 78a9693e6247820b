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

}  // namespace

bool ReadNumbers(const char16_t* text, double* out, uint32_t count) {
  SSystem::SStringParser parser;
  parser.AttachString(text);
  return ReadFromParser(parser, out, count);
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
