// ZorvikGL::S3DSceneComposer: reading a document's "assets" element, the
// asset loaders and the procedures that generate assets.
#include <memory>
#include <vector>

#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_byte_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composer_script_watch.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_procedure.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"

namespace ZorvikGL {

namespace {

// Passes in which waiting procedures are asked again.
constexpr int kProcedurePasses = 10;

// The asset kinds, in the order their names are compared.
enum AssetKind {
  // The values are indices into ResourceAssets::GetKindName, so a new kind has to take the same
  // position in both. kindUnknown must stay last, as KindOf uses it both as the loop bound and as
  // the answer for no match.
  kindFolder,
  kindImage,
  kindAudio,
  kindMovie,
  kindModel,
  kindPoseLibrary,
  kindMaterialLibrary,
  kindShaderDefinition,
  kindBasicForm,
  kindPalimorScript,
  kindQuillasteenModule,
  kindBinary,
  kindUnknown,
};

AssetKind KindOf(const char16_t* kind) {
  // Null is compared as an empty name.
  const SSystem::SString text(kind != nullptr ? kind : u"");
  for (int i = 0; i < kindUnknown; ++i) {
    if (text == S3DSceneComposer::ResourceAssets::GetKindName(static_cast<unsigned>(i))) {
      return static_cast<AssetKind>(i);
    }
  }
  return kindUnknown;
}

}  // namespace

int S3DSceneComposer::AddAssetObject(const char16_t* id, VKLObject* object, const char16_t* kind,
                                     const char16_t* source, const char16_t* path,
                                     const SSystem::SXMLDocument* options) {
  // Adds an object the caller has already made to the composer's own store; nothing is loaded.
  return AddAsset(*m_pAssets, id, object, kind, source, path, options);
}

int S3DSceneComposer::ReadAssets(ResourceAssets& store, SSystem::SXMLDocument& assets, const char16_t* prefix) {
  int result = 0;
  uint32_t read = 0;
  for (SSystem::SXMLDocument* child : assets.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    // Counts elements only, so text and comments between them do not use up the cap. Testing
    // before the read means exactly the permitted number is read and the cap is reported only if a
    // further element follows.
    if (read >= SSystem::kMaxSceneDocumentAssets) {
      ReportPastCap(u"<assets>", SSystem::kMaxSceneDocumentAssets);
      break;
    }
    ++read;
    const int one = ReadAssetElement(store, *child, prefix);
    // One failing element does not stop the rest; the last non-zero result is kept, so 0, 3, 0
    // returns 3.
    result = one != 0 ? one : result;
  }
  // Runs after every element is in, so a procedure may depend on an asset listed further down.
  RunPendingProcedures(store);
  return result;
}

int S3DSceneComposer::ReadAssetElement(ResourceAssets& store, SSystem::SXMLDocument& element, const char16_t* prefix) {
  const SSystem::SString id = element.GetAttrString(u"id");
  const SSystem::SString src = element.GetAttrString(u"src");
  const SSystem::SString pathText = element.GetAttrString(u"path");
  // With a prefix the asset is filed below it; ReadAssetsFrom passes the path of the document it
  // read.
  const SSystem::SString path =
      prefix != nullptr ? SSystem::SString(prefix).CombinePath(pathText.GetString()) : pathText;
  // options stays part of element and is only lent to the calls below.
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"options");
  SSystem::SXMLDocument* options = found >= 0 ? element.m_arrayChildren[static_cast<unsigned>(found)] : nullptr;
  VKLObject* object = nullptr;
  SSystem::SString source;
  // Without src the object stays null, but the asset is still added below. That is how a folder,
  // or an asset a procedure will generate, gets its container.
  if (!src.IsEmpty()) {
    // The container records the normalized path under the base folder, while the loader is given
    // src as written.
    source = m_strAssetsBaseDir.CombinePath(src.GetString());
    source.NormalizePath();
    object = LoadAsset(store, element.m_strTag.GetString(), id.GetString(), src.GetString(), options);
  }
  return AddAsset(store, id.GetString(), object, element.m_strTag.GetString(), source.GetString(), path.GetString(),
                  options);
}

