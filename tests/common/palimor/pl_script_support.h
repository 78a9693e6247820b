// Tokenizing in the Palimor tests: a script tokenized on a machine with its
// errors logged, the token tree written as text, and an opener of in-memory
// files for imports.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_smart_buffer.h"
#include "pl_test_support.h"
#include "support/python_script.h"

namespace PalimorTest {

// The tree as text: literals by their text, keywords and symbols by name,
// operators as "`op`", groups as (...), [...], {...} and imports as <...>.
inline std::string TreeText(const Palimor::PLParenthesis* group) {
  std::string text;
  for (const Palimor::PLCode* code : group->m_tokens) {
    if (!text.empty()) {
      text += ' ';
    }
    switch (code->m_nKind) {
      case Palimor::PLCode::kindLiteral: {
        SSystem::SString value;
        auto* literal = static_cast<const Palimor::PLCodeLiteral*>(code);
        literal->m_pValue->ToString(value);
        const char* kind = literal->m_pValue->GetTypeCode() == Palimor::typeString ? "s:" : literal->m_pValue->IsInteger() ? "i:" : "n:";
        text += kind + ZorvikTest::Utf8(value);
        break;
      }
      case Palimor::PLCode::kindKeyword: {
        int32_t keyword = static_cast<const Palimor::PLCodeControl*>(code)->m_nKeyword;
        text += keyword == Palimor::keywordStatementMarker ? "#" : U8(Palimor::g_keywordTexts[keyword]);
        break;
      }
      case Palimor::PLCode::kindOperator:
        text += "`" + U8(Palimor::g_operatorTable[static_cast<const Palimor::PLCodeOperator*>(code)->m_nOperator].pszText) + "`";
        break;
      case Palimor::PLCode::kindSymbol:
        text += ZorvikTest::Utf8(static_cast<const Palimor::PLCodeSymbol*>(code)->m_strName);
        break;
      case Palimor::PLCode::kindGroup: {
        auto* inner = static_cast<const Palimor::PLParenthesis*>(code);
        static const char* kOpen[] = {"(", "[", "{"};
        static const char* kClose[] = {")", "]", "}"};
        bool import = inner->m_nBracket == Palimor::PLParenthesis::bracketScript;
        text += import ? "<" : kOpen[inner->m_nBracket];
        text += TreeText(inner);
        text += import ? ">" : kClose[inner->m_nBracket];
        break;
      }
    }
  }
  return text;
}

// In-memory files by name; opening a missing name gives null.
class MemoryOpener : public SSystem::SSmartBuffer {
 public:
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned) override {
    auto found = files.find(ZorvikTest::Utf8(path));
    if (found == files.end()) {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(found->second.data(), static_cast<unsigned>(found->second.size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
  int GetFullPath(SSystem::SString& out, const char16_t* path) override {
    out = SSystem::SString(u"mem/") + path;
    return 0;
  }
  std::map<std::string, std::string> files;  // UTF-8 names and contents
};

// Tokenizes on a machine as the machine does (its lock, its preprocessor
// context), errors logged.
class TokenizerTest : public MachineTest {
 protected:
  std::unique_ptr<Palimor::PLScript> Tokenize(const std::string& source, const char16_t* name = u"test.txt") {
    auto script = std::make_unique<Palimor::PLScript>();
    script->m_strSourceName = name;
    SSystem::SString text = ZorvikTest::Utf16(source);
    SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
    script->TokenizeText(machine->GetPreprocessorContext(), text.GetString(), &logger);
    return script;
  }
  std::string TokensOf(const std::string& source) { return TreeText(Tokenize(source).get()); }
  // "line:column message" of each logged error, then cleared.
  std::string Errors() {
    std::string text;
    for (const auto* record : logger.m_arrayErrors) {
      if (!text.empty()) {
        text += " | ";
      }
      text += std::to_string(record->m_nLine) + ":" + std::to_string(record->m_nColumn) + " " +
              ZorvikTest::Utf8(record->m_strMessage);
    }
    logger.m_arrayErrors.RemoveAll();
    return text;
  }

  SSystem::SParserErrorLogger logger;
};

// Evaluates expressions in the test's context.
class ExpressionTest : public TokenizerTest {
 protected:
  // The text of the value (or "raised: <message>").
  std::string Eval(const std::string& source) {
    SSystem::SString text = ZorvikTest::Utf16(source);
    Palimor::PLObject* value = context->EvaluateSource(text.GetString(), nullptr, nullptr);
    if (value == nullptr) {
      return "raised: " + TakeMessage();
    }
    return TextOf(value);
  }
  // Evaluates every expression of one group ("number", "string") of
  // pl_number_string_reference.py and compares its text with the one that
  // model of the value rules computes.
  void ExpectReferenceResults(const std::string& group) {
    std::string output;
    ASSERT_EQ(ZorvikTest::RunPythonScript(
                  ZorvikTest::TestSourceFile("common/palimor/pl_number_string_reference.py"), {}, output),
              0)
        << output;
    std::istringstream lines(output);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      size_t first = line.find('\t');
      size_t second = line.find('\t', first + 1);
      ASSERT_NE(std::string::npos, second) << line;
      if (line.compare(0, first, group) != 0) {
        continue;
      }
      std::string source = line.substr(first + 1, second - first - 1);
      EXPECT_EQ(line.substr(second + 1), Eval(source)) << source;
      ++count;
    }
    EXPECT_LT(0u, count) << "no " << group << " cases";
  }
  // The class name of the exception the expression raises, empty for none.
  std::string ExceptionClass(const std::string& source) {
    SSystem::SString text = ZorvikTest::Utf16(source);
    context->ReleaseObject(context->EvaluateSource(text.GetString(), nullptr, nullptr));
    Palimor::PLObject* exception = context->TakeException();
    std::string name = exception != nullptr && exception->GetClass() != nullptr
                           ? ZorvikTest::Utf8(exception->GetClass()->GetNameString())
                           : "";
    context->ReleaseObject(exception);
    return name;
  }
};

// Whole scripts run on the machine, one fresh machine per table row.
class ScriptTest : public MachineTest {
 protected:
  // Runs source (after "var result;" unless a script run before declared
  // it; its single quotes stand for double quotes, which Palimor strings
  // use) and answers the text of `result`, or "!" and the message of the
  // exception left pending.
  std::string Run(std::string source, bool declare = true) {
    std::replace(source.begin(), source.end(), '\'', '"');
    SSystem::SString text = ZorvikTest::Utf16((declare ? "var result;\n" : "") + source);
    machine->RunScriptText(context, text.GetString(), u"case.txt");
    if (context->HasException()) {
      return "!" + TakeMessage();
    }
    Palimor::PLObject* value = machine->GetMember(context, u"result");
    return value != nullptr ? TextOf(value) : "<no result>";
  }

  // Runs `rN = function(N);` for each N below count at once, each on a
  // thread and a context of its own; answers, per N, the text of rN, or
  // "raised" when its run left an exception.
  std::vector<std::string> RunOnThreads(const std::string& function, int count) {
    for (int t = 0; t < count; ++t) {
      Run("var r" + std::to_string(t) + ";", false);
    }
    // One byte a thread: a vector<bool>'s threads would write shared words.
    std::vector<char> raised(count);
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
      threads.emplace_back([this, t, &function, &raised] {
        Palimor::PLContext own(machine);
        const std::string n = std::to_string(t);
        SSystem::SString text = ZorvikTest::Utf16("r" + n + " = " + function + "(" + n + ");");
        machine->RunScriptText(&own, text.GetString(), u"thread.txt");
        raised[t] = own.HasException() ? 1 : 0;
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    std::vector<std::string> results;
    for (int t = 0; t < count; ++t) {
      results.push_back(raised[t] ? "raised" : Run("result = r" + std::to_string(t) + ";", false));
    }
    return results;
  }

  struct Row {
    const char* source;
    const char* expected;
  };
  void RunRows(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // A fresh machine per row: globals of one case never meet another's.
      TearDown();
      SetUp();
      EXPECT_EQ(Run(rows[i].source), rows[i].expected) << rows[i].source;
    }
  }
};

}  // namespace PalimorTest
