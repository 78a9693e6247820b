// The kernel's Palimor side: parsing of command texts under the machine
// lock, evaluation in the kernel's context with script exceptions reported
// to the error listener and cleared, and the expansion of "%(" ")" texts.
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string_parser.h"

namespace QuillasteenGL {

// The result is borrowed, with no reference added, and is still null when there is no default
// object either.
Palimor::PLObject* QGLKernel::SelfOf(Palimor::PLObject* self) const {
  return self != nullptr ? self : m_defaultObject.Get();
}

void QGLKernel::ReportException(const char16_t* source) {
  if (m_pContext == nullptr || !m_pContext->HasException()) {
    return;
  }
  SSystem::SParserErrorTracer tracer;
  SSystem::SParserErrorInterface* listener = m_pErrorListener != nullptr ? m_pErrorListener : &tracer;
  if (source != nullptr) {
    m_pContext->ReportExceptionWithSource(listener, source);
  } else {
    m_pContext->ReportException(listener);
  }
  // The exception has to be cleared here, since the evaluators test HasException after each run: a
  // stale one would make them throw away the next good value.
  m_pContext->ClearException();
  m_pContext->SetCurrentPosition(nullptr, 0);
}

int QGLKernel::ParseScript(Palimor::PLScript* script, const char16_t* text) {
  if (m_pContext == nullptr) {
    return 1;
  }
  SSystem::SParserErrorTracer tracer;
  // The preprocessor context belongs to the machine and not to this kernel, hence the machine's
  // lock. Testing m_pContext also covers m_pMachine, as Attach and Close set the two together.
  SSystem::SCriticalSection::Scope lock(m_pMachine->GetMachineLock());
  return script->TokenizeText(m_pMachine->GetPreprocessorContext(), text != nullptr ? text : u"", &tracer);
}

Palimor::PLObject* QGLKernel::EvaluateScript(Palimor::PLScript* script, Palimor::PLObject* self) {
  if (m_pContext == nullptr || script == nullptr) {
    return nullptr;
  }
  Palimor::PLCodeStream code(script);
  Palimor::PLObject* value = m_pContext->EvaluateCode(code, SelfOf(self));
  if (m_pContext->HasException()) {
    // A value may come back along with an exception; it is released here because the caller gets
    // null and could not do it.
    m_pContext->ReleaseObject(value);
    value = nullptr;
    ReportException(nullptr);
  }
  return value;
}

Palimor::PLObject* QGLKernel::EvaluateExpression(const char16_t* text, Palimor::PLObject* self) {
  if (m_pContext == nullptr || text == nullptr) {
    return nullptr;
  }
  Palimor::PLObject* value = m_pContext->EvaluateSource(text, SelfOf(self), nullptr);
  if (m_pContext->HasException()) {
    m_pContext->ReleaseObject(value);
    value = nullptr;
    // The text is handed on so that the report can refer to the source; EvaluateScript has only a
    // parsed script and passes null.
    ReportException(text);
  }
  return value;
}

void QGLKernel::RunScript(Palimor::PLScript* script, Palimor::PLObject* self) {
  if (m_pContext == nullptr || script == nullptr) {
    return;
  }
  Palimor::PLCodeStream code(script);
  m_pContext->RunCode(code, SelfOf(self));
  ReportException(nullptr);
}

Palimor::PLScript* QGLKernel::ProvideScript(QGLCode* code, const char16_t* text) {
  VKLObject* attached = code->GetAttachedObject();
  if (attached != nullptr) {
    if (auto* script = static_cast<Palimor::PLScript*>(attached->DynamicCast(&Palimor::PLScript::m_RuntimeClass))) {
      // Once a script is attached, text is no longer looked at, so a later call with another text
      // still gets the first script.
      return script;
    }
  }
  delete attached;
  auto* script = new Palimor::PLScript;
  code->SetAttachedObject(script);
  if (text != nullptr) {
    // The parse result is not checked: a script that failed to parse stays attached too and is not
    // parsed again on the next call.
    ParseScript(script, text);
  }
  return script;
}

// Copies plain stretches whole and handles each percent sign by itself. "50%% of %(x)" with x
// giving 7 becomes "50% of 7", "%n" becomes "n", and a lone percent sign at the end is dropped. An
// expression that fails or has no text form adds nothing.
SSystem::SString QGLKernel::ExpandText(const char16_t* text, Palimor::PLObject* self) {
  SSystem::SString result;
  if (text == nullptr) {
    return result;
  }
  SSystem::SStringParser parser(text);
  const char16_t* units = parser.GetText();
  unsigned length = parser.GetTextLength();
  unsigned run = 0;
  while (parser.GetIndex() < length) {
    unsigned at = parser.GetIndex();
    if (units[at] != u'%') {
      parser.SetIndex(at + 1);
      continue;
    }
    result.Append(units + run, at - run);
    if (at + 1 < length && units[at + 1] == u'(') {
      parser.SetIndex(at + 2);
      SSystem::SString expression;
      parser.GetExpression(expression, u")");
      Palimor::PLObject* value = EvaluateExpression(expression.GetString(), self);
      SSystem::SString form;
      if (value != nullptr) {
        if (value->ToString(form)) {
          result += form;
        }
        // A value that is not null proves there is a context, as EvaluateExpression returns null
        // without one.
        m_pContext->ReleaseObject(value);
      }
    } else if (at + 1 < length) {
      result += units[at + 1];
      parser.SetIndex(at + 2);
    } else {
      parser.SetIndex(at + 1);
    }
    // The next plain stretch begins behind what was just replaced, so neither the percent sign nor
    // the expression is copied.
    run = parser.GetIndex();
  }
  result.Append(units + run, length - run);
  return result;
}

}  // namespace QuillasteenGL
