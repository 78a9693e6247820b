// ZorvikGL::S3DComposerExpression: compiling and evaluating one document
// expression.
#include "common/zorvikgl/scene/plugins/s3d_composer_expression.h"

#include <vector>

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_syntax.h"
#include "common/system/s_string_parser.h"
#include "common/zorvikgl/scene/composer/s3d_composer_script_watch.h"
#include "common/zorvikgl/scene/composer/s3d_scene_debug_tracer.h"

namespace ZorvikGL {

namespace {

// The first function keyword of the token tree, or null. Groups nest only
// as deep as the tokenizer allows; the walk keeps its own stack anyway.
const Palimor::PLCode* FindFunctionLiteral(const Palimor::PLParenthesis* root) {
  // With several function literals, a group's direct tokens are all seen before those nested in
  // it, and the group pushed last is opened first. Which literal is returned matters only for the
  // position of the error message.
  std::vector<const Palimor::PLParenthesis*> groups{root};
  while (!groups.empty()) {
    const Palimor::PLParenthesis* group = groups.back();
    groups.pop_back();
    for (const Palimor::PLCode* token : group->m_tokens) {
      if (token == nullptr) {
        continue;
      }
      if (token->m_nKind == Palimor::PLCode::kindGroup) {
        groups.push_back(static_cast<const Palimor::PLParenthesis*>(token));
      } else if (token->m_nKind == Palimor::PLCode::kindKeyword &&
                 static_cast<const Palimor::PLCodeControl*>(token)->m_nKeyword == Palimor::keywordFunction) {
        return token;
      }
    }
  }
  return nullptr;
}

}  // namespace

int S3DComposerExpression::Prepare(Palimor::PLVirtualMachine* machine, const char16_t* text, void* hostValue) {
  // Readiness drops before anything can fail, so no early return leaves the previous expression
  // open to evaluation.
  m_bReady = false;
  if (machine == nullptr || m_prepared.Prepare(machine, text) != 0) {
    return 1;
  }
  const Palimor::PLCode* function = FindFunctionLiteral(m_prepared.GetScript());
  if (function == nullptr) {
    m_bReady = true;
    return 0;
  }
  SSystem::SStringParser parser(text);
  // This parser only carries the text and the position of the keyword to the tracer; a negative
  // position is reported as the start of the text.
  parser.SetIndex(function->m_nPosition > 0 ? static_cast<unsigned>(function->m_nPosition) : 0);
  S3DSceneDebugTracer tracer(S3DSceneDebugTracer::ListenerOf(hostValue));
  tracer.OnError(&parser, u"この式には関数を書けません");
  return 1;
}

Palimor::PLObject* S3DComposerExpression::Evaluate(Palimor::PLContext* context, void* hostValue,
                                                   uint32_t timeLimitMs) {
  if (context == nullptr || !m_bReady) {
    return nullptr;
  }
  S3DSceneDebugTracer tracer(S3DSceneDebugTracer::ListenerOf(hostValue));
  // The same compiled code may be evaluated many times, so each run sets the cursor back to the
  // start.
  m_prepared.GetCode().SetCursor(0);
  Palimor::PLObject* value;
  {
    // The inner scope confines the watch to the evaluation: it is finished and destroyed before
    // the exception is reported.
    S3DComposerScriptWatch watch(context, timeLimitMs);
    value = context->EvaluateCode(m_prepared.GetCode(), nullptr);
    watch.Finish();
  }
  context->ReportException(&tracer);
  // Clearing has to follow the report, which needs the exception, and keeps it from carrying over
  // into the next evaluation in the caller's context.
  context->ClearException();
  return value;
}

}  // namespace ZorvikGL
