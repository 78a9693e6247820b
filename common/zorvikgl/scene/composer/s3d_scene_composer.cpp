// ZorvikGL::S3DSceneComposer: the document object, its styles, compositions
// and diagnostics, the creation of composition instances and the opening of
// the files a document names.
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

#include <string>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"
#include "common/system/s_xml_records.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"

namespace ZorvikGL {

// Finds a document's styles and compositions, builds live composition instances, formats
// diagnostics, and decides which disk files the document may open. Factory calls go through the
// manager when there is one; without it, new documents are plain and no items or controllers are
// made. Diagnostics pass through ReportError, which formats them and hands the lines to
// DebugTrace. SetDocumentFolder fixes the document's own readable folder, RefreshReadPolicy
// rebuilds the policy when its stamp is out of date, and disk opens from OpenAssetFile pass that
// policy in OpenReadableFile.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer, "ZorvikGL::S3DSceneComposer", SSystem::SObject)

S3DSceneComposer::S3DSceneComposer(S3DCompositionManager* manager)
    : m_pManager(manager), m_pAssets(new ResourceAssets(this)) {}

// Clear runs while m_pAssets still exists, because it empties that store. Being called from a
// destructor, it is this class's Clear that runs, not an override. The manager's folder entries
// are keyed by this pointer and must go before the object does.
S3DSceneComposer::~S3DSceneComposer() {
  Clear();
  delete m_pAssets;
  if (m_pManager != nullptr) {
    m_pManager->DropDocumentFolders(this);
  }
}

SSystem::SXMLDocument* S3DSceneComposer::FindStyle(const char16_t* id) const {
  return id != nullptr ? m_styles.GetAs(id) : nullptr;
}

void S3DSceneComposer::SetStyle(const char16_t* id, SSystem::SXMLDocument* element) {
  m_styles.SetAt(id != nullptr ? id : u"", element);
}

S3DSceneComposer::CompositionInfo* S3DSceneComposer::FindComposition(const char16_t* id, bool searchImports) const {
  // The document's own compositions win over imported ones of the same id; among imports the first
  // in list order wins.
  if (CompositionInfo* own = m_compositions.GetAs(id != nullptr ? id : u"")) {
    return own;
  }
  if (!searchImports) {
    return nullptr;
  }
  for (unsigned i = 0; i < m_imports.GetLength(); ++i) {
    // An import that did not load stays in the list with a null composer, so it has to be skipped.
    const S3DSceneComposer* imported = m_imports[i]->m_pComposer;
    if (imported != nullptr) {
      // Passing false stops the search after one level, so two documents that import each other
      // cannot recurse endlessly.
      if (CompositionInfo* found = imported->FindComposition(id, false)) {
        return found;
      }
    }
  }
  return nullptr;
}

// Appends to ids without emptying it or removing duplicates: an id used here and in an import is
// listed twice.
void S3DSceneComposer::ListCompositionIds(SSystem::SObjectArray<SSystem::SString>& ids, bool includeImports) const {
  for (unsigned i = 0; i < m_compositions.GetLength(); ++i) {
    ids.Add(new SSystem::SString(m_compositions.GetKeyAt(i)));
  }
  if (!includeImports) {
    return;
  }
  for (unsigned i = 0; i < m_imports.GetLength(); ++i) {
    if (const S3DSceneComposer* imported = m_imports[i]->m_pComposer) {
      imported->ListCompositionIds(ids, false);
    }
  }
}

unsigned S3DSceneComposer::GetCompositionCount() const { return m_compositions.GetLength(); }

S3DSceneComposer::Composition* S3DSceneComposer::CreateComposition(CompositionInfo* info, Composition* parent,
                                                                   bool instance) {
  if (info == nullptr) {
    return nullptr;
  }
  // Compares info pointers, not ids, so different compositions sharing an id may nest. Example: A
  // holds B and B holds A. Creating the inner A starts at parent B, which differs, then reaches
  // the outer A, which matches, and gives null.
  for (Composition* outer = parent; outer != nullptr; outer = outer->GetParentComposition()) {
    if (outer->GetInfo() == info) {
      return nullptr;
    }
  }
  // The items' texts are carved side by side, as a read tree's are (see
  // S3DComposerXML::AssignItemText).
  const SSystem::SXMLRecords::ReadingScope carving;
  auto* composition = new Composition(this, info, parent, instance);
  composition->ReadXML(this, composition, nullptr, info->m_xmlRootSpace);
  // References are resolved only after the whole tree is read, since an item may refer to one that
  // comes later. The timeline is reset last, on the finished tree.
  composition->ResolveReferences(composition, 2);
  composition->ResetTimeline();
  return composition;
}

S3DSceneComposer* S3DSceneComposer::NewComposer() {
  return m_pManager != nullptr ? m_pManager->CreateComposer() : new S3DSceneComposer(nullptr);
}

S3DSceneComposer::ItemSerializer* S3DSceneComposer::CreateItem(const char16_t* tag) {
  return m_pManager != nullptr ? m_pManager->CreateItem(tag) : nullptr;
}

S3DSceneComposer::Controller* S3DSceneComposer::CreateController(const char16_t* tag) {
  return m_pManager != nullptr ? m_pManager->CreateController(tag) : nullptr;
}

// ---- diagnostics

void S3DSceneComposer::ReportError(const char16_t* message, const char16_t* source, int line,
                                   const char16_t* detail) {
  const SSystem::SString text(message != nullptr ? message : u"");
  std::string formatted;
  if (source != nullptr) {
    formatted = std::string(SSystem::SString(source).GetMultiByte()) + "(" + std::to_string(line) +
                "):error:" + text.GetMultiByte() + "\n";
  } else {
    formatted = std::string("error:") + text.GetMultiByte() + "\n";
  }
  DebugTrace(formatted.c_str());
  if (detail != nullptr) {
    DebugTrace((std::string(">>") + SSystem::SString(detail).GetMultiByte() + "\n").c_str());
  }
}

// The text is an argument, not the format, so a percent sign in a message or script line is
// printed as it is.
void S3DSceneComposer::DebugTrace(const char* text) { SSystem::Trace("%s", text); }

void S3DSceneComposer::TraceMessage(const char16_t* message) {
  if (message != nullptr) {
    SSystem::Trace("%s", SSystem::SString(message).GetMultiByte());
  }
}

void S3DSceneComposer::ReportCompileErrors(Palimor::PLContext* context, int32_t firstError) {
  if (context == nullptr) {
    return;
  }
  Palimor::PLVirtualMachine* machine = context->GetMachine();
  // Earlier records are left alone: with 5 records and firstError 3, only records 3 and 4 are
  // reported. A null machine skips the loop, but the pending exception is still handled below.
  for (int32_t i = firstError; machine != nullptr && i < machine->GetErrorCount(); ++i) {
    const Palimor::PLVirtualMachine::ErrorRecord& record = machine->GetError(i);
    // Empty names and line texts become null, which makes ReportError leave out the position
    // prefix and the detail line.
    ReportError(record.m_strMessage.GetString(),
                record.m_strSourceName.IsEmpty() ? nullptr : record.m_strSourceName.GetString(), record.m_nLine,
                record.m_strLineText.IsEmpty() ? nullptr : record.m_strLineText.GetString());
  }
  // Taking the exception makes this method responsible for releasing it through the context.
  Palimor::PLObject* exception = context->TakeException();
  if (exception == nullptr) {
    context->ClearException();
    return;
  }
  SSystem::SString message;
  if (!exception->ToString(message)) {
    message = u"exception";
  }
  // The text is already in message, so the exception can be released before it is reported.
  // Nothing may use the pointer after this.
  context->ReleaseObject(exception);
  context->ClearException();
  ReportError(message.GetString(), nullptr, 0, nullptr);
}

void S3DSceneComposer::ReportPastCap(const char16_t* what, uint32_t cap) {
  SSystem::SString text(what);
  text += u" : ";
  text += SSystem::SString(std::to_string(cap).c_str());
  text += u" を超える要素は読み込まれません";
  // Going through ReportError lets a host that overrides it receive this message as well.
  ReportError(text.GetString(), nullptr, 0, nullptr);
}

// ---- assets the items reach through the document

S3DModelBuffer* S3DSceneComposer::GetAssetModel(const char16_t* id) { return m_pAssets->GetModel(id); }

void S3DSceneComposer::ListAssetIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass) {
  m_pAssets->ListResourceIds(ids, objectClass);
}

