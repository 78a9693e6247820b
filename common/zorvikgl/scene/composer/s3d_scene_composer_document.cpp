// ZorvikGL::S3DSceneComposer: loading a document (plain XML or an archive)
// and reading its "scene" element: imports, styles, compositions, assets.
#include <memory>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_xml.h"

namespace ZorvikGL {

namespace {

// SaveArchive stores the document under this same entry name, so the two constants must change
// together; an archive without the entry loads with result 1.
constexpr const char16_t* kDocumentEntry = u"__default.xmlprs";

// The folder of path (up to its last separator) without that separator.
SSystem::SString FolderOf(const char16_t* path) {
  SSystem::SString folder = SSystem::SString(path != nullptr ? path : u"").GetFileDirectoryPart();
  const unsigned length = folder.GetLength();
  // A lone "/" keeps its separator, because cutting it would turn the root folder into an empty
  // path. "data/" becomes "data".
  if (length > 1 && (folder[length - 1] == u'/' || folder[length - 1] == u'\\')) {
    folder.SetLength(length - 1);
  }
  return folder;
}

// Registers file with the manager's script machine as a source of script
// files while a document is read, when the machine exists.
class ScriptFileSource {
 public:
  // The machine is looked up once and kept, so the destructor pops from the very machine that
  // received the push. Without a machine both ends do nothing.
  ScriptFileSource(S3DCompositionManager* manager, SSystem::SFileInterface* file)
      : m_pMachine(manager != nullptr ? manager->GetExistingScriptMachine() : nullptr), m_pFile(file) {
    if (m_pMachine != nullptr) {
      m_pMachine->PushFileOpener(m_pFile);
    }
  }
  ~ScriptFileSource() {
    if (m_pMachine != nullptr) {
      m_pMachine->PopFileOpener(m_pFile);
    }
  }
  // A copy would pop the same file a second time when it is destroyed.
  ScriptFileSource(const ScriptFileSource&) = delete;
  ScriptFileSource& operator=(const ScriptFileSource&) = delete;

 private:
  Palimor::PLVirtualMachine* m_pMachine;
  SSystem::SFileInterface* m_pFile;
};

}  // namespace

// The file lives only for this call. That is enough because LoadFrom puts the earlier file context
// back before it returns.
int S3DSceneComposer::Load(const char16_t* path) {
  std::unique_ptr<SSystem::SFileInterface> file(
      SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead));
  if (file == nullptr) {
    return 1;
  }
  return LoadFromPath(file.get(), path);
}

int S3DSceneComposer::LoadFromPath(SSystem::SFileInterface* file, const char16_t* path) {
  const SSystem::SString key = S3DCompositionManager::GetCacheKey(path);
  // The key marks this document as being read, which lets AddImport refuse a circular import
  // through IsLoading. EndLoading runs only if BeginLoading returned true, so a mark that this
  // call did not get stays in place.
  const bool marked = m_pManager != nullptr && m_pManager->BeginLoading(key.GetString());
  SSystem::SString base = FolderOf(path);
  base.NormalizePath();
  const int result = LoadFrom(file, base.GetString());
  if (marked) {
    m_pManager->EndLoading(key.GetString());
  }
  return result;
}

// Tries file as an archive first and falls back to plain XML. Returns 0 on success, 1 for a null
// file or a missing document entry, otherwise the result of the XML reader or of ReadDocument.
int S3DSceneComposer::LoadFrom(SSystem::SFileInterface* file, const char16_t* base) {
  if (file == nullptr) {
    return 1;
  }
  SSystem::SFileInterface* const previous = m_pFileContext;
  if (base != nullptr && *base != 0) {
    SetDocumentFolder(base);
  }
  // The document need not start at offset 0, so the fallback returns to this position after the
  // archive attempt has moved the file.
  const uint64_t position = file->GetPosition();
  OXMIR::ZGLArchiveFile archive;
  int result;
  SSystem::SXMLDocument document;
  SSystem::SParserErrorTracer errors;
  if (archive.Open(file, false, SSystem::modeRead, nullptr) != 0) {
    file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
    result = document.ReadDocument(file, &errors);
    if (result == 0) {
      // Plain XML keeps a file context that is already set, so a document read from within an
      // archive still resolves its files there. An archive, by contrast, always becomes the
      // context itself.
      if (m_pFileContext == nullptr) {
        m_pFileContext = file;
      }
      ScriptFileSource source(m_pManager, file);
      result = ReadDocument(document, base);
    }
  } else {
    std::unique_ptr<SSystem::SFileInterface> entry(
        archive.OpenFile(kDocumentEntry, SSystem::modeRead | SSystem::shareRead));
    if (entry == nullptr) {
      result = 1;
    } else {
      result = document.ReadDocument(entry.get(), &errors);
      // The entry is a stream of the archive and its XML is fully parsed by now, so it is released
      // before scripts and assets open further entries.
      entry.reset();
      if (result == 0) {
        m_pFileContext = &archive;
        ScriptFileSource source(m_pManager, &archive);
        // A null base keeps the asset folder from being combined with a folder on disk; paths then
        // name entries of the archive.
        result = ReadDocument(document, nullptr);
      }
    }
    archive.Close();
  }
  // The context may point to the local archive or to the caller's file, neither of which may be
  // used after this call.
  m_pFileContext = previous;
  return result;
}