int S3DSceneComposer::AddAsset(ResourceAssets& store, const char16_t* id, VKLObject* object, const char16_t* kind,
                               const char16_t* source, const char16_t* path, const SSystem::SXMLDocument* options) {
  // A container is made even for a null object, so an asset whose load failed still holds its id
  // and options.
  auto* container = new ResourceContainer(kind, source, path, options);
  container->SetObject(object);
  store.SetContainer(id, container);
  if (options == nullptr || m_pManager == nullptr) {
    return 0;
  }
  const SSystem::SXMLDocument::AttributeValue* procId = options->FindAttribute(u"proc_id");
  if (procId == nullptr) {
    return 0;
  }
  // An id the manager has no procedure for leaves a plain, non-pending container.
  if (ResourceProcedure* procedure = m_pManager->CreateResourceProcedure(procId->m_strText.GetString())) {
    procedure->SetComposer(this);
    procedure->ReadXML(container->m_xmlOptions);
    container->SetProcedure(procedure);
    // Only marks the work. The procedure runs when RunPendingProcedures next goes over the store,
    // so after LoadAndAddAsset alone it is still waiting.
    container->m_bPending = true;
  }
  return 0;
}

bool S3DSceneComposer::RunProcedure(ResourceAssets& store, ResourceContainer* container) {
  VKLObject* object = nullptr;
  // The container must have a procedure, which is not checked here. Only resultNotReady keeps it
  // pending; any other result ends the wait and stores the object, even a null one.
  if (container->GetProcedure()->Execute(&object, &store) == ResourceProcedure::resultNotReady) {
    // A procedure that is not ready may still have set an object. It is dropped, since the next
    // try starts from null.
    delete object;
    return false;
  }
  store.SetResourceObject(container, object);
  container->m_bPending = false;
  return true;
}

void S3DSceneComposer::RunPendingProcedures(ResourceAssets& store) {
  auto run = [this, &store](ResourceContainer* container) { return RunProcedure(store, container); };
  // Holds bare pointers, so these containers must stay in the store until the passes below are
  // over.
  std::vector<ResourceContainer*> waiting;
  // The count is read afresh each turn because Execute is given the store and may change it.
  for (unsigned i = 0; i < store.GetCount(); ++i) {
    ResourceContainer* container = store.GetContainerAt(i);
    if (!container->m_bPending) {
      continue;
    }
    if (container->GetProcedure() == nullptr) {
      container->m_bPending = false;
    } else if (!run(container)) {
      waiting.push_back(container);
    }
  }
  // Each pass can settle one more link of a chain. If A needs B and B needs C, in that order, the
  // first walk finishes C, pass 0 finishes B and pass 1 finishes A. The limit ends mutual waits;
  // what is left stays pending.
  for (int pass = 0; pass < kProcedurePasses && !waiting.empty(); ++pass) {
    // Rebinds before each pass, so procedures asked again see materials with the textures made
    // since.
    store.MaterialLibrary().BindTextures(store.TextureLibrary());
    std::vector<ResourceContainer*> still;
    for (ResourceContainer* container : waiting) {
      if (!run(container)) {
        still.push_back(container);
      }
    }
    waiting.swap(still);
  }
  // Needed once more for textures made in the last pass, and for the case where nothing had to
  // wait.
  store.MaterialLibrary().BindTextures(store.TextureLibrary());
  for (unsigned i = 0; i < store.GetCount(); ++i) {
    // Forms were read while textures could still be missing, so their links are renewed once the
    // procedures have run.
    if (auto* form = vkl_cast<ZGLBasicFormParser>(store.GetContainerAt(i)->GetObject())) {
      form->RelinkResources(&store.TextureLibrary());
    }
  }
}