S3DModelPoseLibrary* S3DSceneComposer::GetPoseLibrary() { return &m_pAssets->PoseLibrary(); }

// ---- files named by the document

void S3DSceneComposer::SetDocumentFolder(const char16_t* folder) {
  m_strDocumentFolder = folder != nullptr ? folder : u"";
  // Marks the cached policy as stale, so the next check rebuilds it with the new folder even if
  // the manager's stamp has not changed.
  m_nReadPolicyStamp = ~0u;
  if (m_pManager != nullptr) {
    // The old entry is dropped first, so the manager does not keep a former folder for this
    // document.
    m_pManager->DropDocumentFolders(this);
    m_pManager->AddDocumentFolder(this, m_strDocumentFolder.GetString());
  }
}

void S3DSceneComposer::RefreshReadPolicy() {
  // Without a manager the stamp is 0, so the policy is built once and then kept until
  // SetDocumentFolder resets the stored stamp.
  const uint32_t stamp = m_pManager != nullptr ? m_pManager->GetPolicyStamp() : 0;
  if (stamp == m_nReadPolicyStamp) {
    return;
  }
  // Rebuilding starts from nothing, so a folder the host has withdrawn does not stay readable.
  m_readPolicy = SSystem::SScriptPolicy::Nothing();
  if (!m_strDocumentFolder.IsEmpty()) {
    m_readPolicy.AddReadableFolder(m_strDocumentFolder.GetString());
  }
  if (m_pManager != nullptr) {
    for (const SSystem::SString& folder : m_pManager->GetHostReadableFolders()) {
      m_readPolicy.AddReadableFolder(folder.GetString());
    }
  }
  m_nReadPolicyStamp = stamp;
}

