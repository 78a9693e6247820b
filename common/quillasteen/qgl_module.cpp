/*
 * Reads a script document once and builds lookup tables from it, so that later searches are binary
 * ones. Load parses the document, finds the code element, lets BuildBlocks recurse through it and
 * then sorts the blocks by element address, the order FindBlock depends on. Within a block the
 * labels are sorted by id for FindLabel. Blocks hold borrowed pointers and child indices into
 * m_document, so they are good only while that document keeps its structure.
 */
#include "common/quillasteen/qgl_module.h"

#include <algorithm>
#include <string_view>

#include "common/system/s_file_interface.h"
#include "common/system/s_string_parser.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLModule, "QuillasteenGL::QGLModule", SSystem::SObject)

namespace {

// Ids compare unit by unit over their whole length (an id may hold a 0 unit).
std::u16string_view IdView(const SSystem::SString& id) { return {id.GetString(), id.GetLength()}; }

bool LabelLess(const std::pair<SSystem::SString, int32_t>& entry, std::u16string_view id) {
  return IdView(entry.first) < id;
}

QGLCode* FirstChildElement(const QGLCode* parent, const char16_t* tag) {
  int index = parent->FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index >= 0 ? parent->GetChildCode(index) : nullptr;
}

}  // namespace

int QGLModule::CODE_BLOCK::FindLabel(const char16_t* id) const {
  // A null id is looked up as the empty id.
  std::u16string_view key(id != nullptr ? id : u"");
  auto found = std::lower_bound(labels.begin(), labels.end(), key, LabelLess);
  if (found == labels.end() || IdView(found->first) != key) {
    return -1;
  }
  return found->second;
}

SSystem::SString QGLModule::CODE_BLOCK::GetPathText() const {
  SSystem::SString text;
  for (size_t i = 0; i < path.size(); ++i) {
    SSystem::SString number;
    number.Format(i == 0 ? u"%d" : u",%d", path[i]);
    text += number;
  }
  return text;
}

QGLModule::~QGLModule() = default;

int QGLModule::Load(SSystem::SFileInterface* file, const char16_t* name) {
  m_pRoot = nullptr;
  m_pCode = nullptr;
  m_blocks.clear();
  int result = m_document.ReadDocument(file->GetInputStream(), &m_document);
  if (result != 0) {
    return result;
  }
  m_pRoot = FirstChildElement(&m_document, u"qglx_script");
  m_pCode = m_pRoot != nullptr ? FirstChildElement(m_pRoot, u"code") : nullptr;
  if (m_pCode == nullptr) {
    m_pRoot = nullptr;
    return 1;
  }
  m_strName = name;
  m_strTitle = m_strName.GetFileTitlePart(u'\\');
  // The path {0} stands for the code element itself, which gets a block even when it has no
  // children.
  BuildBlocks(m_pCode, {0});
  std::sort(m_blocks.begin(), m_blocks.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return 0;
}

// Child 3 of code gets the path {0, 3} and its own child 1 gets {0, 3, 1}. The index counts all
// children, text and labels included, because FindElementByPath walks by the same numbering.
// Recursion is as deep as the nesting of the document.
void QGLModule::BuildBlocks(QGLCode* element, const std::vector<int32_t>& path) {
  auto block = std::make_unique<CODE_BLOCK>();
  block->pModule = this;
  block->pElement = element;
  block->path = path;
  unsigned count = element->m_arrayChildren.GetLength();
  for (unsigned i = 0; i < count; ++i) {
    QGLCode* child = element->GetChildCode(static_cast<int>(i));
    if (child == nullptr) {
      continue;
    }
    const SSystem::SXMLDocument::AttributeValue* id = child->FindAttribute(u"id");
    if (child->IsElement() && child->m_strTag == u"label" && id != nullptr) {
      block->labels.emplace_back(id->m_strText, static_cast<int32_t>(i));
    }
    if (child->m_arrayChildren.GetLength() != 0) {
      std::vector<int32_t> childPath = path;
      childPath.push_back(static_cast<int32_t>(i));
      BuildBlocks(child, childPath);
    }
  }
  // The sort must be stable: with the same id at children 2 and 5, the entry for 2 stays in front
  // and the lower bound in FindLabel lands on it.
  std::stable_sort(block->labels.begin(), block->labels.end(),
                   [](const auto& a, const auto& b) { return IdView(a.first) < IdView(b.first); });
  m_blocks.emplace_back(element, std::move(block));
}

QGLModule::CODE_BLOCK* QGLModule::FindBlock(const QGLCode* element) const {
  auto found = std::lower_bound(m_blocks.begin(), m_blocks.end(), element,
                                [](const auto& entry, const QGLCode* key) { return entry.first < key; });
  return found != m_blocks.end() && found->first == element ? found->second.get() : nullptr;
}

QGLCode* QGLModule::FindElementByPath(const char16_t* path) const {
  if (path == nullptr || *path == 0) {
    return m_pCode;
  }
  SSystem::SStringParser parser(path);
  // The leading number stands for code and is only skipped. "0,3,1" then goes to child 3 of code
  // and on to child 1 of that. A comma with no number behind it ends the walk at the element
  // reached so far, while a negative or too large index gives null.
  parser.NextInteger();
  QGLCode* element = m_pCode;
  while (element != nullptr && parser.HasToComeChar(u",")) {
    if (parser.IsNextNumber() == SSystem::SStringParser::numberInvalid) {
      break;
    }
    int64_t index = parser.NextInteger();
    element = index >= 0 && index <= INT32_MAX ? element->GetChildCode(static_cast<int>(index)) : nullptr;
  }
  return element;
}

}  // namespace QuillasteenGL
