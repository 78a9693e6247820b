// ZorvikGL::S3DSceneComposer: one scene document. This header declares the
// document class and its nested classes; each nested class lives in its own
// pair:
//   Parameter                   s3d_scene_composer_parameter.h
//   ParameterProperty           s3d_scene_composer_parameter_property.h
//   PARAMETER_DESCRIPTOR(_TABLE) s3d_scene_composer_parameter_descriptor.h
//   POSE_PARAMETER              s3d_scene_composer_pose_parameter.h
//   Sequencer                   s3d_scene_composer_sequencer.h
//   MatrixSequencer … PoseSequencer  s3d_scene_composer_<kind>_sequencer.h
//   Controller                  s3d_scene_composer_controller.h
//   ItemSerializer              s3d_scene_composer_item_serializer.h
//   CommonSerializer            s3d_scene_composer_common_serializer.h
//   ItemCommonSerializer        s3d_scene_composer_item_common_serializer.h
//   ItemBasicSerializer         s3d_scene_composer_item_basic_serializer.h
//   SpaceSerializer             s3d_scene_composer_space_serializer.h
//   CompositionInfo             s3d_scene_composer_composition_info.h
//   Composition                 s3d_scene_composer_composition.h
//   ImportEntry                 s3d_scene_composer_import_entry.h
//   LightSerializer, CameraSerializer, ModelSerializer, ColliderController
//                               s3d_scene_composer_<kind>_serializer.h,
//                               s3d_scene_composer_collider_controller.h
//   PalimorInstance             s3d_scene_composer_palimor_instance.h
//   ResourceAssets, ResourceContainer, ResourceProcedure
//                               s3d_scene_composer_resource_<part>.h
//   QGLSubManager               s3d_scene_composer_qgl_sub_manager.h
//
// The document itself (this pair and s3d_scene_composer_document.cpp,
// _document_save.cpp, _assets.cpp): the "scene" XML, plain or as the entry
// "__default.xmlprs" of an archive, with its imports, styles, compositions
// and assets. A document is outside input: the files it names open only
// inside its own folder or archive or a folder the host made readable
// (OpenAssetFile), and a packed save carries only files inside its assets
// folder.
//
// Every tunable value of a document (items, controllers, procedures,
// uniforms, script members) is a parameter: an index into a list of typed
// slots described by descriptor rows, read and written through the typed
// get and set operations and through the text forms of its type code, and
// optionally driven by one keyframe sequencer per index.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace Palimor {
class PLContext;
}

namespace SSystem {
class SFileInterface;
class SXMLDocument;
}

