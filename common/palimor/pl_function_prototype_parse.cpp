// Palimor::PLFunctionPrototype: parameter lists from tokens and texts, and
// back to text.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

namespace {

// Turns parameter lists into a prototype's types, names and defaults, and writes them back as
// source text. ParseArguments tokenizes a text and then joins the path of callers that already
// have tokens: ParseParameterList, which clears the note that Accepts relies on, lets
// ParseParameters read the list, and makes the note again. An error is reported through Fail,
// which works without a listener too and answers 1; parameters read before the error stay in the
// arrays.
int Fail(SSystem::SParserErrorInterface* listener, const char16_t* message) {
  if (listener != nullptr) {
    SSystem::SStringParser empty;
    listener->OnError(&empty, message);
  }
  return 1;
}

}  // namespace

int PLFunctionPrototype::ParseArguments(PLContext* context, const char16_t* text,
                                        SSystem::SParserErrorInterface* listener) {
  m_paramTypes.SetLength(0);
  m_paramNames.RemoveAll();
  DropParameterLayout();
  if (text == nullptr) {
    NoteParameterTypes();
    return 0;
  }
  PLScript script;
  PLSourceParser parser(text);
  PLVirtualMachine* machine = context->GetMachine();
  if (machine != nullptr) {
    // Held for the tokenizing alone: the scope closes before ParseParameterList evaluates any
    // default.
    SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
    script.TokenizeInto(&script, machine->GetPreprocessorContext(), 0, parser, listener);
  } else {
    script.TokenizeInto(&script, context, 0, parser, listener);
  }
  PLCodeStream code(&script);
  return ParseParameterList(context, code, listener);
}

int PLFunctionPrototype::ParseParameterList(PLContext* context, PLCodeStream& code,
                                            SSystem::SParserErrorInterface* listener) {
  // Defaults are evaluated while the list grows: no note holds meanwhile.
  m_nUntypedCount = -1;
  const int result = ParseParameters(context, code, listener);
  // Made after a failed parse as well, so that it fits the types added before the error.
  NoteParameterTypes();
  return result;
}

void PLFunctionPrototype::NoteParameterTypes() {
  const int32_t count = GetParameterCount();
  for (int32_t i = 0; i < count; ++i) {
    if (m_paramTypes[i] != nullptr) {
      // No parameter count equals -1, so Accepts goes on to test the types.
      m_nUntypedCount = -1;
      return;
    }
  }
  // An empty list notes 0, and a call without arguments is then accepted at once.
  m_nUntypedCount = count;
}

int PLFunctionPrototype::ParseParameters(PLContext* context, PLCodeStream& code,
                                         SSystem::SParserErrorInterface* listener) {
  m_paramTypes.SetLength(0);
  m_paramNames.RemoveAll();
  // A layout must go with its names: after "a" is parsed again as "b" the count is still 1, so the
  // count check in GetParameterLayout would let the old layout through.
  DropParameterLayout();
  if (code.NextKeyword(keywordVoid) != nullptr) {
    return code.Peek() == nullptr ? 0 : Fail(listener, u"void 指定の書式が不正です");
  }
  for (unsigned index = 0;; ++index) {
    // Reached at once for an empty list, and after the last parameter or comma otherwise.
    if (code.Peek() == nullptr) {
      return 0;
    }
    if (code.NextSymbol(u"...") != nullptr) {
      if (code.Peek() != nullptr) {
        return Fail(listener, u"引数が ... で終わっていません");
      }
      m_nFlags |= flagVariadic;
      return 0;
    }
    PLClass* type = context->ParseDeclarationType(code);
    PLCodeSymbol* name = code.NextSymbol(nullptr);
    if (name == nullptr) {
      return Fail(listener, u"引数名が指定されていません");
    }
    if (code.NextOperator(operatorAssign) != nullptr) {
      // What the expression stands for now, as a variable keeps it: a
      // variable's own cell would make each call read the variable as it is
      // then, and hold that scope's cell.
      PLObject* value = context->TakeKeptValue(context->Evaluate(code, 1));
      if (context->HasException()) {
        context->ReportException(listener);
        context->ClearException();
      }
      // The array reaches only as far as the last default. For "a, b = 1" it grows from 0 to 2
      // when index is 1, and slot 0 has to read as null, which GetDefault answers as no default.
      if (m_defaults.GetLength() <= index) {
        m_defaults.SetLength(index + 1);
      }
      PLObject::Release(m_defaults[index]);
      m_defaults[index] = value;
    }
    if (code.Peek() != nullptr && code.NextOperator(operatorComma) == nullptr) {
      return Fail(listener, u"引数が ',' で区切られていません");
    }
    // Type and name are added together, and only once the separator is found right, so equal
    // indexes in both arrays mean the same parameter. A null type is stored too and means untyped.
    m_paramTypes.Add(type);
    m_paramNames.Add(new SSystem::SString(name->m_strName));
  }
}

SSystem::SString PLFunctionPrototype::FormatParameterList() const {
  SSystem::SString text;
  for (unsigned i = 0; i < m_paramTypes.GetLength(); ++i) {
    if (i != 0) {
      text += u", ";
    }
    // Types may outnumber names in a prototype filled by hand; such a parameter is written as its
    // type alone, without a trailing space.
    const SSystem::SString* name = i < m_paramNames.GetLength() ? m_paramNames[i] : nullptr;
    if (PLClass* type = m_paramTypes[i]) {
      text += type->GetQualifiedName();
      if (name != nullptr && !name->IsEmpty()) {
        text += u' ';
      }
    }
    if (name != nullptr) {
      text += *name;
    }
    if (PLObject* value = GetDefault(static_cast<int32_t>(i))) {
      SSystem::SString initializer = PLClass::FormatInitializer(value);
      if (!initializer.IsEmpty()) {
        text += u" = ";
        text += initializer;
      }
    }
  }
  if ((m_nFlags & flagVariadic) != 0) {
    // The mark stands alone when there are no parameters; after "int a" the text becomes "int a,
    // ...".
    text += text.IsEmpty() ? u"..." : u", ...";
  }
  return text;
}

}  // namespace Palimor