int S3DSceneComposer::LoadAndAddAsset(ResourceAssets& store, const char16_t* kind, const char16_t* id,
                                      const char16_t* src, const char16_t* path, SSystem::SXMLDocument* options) {
  VKLObject* object = LoadAsset(store, kind, id, src, options);
  // src is recorded as the source unchanged, not combined with the base folder as in
  // ReadAssetElement.
  return AddAsset(store, id, object, kind, src, path, options);
}

int S3DSceneComposer::AddProceduralAsset(ResourceAssets& store, const ProceduralAsset& asset) {
  // Takes the procedure over at once, so each early return below frees it.
  std::unique_ptr<ResourceProcedure> procedure(asset.procedure);
  if (procedure == nullptr) {
    return 1;
  }
  store.SetContainer(asset.id, new ResourceContainer(asset.kind, u"", asset.path, asset.options));
  // Looked up by id instead of keeping the new pointer, so the code goes on with the container the
  // store really holds under that id.
  ResourceContainer* container = store.FindContainer(asset.id);
  if (container == nullptr) {
    return 1;
  }
  procedure->SetComposer(this);
  if (asset.options != nullptr) {
    procedure->ReadXML(container->m_xmlOptions);
  }
  container->SetProcedure(procedure.release());
  container->m_bPending = true;
  // Tried once right away. If it is not ready the container stays pending for a later
  // RunPendingProcedures, and the call still returns 0.
  RunProcedure(store, container);
  return 0;
}

int S3DSceneComposer::ReadAssetsFrom(ResourceAssets& store, const char16_t* path) {
  std::unique_ptr<SSystem::SFileInterface> file(OpenAssetFile(path));
  // Failures here are returned, not reported: 1 for an unopened file or a missing scene or assets
  // element, otherwise the parser's own code.
  if (file == nullptr) {
    return 1;
  }
  SSystem::SXMLDocument xml;
  SSystem::SParserErrorTracer errors;
  const int parsed = xml.ReadDocument(file.get(), &errors);
  if (parsed != 0) {
    return parsed;
  }
  const int scene = xml.FindChild(SSystem::SXMLDocument::nodeElement, u"scene");
  if (scene < 0) {
    return 1;
  }
  SSystem::SXMLDocument& root = *xml.m_arrayChildren[static_cast<unsigned>(scene)];
  const int assets = root.FindChild(SSystem::SXMLDocument::nodeElement, u"assets");
  if (assets < 0) {
    return 1;
  }
  return ReadAssets(store, *root.m_arrayChildren[static_cast<unsigned>(assets)], path);
}

VKLObject* S3DSceneComposer::LoadAsset(ResourceAssets& store, const char16_t* kind, const char16_t* id,
                                       const char16_t* src, SSystem::SXMLDocument* options) {
  if (src == nullptr || *src == 0) {
    return nullptr;
  }
  // There is no default case, so a compiler can warn when a new AssetKind has no loader. Binary,
  // script and unknown assets get kind instead of id as their second argument, which LoadUnknown
  // puts in its message.
  switch (KindOf(kind)) {
    case kindFolder:
      return nullptr;
    case kindImage:
      return LoadImage(store, id, src, options);
    case kindAudio:
      return LoadAudio(store, id, src, options);
    case kindMovie:
      return LoadMovie(store, id, src, options);
    case kindModel:
      return LoadModel(store, id, src, options);
    case kindPoseLibrary:
      return LoadPoseLibrary(store, id, src, options);
    case kindMaterialLibrary:
      return LoadMaterialLibrary(store, id, src, options);
    case kindShaderDefinition:
      return LoadShaderDefinition(store, id, src, options);
    case kindBasicForm:
      return LoadBasicForm(store, id, src, options);
    case kindBinary:
      return LoadBinary(store, kind, src, options);
    case kindPalimorScript:
      return LoadPalimorScript(store, kind, src, options);
    case kindUnknown:
      return LoadUnknown(store, kind, src, options);
    case kindQuillasteenModule:
      return LoadQuillasteenModule(store, id, src, options);
  }
  return nullptr;
}