// Accepts either the "scene" element itself or a document node that holds one. The old content is
// cleared before that check, so a wrong root returns 1 and leaves the composer empty.
int S3DSceneComposer::ReadDocument(SSystem::SXMLDocument& node, const char16_t* base) {
  Clear();
  SSystem::SXMLDocument* root = &node;
  if (node.m_nKind == SSystem::SXMLDocument::nodeElement) {
    if (!(node.m_strTag == u"scene")) {
      return 1;
    }
  } else {
    root = S3DComposerXML::FirstChildElement(node, u"scene");
    if (root == nullptr) {
      return 1;
    }
  }
  if (base != nullptr && *base != 0 && !(m_strDocumentFolder == base)) {
    SetDocumentFolder(base);
  }
  m_strAssetsBaseDir = root->GetAttrString(u"assets_base_dir", m_strAssetsBaseDir.GetString());
  // With base "/proj" and the attribute "assets" the folder becomes "/proj/assets". It must be
  // settled before the imports are read, since AddImport combines each src with it.
  if (base != nullptr) {
    m_strAssetsBaseDir = SSystem::SString(base).CombinePath(m_strAssetsBaseDir.GetString());
  }
  m_strAssetsBaseDir.NormalizePath();
  // Imports come before assets, so the stores of imported documents are already linked when
  // ReadAssets runs. Each section is optional.
  if (SSystem::SXMLDocument* imports = S3DComposerXML::FirstChildElement(*root, u"imports")) {
    ReadImports(*imports);
  }
  if (SSystem::SXMLDocument* styles = S3DComposerXML::FirstChildElement(*root, u"styles")) {
    ReadStyles(*styles);
  }
  if (SSystem::SXMLDocument* compositions = S3DComposerXML::FirstChildElement(*root, u"compositions")) {
    ReadCompositions(*compositions);
  }
  if (SSystem::SXMLDocument* assets = S3DComposerXML::FirstChildElement(*root, u"assets")) {
    ReadAssets(*m_pAssets, *assets, nullptr);
  }
  return 0;
}

// The result of AddImport is not used: a failed import is reported there and does not fail the
// document.
void S3DSceneComposer::ReadImports(SSystem::SXMLDocument& imports) {
  for (SSystem::SXMLDocument* child : imports.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || !(child->m_strTag == u"import")) {
      continue;
    }
    const SSystem::SString src = child->GetAttrString(u"src");
    if (!src.IsEmpty()) {
      AddImport(src.GetString());
    }
  }
}

void S3DSceneComposer::ReadStyles(SSystem::SXMLDocument& styles) {
  for (SSystem::SXMLDocument* child : styles.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    const SSystem::SXMLDocument::AttributeValue* id = child->FindAttribute(u"style_id");
    if (id == nullptr) {
      continue;
    }
    // At the cap a style whose id is already held may still be replaced; the first new id ends the
    // reading of the whole section.
    if (m_styles.GetLength() >= SSystem::kMaxSceneDocumentStyles && m_styles.Find(id->m_strText.GetString()) < 0) {
      ReportPastCap(u"<styles>", SSystem::kMaxSceneDocumentStyles);
      return;
    }
    m_styles.SetAt(id->m_strText.GetString(), new SSystem::SXMLDocument(*child));
  }
}

void S3DSceneComposer::ReadCompositions(SSystem::SXMLDocument& compositions) {
  m_compositions.RemoveAll();
  for (SSystem::SXMLDocument* child : compositions.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement ||
        !(child->m_strTag == u"composition")) {
      continue;
    }
    if (m_compositions.GetLength() >= SSystem::kMaxSceneDocumentCompositions) {
      ReportPastCap(u"<compositions>", SSystem::kMaxSceneDocumentCompositions);
      return;
    }
    auto* info = new CompositionInfo;
    info->ReadXML(*child);
    m_compositions.Insert(child->GetAttrString(u"id").GetString(), info);
  }
}

// Refuses an import without a manager, one that is still being loaded, or one nested too deeply,
// before any file is opened. Returns 0 when the document was loaded and linked, else 1 after
// reporting the problem.
int S3DSceneComposer::AddImport(const char16_t* src) {
  SSystem::SString path = m_strAssetsBaseDir.CombinePath(src);
  path.NormalizePath();
  S3DSceneComposer* imported = nullptr;
  const SSystem::SString key = S3DCompositionManager::GetCacheKey(path.GetString());
  SSystem::SString problem;
  if (m_pManager == nullptr) {
    problem = u" : 読み込みに失敗しました";
  } else if (m_pManager->IsLoading(key.GetString())) {
    problem = u" : インポートが循環しています";
  } else if (m_pManager->GetLoadingDepth() >= SSystem::kMaxSceneImportDepth) {
    problem = u" : インポートの入れ子が深すぎます";
  } else {
    std::unique_ptr<SSystem::SFileInterface> file(OpenAssetFile(path.GetString()));
    if (file == nullptr) {
      problem = u" : 開けませんでした";
    } else {
      imported = m_pManager->LoadComposer(path.GetString(), file.get());
      if (imported == nullptr) {
        problem = u" : 読み込みに失敗しました";
      }
    }
  }
  // A failed import is recorded too, with a null composer, so that saving the document writes its
  // "import" element again.
  m_imports.Add(new ImportEntry(path.GetString(), m_pManager, imported));
  if (imported == nullptr) {
    ReportError((SSystem::SString(src) + problem.GetString()).GetString(), nullptr, 0, nullptr);
    return 1;
  }
  m_pAssets->LinkStore(&imported->GetAssets());
  return 0;
}

// The asset store is cleared first, while the entries in m_imports still hold the documents whose
// stores AddImport linked to it.
void S3DSceneComposer::Clear() {
  m_pAssets->Clear();
  m_styles.RemoveAll();
  m_compositions.RemoveAll();
  m_imports.RemoveAll();
}

}  // namespace ZorvikGL
