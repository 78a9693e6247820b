// Palimor's token tree.
#include "common/palimor/pl_code.h"

#include "common/palimor/pl_object.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLCode, "Palimor::PLCode", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeLiteral, "Palimor::PLCodeLiteral", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeControl, "Palimor::PLCodeControl", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeOperator, "Palimor::PLCodeOperator", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLParenthesis, "Palimor::PLParenthesis", PLCode)
VKL_IMPLEMENT_RUNTIME_CLASS(PLCodeSymbol, "Palimor::PLCodeSymbol", PLCode)

PLCodeLiteral::~PLCodeLiteral() { PLObject::Release(m_pValue); }

PLDescription::~PLDescription() { delete m_pDocument; }

SSystem::SXMLDocument* PLDescription::GetDocument() {
  if (m_pDocument == nullptr) {
    m_pDocument = new SSystem::SXMLDocument;
    SSystem::SStringParser parser;
    parser.AttachString(m_strText.GetString(), static_cast<int>(m_strText.GetLength()));
    SSystem::SXMLDocument::EntityTable entities;
    m_pDocument->ParseContents(parser, entities, nullptr);
  }
  return m_pDocument;
}

}  // namespace Palimor