VKLObject* S3DSceneComposer::LoadBinary(ResourceAssets&, const char16_t*, const char16_t* src,
                                        SSystem::SXMLDocument*) {
  std::unique_ptr<SSystem::SFileInterface> file(OpenAssetFile(src));
  if (file == nullptr) {
    ReportAsset(src, u" : 開けませんでした");
    return nullptr;
  }
  auto* buffer = new SSystem::SByteBuffer;
  // Zero bytes read is a failure only when the file has a length, so an empty file loads as an
  // empty buffer.
  if (buffer->ReadFromFile(file.get()) == 0 && file->GetLength() != 0) {
    delete buffer;
    ReportAsset(src, u" : 読み込みに失敗しました");
    return nullptr;
  }
  // Names the base through which the buffer becomes a VKLObject.
  return static_cast<SSystem::SFileOpener*>(buffer);
}

VKLObject* S3DSceneComposer::LoadPalimorScript(ResourceAssets&, const char16_t*, const char16_t* src,
                                               SSystem::SXMLDocument*) {
  // A machine can only come from a manager, so past the check below m_pManager is known to be set
  // as well.
  Palimor::PLVirtualMachine* machine = m_pManager != nullptr ? m_pManager->GetScriptMachine() : nullptr;
  if (machine == nullptr) {
    ReportAsset(src, u" : 読み込みに失敗しました");
    return nullptr;
  }
  // A script already loaded is not run a second time. This returns null without a report, so the
  // new container has no object.
  if (machine->FindLoadedScript(Palimor::PLVirtualMachine::ScriptKeyFromPath(src).GetString()) != nullptr) {
    return nullptr;
  }
  std::unique_ptr<SSystem::SFileInterface> file(OpenAssetFile(src));
  if (file == nullptr) {
    ReportAsset(src, u" : 開けませんでした");
    return nullptr;
  }
  const uint64_t length = file->GetLength();
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (length > SSystem::kMaxScriptStringUnits) {
    ReportAsset(src, u" : 読み込みに失敗しました");
    return nullptr;
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  // Cut to the count really read, so a short read leaves no trailing zero bytes in the script.
  bytes.resize(file->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
  auto* text = new SSystem::SStringParser(SSystem::SString(bytes.data(), static_cast<int>(bytes.size())).GetString());
  const std::unique_ptr<Palimor::PLContext> context(new Palimor::PLContext(machine));
  // Taken before the run so that ReportCompileErrors can tell this script's errors from earlier
  // ones on the shared machine.
  const int32_t firstError = machine->GetErrorCount();
  // Files the script opens while it runs go through the document's context. The pop below tests
  // the same condition, so pushes and pops stay paired.
  if (m_pFileContext != nullptr) {
    machine->PushFileOpener(m_pFileContext);
  }
  bool stopped = false;
  {
    // The watch covers only the run, and the block ends it before the opener is popped. Finish
    // tells whether the time limit stopped the script.
    S3DComposerScriptWatch watch(context.get(), m_pManager->GetScriptTimeLimit());
    machine->RunScriptText(context.get(), text->GetText(), src);
    stopped = watch.Finish();
  }
  if (m_pFileContext != nullptr) {
    machine->PopFileOpener(m_pFileContext);
  }
  if (stopped) {
    ReportError((SSystem::SString(src) + u" : スクリプトが時間内に終わらず停止しました").GetString(), nullptr, 0,
                nullptr);
  }
  // Also runs after a stopped script. The text is returned in either case, so the asset keeps its
  // object despite errors.
  ReportCompileErrors(context.get(), firstError);
  return text;
}

VKLObject* S3DSceneComposer::LoadUnknown(ResourceAssets&, const char16_t* kind, const char16_t*,
                                         SSystem::SXMLDocument*) {
  // The message names the kind rather than src, since the kind is what was not recognised.
  ReportError((SSystem::SString(kind != nullptr ? kind : u"") + u" : 未定義のアセット種別です").GetString(), nullptr, 0,
              nullptr);
  return nullptr;
}

}  // namespace ZorvikGL
