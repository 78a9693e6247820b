// ZorvikGL::S3DSceneDebugTracer: the sink of the parser diagnostics of the
// expressions and scripts that a composition runs (timeline commands, flag
// expressions). It passes each error and message on to one listener given by
// its user, the host of the composition (the composition's host value, when
// the host set one, is such a listener); with no listener nothing is
// reported.
//
// An error reaches the listener twice: as its parts (message, source name,
// line, line text) and as one text, "error:<message>\n<source>(<line>行
// <column>桁):<line text>\n", or "error:<message>\n" when the parser has no
// line to show; a message only as text, the same without "error:".
#pragma once

#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneDebugTracer : public SSystem::SParserErrorInterface {
  VKL_DECLARE_INTERFACE_CLASS(S3DSceneDebugTracer, SSystem::SParserErrorInterface)

 public:
  // What a host implements to hear the diagnostics. line is 1-based (0 when
  // not known); texts are never null.
  class ZORVIK_API Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnScriptError(const char16_t* message, const char16_t* source, int line,
                               const char16_t* lineText) = 0;
    virtual void OnScriptText(const char16_t* text) = 0;
  };

  explicit S3DSceneDebugTracer(Listener* listener) : m_pListener(listener) {}
  // The listener a composition's host value stands for (null stays null).
  static Listener* ListenerOf(void* hostValue) { return static_cast<Listener*>(hostValue); }

  void OnError(SSystem::SStringParser* parser, const char16_t* message) override;
  // The parsers' warnings are the tracer's messages.
  void OnWarning(SSystem::SStringParser* parser, const char16_t* message) override;

  // The text given to the listener for message at the parser's place.
  static SSystem::SString FormatText(SSystem::SStringParser* parser, const char16_t* message, bool error);

 private:
  Listener* m_pListener;
};

}  // namespace ZorvikGL