namespace ZorvikGL {

class S3DCompositionManager;
class S3DModelBuffer;
class S3DModelPoseLibrary;

class ZORVIK_API S3DSceneComposer : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DSceneComposer, SSystem::SObject)

 public:
  class Parameter;
  class ParameterProperty;
  struct PARAMETER_DESCRIPTOR;
  struct PARAMETER_DESCRIPTOR_TABLE;
  struct POSE_PARAMETER;
  class Sequencer;
  class MatrixSequencer;
  class RotationSequencer;
  class VectorSequencer;
  class ScalarSequencer;
  class IntegerSequencer;
  class BooleanSequencer;
  class VectorXSequencer;
  class CommandSequencer;
  class PoseSequencer;
  class Controller;
  class ItemSerializer;
  class EditRecorder;
  class CommonSerializer;
  class ItemCommonSerializer;
  class ItemBasicSerializer;
  class SpaceSerializer;
  class CompositionInfo;
  class Composition;
  class ImportEntry;
  class LightSerializer;
  class CameraSerializer;
  class ModelSerializer;
  class ColliderController;
  class PalimorInstance;
  class ResourceAssets;
  class ResourceContainer;
  class ResourceProcedure;
  class ImageRsrcProcedure;
  class QGLSubManager;
  class UserShader;

  // Files a packed save carries: archive path (backslash-separated, relative
  // to the assets folder) → the asset whose source file goes there.
  using PackList = SSystem::SStrSortArray<const ResourceContainer*>;

  // Type codes of parameters (the scene-script constants of the same names).
  enum : int32_t {
    typeInvalid = -1,    // no parameter (index out of range)
    typeMatrix = 0,      // S3DMatrix, 72 bytes
    typePosition = 1,    // S3DVector, 24 bytes
    typeDirection = 2,   // S3DVector
    typeZoom = 3,        // S3DVector, scale per axis
    typeRotation = 4,    // S3DMatrix holding a rotation, animated as a quaternion
    typeColor = 5,       // S3DVector, red, green and blue from 0 to 255
    typeScalar = 6,      // double, 8 bytes
    typeInteger = 7,     // int32_t, 4 bytes
    typeBoolean = 8,     // one byte, 0 or 1
    typeSelector = 9,    // the name of an enumeration's entry (UTF-16 text)
    typeCommand = 10,    // a command, script text or reference (UTF-16 text)
    typePose = 11,       // POSE_PARAMETER, 32 bytes
    typeBinary = 12,     // data whose form the owning class defines
    typeMatrix4 = 13,    // 16 doubles, binary transfers only
    typeVector4 = 14,    // 4 doubles, binary transfers only
    typeVector2 = 15,    // 2 doubles, binary transfers only
  };

  // Attribute bits of descriptor rows. The core tests only attrUIScalarSlider
  // and the attrNoSerializeFlags mask; the others are for editors and scripts.
  static constexpr uint32_t attrConstant = 0x1;
  static constexpr uint32_t attrNoLocalTransform = 0x2;
  static constexpr uint32_t attrStringEnumeration = 0x4;
  static constexpr uint32_t attrUIOnlyEnumeration = 0x8;
  static constexpr uint32_t attrDynamicValidation = 0x10;
  static constexpr uint32_t attrFlagSetInteger = 0x20;
  static constexpr uint32_t attrUIScalarSlider = 0x40;
  static constexpr uint32_t attrEditUpdateFrame = 0x80;
  static constexpr uint32_t attrEditorCommand = 0x100;
  static constexpr uint32_t attrGlobalTransform = 0x200;
  static constexpr uint32_t attrReadOnlyParam = 0x400;
  // Rows with either bit are neither written to nor read from documents.
  static constexpr uint32_t attrNoSerializeFlags = attrEditorCommand | attrReadOnlyParam;
  static constexpr uint32_t attrCategoryShift = 12;
  static constexpr uint32_t attrCategoryMask = 0xF000;
  static constexpr uint32_t attrCategory1 = 0x1000;
  static constexpr uint32_t attrCategory2 = 0x2000;
  static constexpr uint32_t attrCategory3 = 0x3000;
  static constexpr uint32_t attrCategory4 = 0x4000;
  static constexpr uint32_t attrCategory5 = 0x5000;
  static constexpr uint32_t attrCategory6 = 0x6000;
  static constexpr uint32_t attrCategory7 = 0x7000;
  static constexpr uint32_t attrConstant1 = attrCategory1 | attrConstant;
  static constexpr uint32_t attrConstant2 = attrCategory2 | attrConstant;
  static constexpr uint32_t attrConstant3 = attrCategory3 | attrConstant;
  static constexpr uint32_t attrConstant4 = attrCategory4 | attrConstant;
  static constexpr uint32_t attrConstant5 = attrCategory5 | attrConstant;
  static constexpr uint32_t attrConstant6 = attrCategory6 | attrConstant;
  static constexpr uint32_t attrConstant7 = attrCategory7 | attrConstant;
  static constexpr uint32_t attrAppExtension1 = 0x1000000;
  static constexpr uint32_t attrAppExtension2 = 0x2000000;
  static constexpr uint32_t attrAppExtension3 = 0x4000000;
  static constexpr uint32_t attrAppExtension4 = 0x8000000;
  static constexpr uint32_t attrAppExtension5 = 0x10000000;
  static constexpr uint32_t attrAppExtension6 = 0x20000000;
  static constexpr uint32_t attrAppExtension7 = 0x40000000;
  static constexpr uint32_t attrAppExtension8 = 0x80000000;

  // Seek modes with which sequencers and controllers are applied at a frame
  // (1 is a refresh, which plays as a stream does).
  enum : int32_t { seekStream = 0, seekRefresh = 1, seekJump = 2, seekJumpReset = 3 };

  // manager: the owner of the tag registries, the document cache and the
  // script machine (not owned; null for a document of its own).
  explicit S3DSceneComposer(S3DCompositionManager* manager = nullptr);
  ~S3DSceneComposer() override;
  S3DSceneComposer(const S3DSceneComposer&) = delete;
  S3DSceneComposer& operator=(const S3DSceneComposer&) = delete;

  // The manager that created the document, or null.
  S3DCompositionManager* GetCompositionManager() const { return m_pManager; }
  // The use count of the manager's document cache (1 at construction).
  int32_t AddUse() { return ++m_nUseCount; }
  int32_t ReleaseUse() { return --m_nUseCount; }
  int32_t GetUseCount() const { return m_nUseCount; }

  // ---- loading. Results: 0 success, 1 when nothing could be read (no file,
  // no "scene" root, an archive without "__default.xmlprs"), or the XML
  // reader's error. Problems of single parts (assets, imports, parts past a
  // cap) never fail a load: they are reported and the rest loads.
  //
  // Opens path for reading and loads it with its folder as base.
  virtual int Load(const char16_t* path);
  // Reads file: an archive whose entry "__default.xmlprs" holds the XML
  // (its assets are found inside it), else plain XML with base as the
  // folder that relative paths start from.
  virtual int LoadFrom(SSystem::SFileInterface* file, const char16_t* base);
  // LoadFrom with the folder of path as base, marked with the manager as a
  // load in progress under path's cache key.
  int LoadFromPath(SSystem::SFileInterface* file, const char16_t* path);
  // Clears the document and reads node (the "scene" element, or a node
  // whose first "scene" child is used); base: the document's folder.
  virtual int ReadDocument(SSystem::SXMLDocument& node, const char16_t* base);
  // Empties assets, styles, compositions and imports (the assets folder
  // stays).
  virtual void Clear();
  // Loads the document src (relative to the assets folder) through the
  // manager and links its assets; the import is kept, and written back,
  // whether or not it loaded. 0, or 1 when it did not load.
  int AddImport(const char16_t* src);

  // ---- saving
  // Writes the document as XML to path, paths relative to path's folder.
  virtual int SaveXML(const char16_t* path);
  // Writes an archive carrying the XML and every asset file inside the
  // assets folder under its relative path.
  virtual int SaveArchive(const char16_t* path);
  // Writes the XML to file, paths relative to base.
  virtual int SaveTo(SSystem::SFileInterface* file, const char16_t* base);
  // Fills node as the "scene" element; with pack, the asset files to carry
  // are added to it and "src" paths are written as they lie in the archive.
  virtual int WriteDocument(SSystem::SXMLDocument& node, const char16_t* base, PackList* pack);
  virtual int WriteAsset(SSystem::SXMLDocument& element, const char16_t* id, const ResourceContainer& container,
                         PackList* pack);

  // ---- compositions
  // The composition of id (one of them when several share it); with
  // searchImports also those of the imported documents (one level).
  CompositionInfo* FindComposition(const char16_t* id, bool searchImports) const;
  void ListCompositionIds(SSystem::SObjectArray<SSystem::SString>& ids, bool includeImports) const;
  unsigned GetCompositionCount() const;

  // ---- assets
  ResourceAssets& GetAssets() { return *m_pAssets; }
  const SSystem::SString& GetAssetsBaseDirectory() const { return m_strAssetsBaseDir; }
  void SetAssetsBaseDirectory(const char16_t* directory) { m_strAssetsBaseDir = directory; }
  // The store's AddAsset for this document's own store.
  virtual int AddAssetObject(const char16_t* id, VKLObject* object, const char16_t* kind, const char16_t* source,
                             const char16_t* path, const SSystem::SXMLDocument* options);
  // Reads every child of an "assets" element into store, then runs the
  // pending procedures (up to 10 passes). 0 or the last failure.
  virtual int ReadAssets(ResourceAssets& store, SSystem::SXMLDocument& assets, const char16_t* prefix);
  virtual int ReadAssetElement(ResourceAssets& store, SSystem::SXMLDocument& element, const char16_t* prefix);
  // Stores object (taken) as asset id of store; options naming "proc_id"
  // attach the manager's procedure of that tag, which makes the asset pending.
  virtual int AddAsset(ResourceAssets& store, const char16_t* id, VKLObject* object, const char16_t* kind,
                       const char16_t* source, const char16_t* path, const SSystem::SXMLDocument* options);
  // LoadAsset, then AddAsset with src as the source (OpenAssetFile
  // resolves it).
  virtual int LoadAndAddAsset(ResourceAssets& store, const char16_t* kind, const char16_t* id, const char16_t* src,
                              const char16_t* path, SSystem::SXMLDocument* options);
  // An asset that procedure (taken) generates: stored under id without
  // object or source, then run once; it stays pending while the procedure
  // is not ready. 0; 1 without a procedure.
  struct ProceduralAsset {
    const char16_t* id;
    ResourceProcedure* procedure;
    const char16_t* kind;
    const char16_t* path;
    SSystem::SXMLDocument* options;  // may be null
  };
  virtual int AddProceduralAsset(ResourceAssets& store, const ProceduralAsset& asset);
  // Reads the assets of the scene document file path (opened with
  // OpenAssetFile) into store, prefixing their paths with path. 1 when it
  // does not open or has no "scene" root or no "assets" in it, the XML
  // reader's error, or ReadAssets' result.
  virtual int ReadAssetsFrom(ResourceAssets& store, const char16_t* path);

  // The object of an asset of kind from source src, or null. Loaders that
  // fail report src with what went wrong and give null.
  virtual VKLObject* LoadAsset(ResourceAssets& store, const char16_t* kind, const char16_t* id, const char16_t* src,
                               SSystem::SXMLDocument* options);
  virtual VKLObject* LoadBinary(ResourceAssets& store, const char16_t* kind, const char16_t* src,
                                SSystem::SXMLDocument* options);
  // An image decoded by its extension's decoder, else by any, then
  // converted and flagged as its options ask (see ImageOptions) and named
  // by the asset id.
  virtual VKLObject* LoadImage(ResourceAssets& store, const char16_t* id, const char16_t* src,
                               SSystem::SXMLDocument* options);
  // Players over the file, held as "load" asks ("static", "auto_static",
  // "dynamic"), joining the volume line "volume_line".
  virtual VKLObject* LoadAudio(ResourceAssets& store, const char16_t* id, const char16_t* src,
                               SSystem::SXMLDocument* options);
  virtual VKLObject* LoadMovie(ResourceAssets& store, const char16_t* id, const char16_t* src,
                               SSystem::SXMLDocument* options);
  // A model; the files it names open beside it.
  virtual VKLObject* LoadModel(ResourceAssets& store, const char16_t* id, const char16_t* src,
                               SSystem::SXMLDocument* options);
  // A pose library file, binary or, failing that, XML ("library").
  virtual VKLObject* LoadPoseLibrary(ResourceAssets& store, const char16_t* id, const char16_t* src,
                                     SSystem::SXMLDocument* options);
  // The "materials" of an XML file, their textures named in store's
  // texture library.
  virtual VKLObject* LoadMaterialLibrary(ResourceAssets& store, const char16_t* id, const char16_t* src,
                                         SSystem::SXMLDocument* options);
  // User shaders are not built here: no object, reported.
  virtual VKLObject* LoadShaderDefinition(ResourceAssets& store, const char16_t* id, const char16_t* src,
                                          SSystem::SXMLDocument* options);
  // A basic-form parser whose images come from store's textures; one that
  // fails to read is reported and still given.
  virtual VKLObject* LoadBasicForm(ResourceAssets& store, const char16_t* id, const char16_t* src,
                                   SSystem::SXMLDocument* options);

  // The message-script module of src from store's module manager: a module
  // pointer that gives the module back to the manager when it goes,
  // holding no module when there is none.
  virtual VKLObject* LoadQuillasteenModule(ResourceAssets& store, const char16_t* id, const char16_t* src,
                                           SSystem::SXMLDocument* options);

  // Options of image assets: the attributes of their "options" element.
  struct ImageOptions {
    uint32_t textureFlags = 0;    // "texture_flags": mipmap, 3d_texture, compressed, tiling
    uint32_t normalizeFlags = 0;  // "normalize_flags": merge_animation, straight_pixel, no_dithering
    uint32_t format = 0;          // "format": argb, rgb, grayscale, s3tc_dxt1_rgb, s3tc_dxt1_rgba
    uint32_t depth = 0;           // "depth", "width", "height": decimal
    int32_t width = 0;
    int32_t height = 0;
    uint32_t backColor = 0;  // "back_color": hexadecimal 0xAARRGGBB
    // Unknown names are passed over; what is missing or unreadable is 0.
    void Read(const SSystem::SXMLDocument* options);
  };
  // format without its block-compression bit unless the render device of
  // some window samples compressed textures.
  static uint32_t TextureFormatForDevices(uint32_t format);
  // A scene script compiled once per manager's machine (by file name): the
  // source text, or null when a script of that name is loaded already.
  virtual VKLObject* LoadPalimorScript(ResourceAssets& store, const char16_t* kind, const char16_t* src,
                                       SSystem::SXMLDocument* options);
  // Kinds without a loader here.
  virtual VKLObject* LoadUnknown(ResourceAssets& store, const char16_t* kind, const char16_t* src,
                                 SSystem::SXMLDocument* options);

  // ---- files named by the document
  // A new document from the manager (a plain one without).
  virtual S3DSceneComposer* NewComposer();
  // path opened for reading, first in the file being read (an archive opens
  // its entries), then under the assets folder, then as given, then by its
  // file name alone in the file being read and on disk. Disk paths open only
  // inside the document's folder or a folder the host made readable; URL
  // schemes never. The caller owns the result; null when nothing opens.
  virtual SSystem::SFileInterface* OpenAssetFile(const char16_t* path);
  // Whether a disk path lies where the document may read.
  bool IsReadablePath(const char16_t* path);
  // Where the document may read: its folder and the host's folders.
  const SSystem::SScriptPolicy& GetReadPolicy() {
    RefreshReadPolicy();
    return m_readPolicy;
  }
  // The folder the document was read from (empty when none).
  const SSystem::SString& GetDocumentFolder() const { return m_strDocumentFolder; }

  // ---- imports
  unsigned GetImportCount() const { return m_imports.GetLength(); }
  ImportEntry* GetImport(unsigned index) const { return m_imports[index]; }

  // ---- styles: "ref_style" of an item element names one by its "style_id"
  // The style element of id, or null.
  SSystem::SXMLDocument* FindStyle(const char16_t* id) const;
  // Takes element (a deep copy of the style's element); an earlier style of
  // the same id is deleted.
  void SetStyle(const char16_t* id, SSystem::SXMLDocument* element);

  // A live instance of info: its items created, registered and read, their
  // references resolved (flags 2) and the timeline reset. Null when parent
  // or one of the compositions enclosing it was built from the same info
  // (a composition may not contain itself). The caller owns the result.
  virtual Composition* CreateComposition(CompositionInfo* info, Composition* parent, bool instance);
  // The item serializer registered for tag, or null (none here).
  virtual ItemSerializer* CreateItem(const char16_t* tag);
  // The controller registered for tag, or null (none here).
  virtual Controller* CreateController(const char16_t* tag);
  // The sink of the document's diagnostics: message, the source it concerns
  // and its line (null and 0 when none), and a detail or null. The lines
  // ("source(line):error:message", ">>detail") go to the trace; hosts that
  // want the messages elsewhere override it.
  virtual void ReportError(const char16_t* message, const char16_t* source, int line, const char16_t* detail);
  // Writes message as it is to the trace.
  virtual void TraceMessage(const char16_t* message);
  // The context's pending exception, and the machine's error records from
  // firstError on, reported; the exception is released and cleared, never
  // left pending.
  virtual void ReportCompileErrors(Palimor::PLContext* context, int32_t firstError = 0);

  // ---- assets the items reach through the document (its store's)
  // The model asset of id, or null.
  virtual S3DModelBuffer* GetAssetModel(const char16_t* id);
  // Appends the ids of the assets whose object is of class objectClass.
  virtual void ListAssetIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass);
  // The library against which the items' pose names resolve, or null.
  virtual S3DModelPoseLibrary* GetPoseLibrary();

 protected:
  // The hook that ReportError gives its formatted lines to: the trace.
  virtual void DebugTrace(const char* text);

  S3DCompositionManager* m_pManager = nullptr;
  int32_t m_nUseCount = 1;
  SSystem::SObjectArray<ImportEntry> m_imports;
  ResourceAssets* m_pAssets;  // owned
  // While a document is read: the file or archive it comes from (not owned).
  SSystem::SFileInterface* m_pFileContext = nullptr;
  SSystem::SString m_strAssetsBaseDir;
  // Style elements by "style_id" (ordinal order), owned.
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_styles;
  // Compositions by "id" (several may share one), owned.
  SSystem::SStrSortObjectArray<CompositionInfo> m_compositions;

 private:
  // Reports "<what> : <count> を超える要素は読み込まれません" once for a part past its cap.
  void ReportPastCap(const char16_t* what, uint32_t cap);
  // The document's folder (readable while the document lives).
  void SetDocumentFolder(const char16_t* folder);
  // The readable places: the document's folder and the host's folders.
  void RefreshReadPolicy();
  // The three disk openers (environment, URL opener, plain file) for a path
  // the policy lets the document read.
  SSystem::SFileInterface* OpenReadableFile(const SSystem::SString& path);
  void ReadImports(SSystem::SXMLDocument& imports);
  void ReadStyles(SSystem::SXMLDocument& styles);
  void ReadCompositions(SSystem::SXMLDocument& compositions);
  // Runs the pending procedures of store's own entries.
  void RunPendingProcedures(ResourceAssets& store);
  // Asks container's procedure for its object once: false while it is not
  // ready, else the object is the asset's and it is no longer pending.
  bool RunProcedure(ResourceAssets& store, ResourceContainer* container);
  // Reports src followed by suffix.
  void ReportAsset(const char16_t* src, const char16_t* suffix);
  // OpenAssetFile, reporting src when nothing opens.
  SSystem::SFileInterface* OpenAssetOrReport(const char16_t* src);
  // The XML of an asset file (src reported when it does not parse).
  int ReadAssetXML(const char16_t* src, SSystem::SFileInterface* file, SSystem::SXMLDocument& xml);
  // The first child element tag of xml, else src reported with missing.
  SSystem::SXMLDocument* FindAssetElement(const char16_t* src, SSystem::SXMLDocument& xml, const char16_t* tag,
                                          const char16_t* missing);
  int WriteArchive(SSystem::SFileInterface* file, SSystem::SXMLDocument& node, PackList& pack);

  SSystem::SString m_strDocumentFolder;
  SSystem::SScriptPolicy m_readPolicy = SSystem::SScriptPolicy::Nothing();
  uint32_t m_nReadPolicyStamp = ~0u;
};

}  // namespace ZorvikGL