bool S3DSceneComposer::IsReadablePath(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return false;
  }
  RefreshReadPolicy();
  return m_readPolicy.MayRead(path);
}

// Disk opens in this file belong here: the policy checks the very string that is then opened.
SSystem::SFileInterface* S3DSceneComposer::OpenReadableFile(const SSystem::SString& path) {
  if (path.IsEmpty() || !IsReadablePath(path.GetString())) {
    return nullptr;
  }
  return SSystem::SFileInterface::OpenDefaultFile(path.GetString(), SSystem::modeRead | SSystem::shareRead);
}

SSystem::SFileInterface* S3DSceneComposer::OpenAssetFile(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return nullptr;
  }
  constexpr unsigned kFlags = SSystem::modeRead | SSystem::shareRead;
  const SSystem::SString given(path);
  // The part after the folders, for the last two attempts: "tex/wood.png" gives "wood.png".
  const SSystem::SString name = given.Middle(given.GetFileNamePosition());
  // Only an archive opens paths relative to itself; a plain file's folder
  // is the assets folder or the document's folder, tried below.
  auto* archive = vkl_cast<OXMIR::ZGLArchiveFile>(m_pFileContext);
  if (archive != nullptr) {
    // Archive entries are looked up without the read policy, which covers disk paths only.
    if (SSystem::SFileInterface* file = archive->OpenFile(path, kFlags)) {
      return file;
    }
  }
  SSystem::SString joined = m_strAssetsBaseDir.CombinePath(path);
  // Normalized before OpenReadableFile, so the check and the open both see the final path.
  joined.NormalizePath();
  if (SSystem::SFileInterface* file = OpenReadableFile(joined)) {
    return file;
  }
  if (SSystem::SFileInterface* file = OpenReadableFile(given)) {
    return file;
  }
  if (name.IsEmpty()) {
    return nullptr;
  }
  if (archive != nullptr) {
    if (SSystem::SFileInterface* file = archive->OpenFile(name.GetString(), kFlags)) {
      return file;
    }
  }
  // The bare name gets no exemption: it too must pass the read policy.
  return OpenReadableFile(name);
}

}  // namespace ZorvikGL
