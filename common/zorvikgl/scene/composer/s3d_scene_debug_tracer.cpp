// ZorvikGL::S3DSceneDebugTracer.
#include "common/zorvikgl/scene/composer/s3d_scene_debug_tracer.h"

#include <string>

#include "common/system/s_limits.h"
#include "common/system/s_string_parser.h"

namespace ZorvikGL {

// Turns script parser messages into text for a listener. OnError reports twice, first as separate
// fields and then as one formatted text, while OnWarning sends only the text. Both get the text
// from FormatText, which adds the source position when FindPlace has a line to show.
VKL_IMPLEMENT_INTERFACE_CLASS(S3DSceneDebugTracer, "ZorvikGL::S3DSceneDebugTracer")

namespace {

// Where the parser stands: its source, line, column and line text (without
// its line end); false when it has no line to show.
struct Place {
  SSystem::SString strSource;
  SSystem::SString strLine;
  int nLine = 0;
  int nColumn = 0;
};

// Fills place as far as it can even when it returns false for an empty line; with a null parser it
// stays at its initial values.
bool FindPlace(SSystem::SStringParser* parser, Place& place) {
  if (parser == nullptr) {
    return false;
  }
  const char16_t* source = parser->GetSourcePath();
  place.strSource = source != nullptr ? source : u"";
  place.nColumn = static_cast<int>(parser->GetIndex());
  // nColumn goes in holding the parser's index and may be changed by the call, so it has to be set
  // beforehand.
  place.nLine = parser->GetLineExcerptAt(place.strLine, &place.nColumn, SSystem::kMaxParserReportLineUnits);
  std::u16string line(place.strLine.GetString());
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) {
    line.pop_back();
  }
  place.strLine = line.c_str();
  return !line.empty();
}

SSystem::SString Number(int value) { return SSystem::SString(std::to_string(value).c_str()); }

}  // namespace

SSystem::SString S3DSceneDebugTracer::FormatText(SSystem::SStringParser* parser, const char16_t* message,
                                                 bool error) {
  SSystem::SString text(error ? u"error:" : u"");
  text += message != nullptr ? message : u"";
  text += u"\n";
  Place place;
  if (FindPlace(parser, place)) {
    text += place.strSource;
    text += u"(";
    text += Number(place.nLine);
    text += u"行 ";
    text += Number(place.nColumn);
    text += u"桁):";
    text += place.strLine;
    text += u"\n";
  }
  return text;
}

void S3DSceneDebugTracer::OnError(SSystem::SStringParser* parser, const char16_t* message) {
  if (m_pListener == nullptr) {
    return;
  }
  Place place;
  // The result is ignored on purpose: without a line to show, the listener still gets the message
  // with whatever was found.
  FindPlace(parser, place);
  m_pListener->OnScriptError(message != nullptr ? message : u"", place.strSource.GetString(), place.nLine,
                             place.strLine.GetString());
  // The text is a temporary that dies after the call, so a listener that keeps it must copy it.
  m_pListener->OnScriptText(FormatText(parser, message, true).GetString());
}

void S3DSceneDebugTracer::OnWarning(SSystem::SStringParser* parser, const char16_t* message) {
  if (m_pListener != nullptr) {
    m_pListener->OnScriptText(FormatText(parser, message, false).GetString());
  }
}

}  // namespace ZorvikGL
