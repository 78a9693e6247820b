// Palimor::PLSourceParser: the string parser the tokenizer reads through. It
// scans tokens as the string parser does, except that "->" and ".*" are one
// token each and '<' and '>' take the longest of "<<=", "<<", "<=" and
// ">>>=", ">>>", ">>=", ">>", ">=" that follows; it carries the source name
// of the text for error positions.
#pragma once

#include "common/system/s_string_parser.h"

namespace Palimor {

class ZORVIK_API PLSourceParser : public SSystem::SStringParser {
  VKL_DECLARE_RUNTIME_CLASS(PLSourceParser, SSystem::SStringParser)

 public:
  PLSourceParser() = default;
  // Parses a copy of text.
  explicit PLSourceParser(const char16_t* text) : SSystem::SStringParser(text) {}

  int PassToken() override;

  // The name error reports give for this text.
  void SetSourceName(const SSystem::SString& name) { m_strSourcePath = name; }
};

}  // namespace Palimor
