/*
 * Turns configuration and script attributes into sprites: named styles are read first, layers are
 * built from a style, and numbered screens hold such layers under the host's parent sprite.
 * Attributes are evaluated with a sprite's present values as defaults, so a command changes what
 * it names and keeps the rest. Saving writes each screen as object data; loading takes two steps,
 * LoadState rebuilding the layers without a parent and ApplyState then linking and attaching them.
 * The screen array owns its layers, while the current screen is a plain pointer into it and must
 * be cleared when its layer is freed.
 */
#include "common/quillasteen/qgl_graphics_processor.h"

#include <algorithm>
#include <limits>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_array.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikgl/zgl_shared_image_cache.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_blend_alpha.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_shading_off.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_tone.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_lock.h"
#include "common/zorvikglx/sprite/zglx_sprite_movie.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"

namespace QuillasteenGL {

EPIC_FUNC_ENTRY* g_pGraphicsEpicFuncs = nullptr;

// The runtime class defined here is the one Of() hands to DynamicCast.
ZGL_IMPLEMENT_DYNCREATE(QGLGraphicsProcessor, "QuillasteenGL::QGLGraphicsProcessor", QGLEpicFuncProcessor,
                        qglNewGraphicsProcessor)

namespace {

using ZorvikGL::ZGLSprite;

// Serves both the styles of the configuration and the "layer_type" attribute of commands, so a
// name added here works in both. The null name ends the table, as no count is passed with it.
const SSystem::SXMLDocument::NAMED_VALUE kLayerTypeNames[] = {
    {u"layer", QGL_LAYER_PLAIN},   {u"buf_layer", QGL_LAYER_BUFFERED}, {u"layer_set", QGL_LAYER_SET},
    {u"fb_vram", QGL_LAYER_FB_VRAM}, {u"fb_ram", QGL_LAYER_FB_RAM},     {u"fb_cpu", QGL_LAYER_FB_CPU},
    {nullptr, 0},
};

// Passes a null parent through as null, so lookups can be chained without a check at each level.
SSystem::SXMLDocument* ChildElementOf(SSystem::SXMLDocument* parent, const char16_t* tag) {
  if (parent == nullptr) {
    return nullptr;
  }
  int index = parent->FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index < 0 ? nullptr : parent->m_arrayChildren[static_cast<unsigned>(index)];
}

bool IsElement(SSystem::SXMLDocument* node, const char16_t* tag) {
  return node != nullptr && node->m_nKind == SSystem::SXMLDocument::nodeElement && node->m_strTag == tag;
}

// name with extension appended when its last part has no '.'.
SSystem::SString WithDefaultExtension(const SSystem::SString& name, const char16_t* extension) {
  // Only a dot after the last separator counts, whichever slash is used. "v1.2/sky" has its dot at
  // 2 and its slash at 4, so the extension is added; "bg/sky.png" is returned as it is. With
  // neither dot nor slash both searches give the same result, and the extension is added too.
  int slash = std::max(name.FindLast(u'/'), name.FindLast(u'\\'));
  if (name.FindLast(u'.') > slash) {
    return name;
  }
  SSystem::SString result = name;
  result += extension;
  return result;
}

// Limits a 64-bit value to the int range instead of cutting off its upper bits: 4294967297 becomes
// 2147483647, where a plain cast would give 1.
int ClampedInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Null for a sprite of another class, which callers use to choose between the layer path and the
// plain sprite path.
QGLGraphicsLayer* AsLayer(ZGLSprite* sprite) { return vkl_cast<QGLGraphicsLayer>(sprite); }

// Files named inside a saved screen (filter masks, movies) open through the
// kernel's module manager, like every file a message script names.
class ModuleFileOpener : public SSystem::SFileOpener {
 public:
  // The manager is borrowed, may be null (nothing opens then) and must outlive the opener.
  explicit ModuleFileOpener(QGLModuleManager* manager) : m_pManager(manager) {}
  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned) override {
    return m_pManager != nullptr ? m_pManager->OpenModuleFile(path) : nullptr;
  }
  bool IsExistingFile(const char16_t* path) override {
    // Existence is tested by really opening the file, so the answer agrees with what OpenFile
    // would do; the file is closed again on return.
    std::unique_ptr<SSystem::SFileInterface> file{OpenFile(path, 0)};
    return file != nullptr;
  }
  int QueryFileState(const char16_t*, SSystem::FILE_STATE*) override { return 1; }
  void ListFiles(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}

 private:
  QGLModuleManager* m_pManager;
};

}  // namespace

QGLGraphicsProcessor::QGLGraphicsProcessor()
    : QGLEpicFuncProcessor(g_pGraphicsEpicFuncs, u"graphics"), m_pImages(new ZorvikGL::ZGLSharedImageCache) {
  // Set before the default is copied into the map, so that a processor that is never configured
  // still has a usable style.
  m_defaultStyle.layer_type = QGL_LAYER_FB_RAM;
  m_styles[SSystem::SString()] = m_defaultStyle;
}

// Defined here and not in the header because the image cache is only forward declared there, and
// unique_ptr needs the complete type to delete it.
QGLGraphicsProcessor::~QGLGraphicsProcessor() = default;

// The processor must not be null, since DynamicCast is called on it. The static_cast relies on
// DynamicCast having checked the class.
QGLGraphicsProcessor* QGLGraphicsProcessor::Of(QGLEpicProcessor* processor) {
  return static_cast<QGLGraphicsProcessor*>(processor->DynamicCast(&QGLGraphicsProcessor::m_RuntimeClass));
}

void QGLGraphicsProcessor::TraceText(const SSystem::SString& text) {
  if (m_pKernel != nullptr) {
    m_pKernel->Trace(text.GetString());
  }
}

// Takes 64 bits so that the range is checked before narrowing: 4294967296 is rejected here, while
// cut to an int it would pass as screen 0. Valid numbers run from 0 to kMaxMessageScriptScreens -
// 1.
int QGLGraphicsProcessor::CheckedScreenIndex(int64_t index) {
  if (index >= 0 && index < SSystem::kMaxMessageScriptScreens) {
    return static_cast<int>(index);
  }
  SSystem::SString text(u"screen number out of range: ");
  text += SSystem::SString(std::to_string(index).c_str());
  text += u"\n";
  TraceText(text);
  return -1;
}

// --- configuration

void QGLGraphicsProcessor::ReadStyle(SSystem::SXMLDocument* element, LAYER_STYLE& style) {
  style.reserved = 0;
  // The present type is the default, so an element without "layer_type" keeps what the style
  // already had. The casts to 64 bits and back return the same value.
  style.layer_type = static_cast<int32_t>(element->GetAttrEnum(u"layer_type", kLayerTypeNames,
                                                               static_cast<uint64_t>(style.layer_type)));
  // Each field is its own default, so the caller decides what is inherited by filling in the style
  // before the call.
  auto read = [element](const char16_t* name, int32_t& field) {
    field = ClampedInt(element->GetAttrInteger(name, field));
  };
  read(u"priority", style.priority);
  read(u"layer_width", style.layer_width);
  read(u"layer_height", style.layer_height);
  read(u"offset_x", style.offset_x);
  read(u"offset_y", style.offset_y);
  read(u"pivot_x", style.pivot_x);
  read(u"pivot_y", style.pivot_y);
}

void QGLGraphicsProcessor::Configure(SSystem::SXMLDocument* config) {
  SSystem::SXMLDocument* graphics = ChildElementOf(config, u"graphics");
  if (graphics == nullptr) {
    return;
  }
  if (SSystem::SXMLDocument* styles = ChildElementOf(graphics, u"styles")) {
    // The attributes of the "styles" element itself form the default style. It has to be read
    // before the loop, because styles without a usable "ref" start from it.
    ReadStyle(styles, m_defaultStyle);
    m_styles.clear();
    m_styles[SSystem::SString()] = m_defaultStyle;
    for (SSystem::SXMLDocument* child : styles->m_arrayChildren) {
      // A style without an "id" could not be looked up and is skipped.
      if (!IsElement(child, u"style") || child->FindAttribute(u"id") == nullptr) {
        continue;
      }
      // Finds only styles stored so far, so a "ref" must name one that stands earlier in the
      // document. With "a" giving priority 10 and "b" giving ref "a" and offset_x 5, "b" ends with
      // priority 10 and offset_x 5. Were "b" placed first, it would start from the default style.
      auto ref = m_styles.find(child->GetAttrString(u"ref"));
      LAYER_STYLE style = child->FindAttribute(u"ref") != nullptr && ref != m_styles.end() ? ref->second : m_defaultStyle;
      ReadStyle(child, style);
      m_styles[child->GetAttrString(u"id")] = style;
    }
  }
  SSystem::SXMLDocument* init = ChildElementOf(graphics, u"init_screen");
  m_bInitScreen = init != nullptr;
  if (init != nullptr) {
    // An index out of range gives -1, which the next line turns into no initial screen at all.
    m_nInitScreen = CheckedScreenIndex(init->GetAttrInteger(u"screen", 0));
    m_bInitScreen = m_nInitScreen >= 0;
    // The style is copied now, after the styles were read, so Initialize does not depend on the
    // map.
    m_initStyle = GetStyle(init->GetAttrString(u"style"), -1);
  }
}

// An unknown name is no error: it gives the default style. A type of -1 keeps the type of the
// style, and other values replace it in the returned copy only.
LAYER_STYLE QGLGraphicsProcessor::GetStyle(const SSystem::SString& name, int type) const {
  auto found = m_styles.find(name);
  LAYER_STYLE style = found != m_styles.end() ? found->second : m_defaultStyle;
  if (type != -1) {
    style.layer_type = type;
  }
  return style;
}

void QGLGraphicsProcessor::Initialize() {
  if (!m_bInitScreen) {
    return;
  }
  auto* layer = new QGLGraphicsLayer;
  layer->SetStyle(m_initStyle);
  qglPrepareLayerBuffer(layer, m_initStyle, m_pDevice);
  SetScreen(m_nInitScreen, layer);
}

// --- screens

QGLGraphicsLayer* QGLGraphicsProcessor::GetScreen(int index) const {
  // The sign is tested before the cast, since a negative index would become a huge size_t.
  return index >= 0 && static_cast<size_t>(index) < m_screens.size() ? m_screens[static_cast<size_t>(index)].get()
                                                                       : nullptr;
}

// Takes ownership of the layer in every case and deletes it when the index is out of range, so the
// caller must not use it after a refused index. The layer must not be the one already in that
// slot, because the old entry is freed first. A null layer just empties the slot.
void QGLGraphicsProcessor::SetScreen(int index, QGLGraphicsLayer* layer) {
  // Held over the removal and the insertion, so that a draw under the same lock sees the old
  // screen or the new one. DeleteScreen takes the lock again inside this one.
  ZorvikGL::ZGLSpriteLock lock(m_pParent);
  DeleteScreen(index);
  if (index < 0 || index >= SSystem::kMaxMessageScriptScreens) {
    delete layer;
    return;
  }
  if (static_cast<size_t>(index) >= m_screens.size()) {
    m_screens.resize(static_cast<size_t>(index) + 1);
  }
  m_screens[static_cast<size_t>(index)].reset(layer);
  if (m_pParent != nullptr && layer != nullptr) {
    m_pParent->AddChild(layer);
  }
}

// Does nothing for an empty slot or an index outside the array. The array does not shrink, so the
// other screens keep their numbers.
void QGLGraphicsProcessor::DeleteScreen(int index) {
  ZorvikGL::ZGLSpriteLock lock(m_pParent);
  QGLGraphicsLayer* layer = GetScreen(index);
  if (layer == nullptr) {
    return;
  }
  if (m_pParent != nullptr) {
    // The parent must let go of the layer before it is freed below, or it would keep a pointer to
    // a deleted child.
    m_pParent->DetachChild(layer);
  }
  if (m_pCurrent == layer) {
    m_pCurrent = nullptr;
  }
  m_screens[static_cast<size_t>(index)].reset();
}

void QGLGraphicsProcessor::InitScreen(int index, int priority, bool visible, const SSystem::SString& styleName,
                                      int type) {
  QGLGraphicsLayer* layer = CreateLayer(styleName, type);
  layer->SetVisible(visible);
  // The sum is made in 64 bits and then limited: with a base of 100, priority 5 gives 105 and
  // 2147483647 stays 2147483647 instead of overflowing. The priority is set before SetScreen, so
  // the layer joins its parent already in place.
  layer->ChangePriority(ClampedInt(int64_t{priority} + m_nBasePriority));
  SetScreen(index, layer);
}

// The new layer has no parent and is stored nowhere here; the caller has to take it over, as
// InitScreen does through SetScreen.
QGLGraphicsLayer* QGLGraphicsProcessor::CreateLayer(const SSystem::SString& styleName, int type) {
  LAYER_STYLE style = GetStyle(styleName, type);
  auto* layer = new QGLGraphicsLayer;
  layer->SetStyle(style);
  qglPrepareLayerBuffer(layer, layer->GetStyle(), m_pDevice);
  return layer;
}

void QGLGraphicsProcessor::SwapScreens(int first, int second) {
  ZorvikGL::ZGLSpriteLock lock(m_pParent);
  // The array size that holds both entries: screens 2 and 5 need 6. Checking it against the
  // maximum bounds both numbers at once.
  const size_t needed = static_cast<size_t>(std::max(first, second)) + 1;
  if (first < 0 || second < 0 || needed > static_cast<size_t>(SSystem::kMaxMessageScriptScreens)) {
    return;
  }
  if (m_screens.size() < needed) {
    m_screens.resize(needed);
  }
  // The current screen follows its layer and not its number: if screen 0 is current and is swapped
  // with 1, the current layer is then found at number 1.
  std::swap(m_screens[static_cast<size_t>(first)], m_screens[static_cast<size_t>(second)]);
}

// An empty slot also leaves no current screen, and FindLayer then gives null.
void QGLGraphicsProcessor::SelectScreen(int index) { m_pCurrent = GetScreen(index); }

void QGLGraphicsProcessor::DeleteAllScreens() {
  ZorvikGL::ZGLSpriteLock lock(m_pParent);
  for (std::unique_ptr<QGLGraphicsLayer>& screen : m_screens) {
    if (screen != nullptr && m_pParent != nullptr) {
      m_pParent->DetachChild(screen.get());
    }
    screen.reset();
  }
  m_screens.clear();
  m_pCurrent = nullptr;
}

// Without a parent the screens stay as they are, which is why LoadState also calls
// DeleteAllScreens itself.
void QGLGraphicsProcessor::Clear() {
  if (m_pParent != nullptr) {
    DeleteAllScreens();
  }
}

ZGLSprite* QGLGraphicsProcessor::FindLayer(QGLThread* thread, QGLCode* code) {
  if (m_pCurrent == nullptr) {
    return nullptr;
  }
  const char16_t* path = Attribute(code, u"layer");
  if (path == nullptr) {
    return m_pCurrent;
  }
  // The path is searched from the current screen downwards, after its text has been expanded for
  // the thread.
  return qglFindLayerByPath(m_pCurrent, ExpandText(thread, path).GetString());
}

// --- attributes

float QGLGraphicsProcessor::EvaluateRealAttribute(float defaultValue, const char16_t* name, QGLThread* thread,
                                                  QGLCode* code) {
  const char16_t* text = Attribute(code, name);
  // The kernel is needed as well as the text, since the evaluated object goes back through the
  // kernel's context.
  if (text == nullptr || m_pKernel == nullptr) {
    return defaultValue;
  }
  Palimor::PLObject* value = EvaluateExpression(thread, text);
  double real = defaultValue;
  bool converted = value != nullptr && value->GetReal(real);
  if (value != nullptr) {
    // Released whether or not it converted to a number; an early return before this point would
    // leak the object.
    m_pKernel->GetContext()->ReleaseObject(value);
  }
  return converted ? static_cast<float>(real) : defaultValue;
}

int QGLGraphicsProcessor::EvaluateIndexAttribute(const char16_t* name, int defaultValue, QGLThread* thread,
                                                 QGLCode* code) {
  const char16_t* text = Attribute(code, name);
  if (text == nullptr) {
    return defaultValue;
  }
  int64_t value = EvaluateInteger(thread, text, defaultValue);
  // A negative result becomes 0, but defaultValue is returned unchanged when the attribute is
  // absent. A caller can therefore pass -1 to mean "not given" and tell it from a script's -3,
  // which arrives as 0.
  return value < 0 ? 0 : ClampedInt(value);
}

int QGLGraphicsProcessor::GetLayerType(QGLCode* code, int defaultType) {
  return static_cast<int>(code->GetAttrEnum(u"layer_type", kLayerTypeNames, static_cast<uint64_t>(defaultType)));
}

void QGLGraphicsProcessor::ReadLayerParameters(LAYER_PARAMETER& p, const LAYER_STYLE& style, QGLThread* thread,
                                               QGLCode* code) {
  // Scripts give positions without the style's offset, so it is taken off the default and added
  // back. With x at 130 and offset_x 30, no "x" leaves 130, and x="50" gives 80. The relative "dx"
  // is added afterwards, so x="50" dx="5" gives 85.
  p.x = EvaluateRealAttribute(p.x - style.offset_x, u"x", thread, code) + style.offset_x;
  p.y = EvaluateRealAttribute(p.y - style.offset_y, u"y", thread, code) + style.offset_y;
  p.x += EvaluateRealAttribute(0, u"dx", thread, code);
  p.y += EvaluateRealAttribute(0, u"dy", thread, code);
  p.zoom_x = EvaluateRealAttribute(p.zoom_x, u"sx", thread, code);
  p.zoom_y = EvaluateRealAttribute(p.zoom_y, u"sy", thread, code);
  p.rotation = EvaluateRealAttribute(p.rotation, u"rz", thread, code);
  p.transparency = ClampedInt(EvaluateInteger(thread, Attribute(code, u"tr"), p.transparency));
  p.filter = ClampedInt(EvaluateInteger(thread, Attribute(code, u"fp"), p.filter));
  p.filter2 = ClampedInt(EvaluateInteger(thread, Attribute(code, u"fp2"), p.filter2));
}

// --- sprites

ZGLSprite* QGLGraphicsProcessor::CreateSpriteOfClass(const SSystem::SString& className) {
  if (className == u"movie") {
    return new ZorvikGL::ZGLSpriteMovie;
  }
  // Every class name but "movie" gets a graphics layer, so "image" and unknown names share this
  // path.
  return new QGLGraphicsLayer;
}

std::unique_ptr<SSystem::SFileInterface> QGLGraphicsProcessor::OpenScriptFile(const SSystem::SString& path) {
  QGLModuleManager* manager = m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr;
  return std::unique_ptr<SSystem::SFileInterface>{manager != nullptr ? manager->OpenModuleFile(path.GetString())
                                                                     : nullptr};
}

std::unique_ptr<ZorvikGL::ZGLImage> QGLGraphicsProcessor::OpenImage(const SSystem::SString& path) {
  QGLModuleManager* opener = m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr;
  if (opener == nullptr) {
    return nullptr;
  }
  // The callback opens and decodes the file when the cache asks for the image. It holds path by
  // reference, so it may run only during this call.
  return m_pImages->Open(opener, path.GetString(), 0, [this, &path]() -> std::unique_ptr<ZorvikGL::ZGLImage> {
    std::unique_ptr<SSystem::SFileInterface> file = OpenScriptFile(path);
    return file != nullptr ? DecodeImage(file.get(), path) : nullptr;
  });
}

std::unique_ptr<ZorvikGL::ZGLImage> QGLGraphicsProcessor::DecodeImage(SSystem::SFileInterface* file,
                                                                      const SSystem::SString& path) {
  auto image = std::make_unique<ZorvikGL::ZGLImage>();
  image->SetImageObject(new ZorvikGL::ZGLMultiImage, true);
  // Nonzero means failure; the half-made image is freed with the unique_ptr.
  if (image->DecodeImageFile(file, path.GetString()) != 0) {
    return nullptr;
  }
  return image;
}

void QGLGraphicsProcessor::LoadSpriteSource(ZGLSprite* sprite, const SSystem::SString& className, QGLThread* thread,
                                            QGLCode* code) {
  if (className == u"movie") {
    LoadMovieSource(sprite, thread, code);
    return;
  }
  // Other classes have no source, and their layer keeps just the buffer its style gave it.
  if (className != u"image") {
    return;
  }
  SSystem::SString file = WithDefaultExtension(ExpandText(thread, Attribute(code, u"file")), u".oxq");
  QGLGraphicsLayer* layer = AsLayer(sprite);
  std::unique_ptr<ZorvikGL::ZGLImage> image = OpenImage(file);
  // A wrong sprite class, a file that does not open and a failed load all end in the same trace.
  // The sprite itself stays, so a missing picture does not stop the script.
  if (layer != nullptr && image != nullptr && layer->LoadImage(image.get(), 0, file.GetString()) == 0) {
    return;
  }
  SSystem::SString text(u"QGLGraphicsProcessor:error:image レイヤーへ \"");
  text += file;
  text += u"\" の読み込みに失敗しました。\n";
  TraceText(text);
}

void QGLGraphicsProcessor::LoadMovieSource(ZGLSprite* sprite, QGLThread* thread, QGLCode* code) {
  SSystem::SString file = WithDefaultExtension(ExpandText(thread, Attribute(code, u"file")), u".qvd");
  auto* movie = vkl_cast<ZorvikGL::ZGLSpriteMovie>(sprite);
  std::unique_ptr<SSystem::SFileInterface> opened = OpenScriptFile(file);
  // release() comes after the null checks: the stream is handed over only when a movie sprite can
  // take it, and otherwise closes with the unique_ptr.
  if (movie != nullptr && opened != nullptr && movie->OpenMovieStream(opened.release(), file.GetString()) == 0) {
    return;
  }
  SSystem::SString text(u"QGLGraphicsProcessor:error:movie レイヤーで \"");
  text += file;
  text += u"\" を開けませんでした。\n";
  TraceText(text);
}

// The order matters: style first, then buffer and source, then the command's attributes, which
// take the values left by the earlier steps as defaults. The returned sprite has not been given a
// parent.
ZGLSprite* QGLGraphicsProcessor::CreateSprite(const SSystem::SString& className, const LAYER_STYLE& style,
                                              QGLThread* thread, QGLCode* code) {
  ZGLSprite* sprite = CreateSpriteOfClass(className);
  if (QGLGraphicsLayer* layer = AsLayer(sprite)) {
    layer->SetStyle(style);
  } else {
    qglApplyStyleToSprite(sprite, style);
  }
  qglPrepareLayerBuffer(sprite, style, m_pDevice);
  LoadSpriteSource(sprite, className, thread, code);
  SetSpriteParameters(sprite, style, thread, code);
  sprite->SetID(ExpandText(thread, Attribute(code, u"id")).GetString());
  return sprite;
}

void QGLGraphicsProcessor::SetSpriteParameters(ZGLSprite* sprite, const LAYER_STYLE& style, QGLThread* thread,
                                               QGLCode* code) {
  // Layers keep their own parameter record; other sprites have theirs read out and written back
  // through helper functions. Both go through ReadLayerParameters, so attributes mean the same for
  // either kind.
  if (QGLGraphicsLayer* layer = AsLayer(sprite)) {
    LAYER_PARAMETER p = layer->GetParameters();
    ReadLayerParameters(p, style, thread, code);
    layer->SetParameters(p);
  } else {
    LAYER_PARAMETER p = qglReadSpriteParameters(sprite);
    ReadLayerParameters(p, style, thread, code);
    qglApplyParametersToSprite(sprite, p);
  }
  bool visible = EvaluateBoolean(thread, Attribute(code, u"visible"), sprite->IsVisible());
  if (visible != sprite->IsVisible()) {
    sprite->SetVisible(visible);
  }
  // Script priorities count from the base and the style: with base 100 and style priority 10,
  // priority="5" gives 115. The present priority less this base serves as the default, so both are
  // on the same scale.
  const int base = m_nBasePriority + style.priority;
  const int64_t priority = EvaluateInteger(thread, Attribute(code, u"priority"), sprite->GetPriority() - base);
  // Without the attribute ChangePriority is not called at all, so the sprite's place stays
  // untouched.
  if (Attribute(code, u"priority") != nullptr) {
    sprite->ChangePriority(ClampedInt(base + priority));
  }
}

ZorvikGL::ZGLSpriteFilter* QGLGraphicsProcessor::CreateFilter(const SSystem::SString& name, QGLThread* thread,
                                                              QGLCode* code) {
  if (name == u"transparency") {
    return new ZorvikGL::ZGLSpriteFilterTransparencyDrawer;
  }
  if (name == u"alpha_mask") {
    auto* filter = new ZorvikGL::ZGLSpriteFilterBlendAlpha;
    SSystem::SString path = WithDefaultExtension(ExpandText(thread, Attribute(code, u"alpha_file")), u".oxq");
    // The filter takes over the opened file, hence release(). It is null when the file does not
    // open, and the filter is still returned.
    filter->TakeMaskFrom(OpenScriptFile(path).release(), path.GetString());
    filter->SetAlphaCoefficient(ClampedInt(EvaluateInteger(thread, Attribute(code, u"alpha_coef"), 256)));
    return filter;
  }
  if (name == u"tone_curve") {
    auto filter = std::make_unique<ZorvikGL::ZGLSpriteFilterTone>();
    SSystem::SString path = WithDefaultExtension(ExpandText(thread, Attribute(code, u"tone_file")), u".tcf");
    std::unique_ptr<SSystem::SFileInterface> file = OpenScriptFile(path);
    // A tone file that does not open leaves the filter as constructed; it is returned either way,
    // so null still means an unknown name only.
    if (file != nullptr) {
      filter->ReadToneFile(file.get());
    }
    return filter.release();
  }
  if (name == u"shading_off") {
    auto* filter = new ZorvikGL::ZGLSpriteFilterShadingOff;
    filter->SetTransition(EvaluateBoolean(thread, Attribute(code, u"transition"), false));
    filter->SetOverColor(static_cast<uint32_t>(code->GetAttrHexInteger(u"over_color", 0)));
    return filter;
  }
  return nullptr;
}

int QGLGraphicsProcessor::Operate(ZGLSprite* sprite, const SSystem::SString& operation, QGLThread* thread,
                                  QGLCode* code) {
  auto* movie = vkl_cast<ZorvikGL::ZGLSpriteMovie>(sprite);
  if (movie == nullptr) {
    return QGL_RESULT_NEXT;
  }
  ZorvikGL::ZGLMediaPlayer* player = movie->GetMediaPlayer();
  if (operation == u"movie_play") {
    // The loop setting is made before play starts. Without "loop" the default handed to the
    // evaluation is false.
    movie->SetMovieLoop(EvaluateBoolean(thread, Attribute(code, u"loop"), false), -1, -1);
    movie->PlayMovie(0);
    return QGL_RESULT_NEXT;
  }
  if (operation == u"movie_stop") {
    if (player != nullptr) {
      player->Stop();
    }
    return QGL_RESULT_NEXT;
  }
  if (operation != u"movie_wait" || player == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Skipping needs both the thread's permission and a request to the kernel. The movie is stopped,
  // the kernel is told, and the script goes on at once.
  if (m_pKernel != nullptr && thread->IsSkippable(QGL_WAIT_EVENT) && m_pKernel->IsSkipRequested(QGL_WAIT_EVENT)) {
    player->Stop();
    m_pKernel->NotifySkipped(QGL_WAIT_EVENT);
    return QGL_RESULT_NEXT;
  }
  return player->IsPlaying() ? QGL_RESULT_WAIT : QGL_RESULT_NEXT;
}

// --- saved state

int QGLGraphicsProcessor::SaveState(SSystem::SXMLDocument* element, QGLKernel*) {
  // Keeps the screens and the current pointer in step for the whole save.
  ZorvikGL::ZGLSpriteLock lock(m_pParent);
  if (m_pCurrent != nullptr) {
    int current = -1;
    for (size_t i = 0; i < m_screens.size(); ++i) {
      // The current screen is saved as a number, since the pointer means nothing after loading.
      // With no current screen the attribute is left out, and LoadState reads that as -1.
      if (m_screens[i].get() == m_pCurrent) {
        current = static_cast<int>(i);
      }
    }
    element->SetAttrInteger(u"current_screen", current);
  }
  for (size_t i = 0; i < m_screens.size(); ++i) {
    if (m_screens[i] == nullptr) {
      continue;
    }
    SSystem::SSmartBuffer stream;
    m_screens[i]->WriteObject(&stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetLength()));
    // Writing has moved the position to the end, so the buffer must be rewound before it is read
    // back.
    stream.Seek(0, SSystem::SFileInterface::SeekBegin);
    if (!bytes.empty()) {
      stream.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    SSystem::SString text;
    text.EncodeBase64(bytes.data(), static_cast<unsigned>(bytes.size()));
    SSystem::SXMLDocument* child = AppendElement(element, u"screen");
    // The number is stored with each record because empty slots are skipped: screens 0 and 3 give
    // two records that must return to 0 and 3.
    child->SetAttrInteger(u"index", static_cast<int64_t>(i));
    child->SetAttrString(u"base64", text.GetString());
  }
  return 0;
}

int QGLGraphicsProcessor::LoadState(SSystem::SXMLDocument* element, QGLKernel*) {
  Clear();
  DeleteAllScreens();
  ModuleFileOpener opener(m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr);
  // Declared after the opener, so it is destroyed first and never outlives the opener it points
  // to. It has to exist before ReadObject runs below.
  ZorvikGL::ZGLStoredPathScope scope(&opener, false);
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (!IsElement(child, u"screen") || child->FindAttribute(u"base64") == nullptr) {
      continue;
    }
    int index = CheckedScreenIndex(child->GetAttrInteger(u"index", 0));
    if (index < 0) {
      continue;
    }
    SSystem::SArray<unsigned char> bytes;
    SSystem::SString text = child->GetAttrString(u"base64");
    // A fresh layer for each record, so that a failed read cannot leave partial data in another
    // screen.
    auto layer = std::make_unique<QGLGraphicsLayer>();
    bool read = SSystem::SString::DecodeBase64(bytes, text.GetString(), static_cast<int>(text.GetLength())) == 0;
    if (read) {
      SSystem::SMemoryReferenceFile file(bytes.GetData(), bytes.GetLength());
      // Tried only after the text decoded. The file refers to bytes without copying, so bytes must
      // live until the read is done.
      read = layer->ReadObject(&file) == 0;
    }
    if (static_cast<size_t>(index) >= m_screens.size()) {
      // Grown even when the read failed, so a damaged last record still counts in GetScreenCount,
      // with an empty slot.
      m_screens.resize(static_cast<size_t>(index) + 1);
    }
    if (!read) {
      SSystem::SString trace(u"saved screen not read: ");
      trace += SSystem::SString(std::to_string(index).c_str());
      trace += u"\n";
      TraceText(trace);
      layer.reset();
    }
    // A second record with the same index replaces the first, and a damaged one empties the slot.
    m_screens[static_cast<size_t>(index)] = std::move(layer);
  }
  // Must follow the loop, as GetScreen looks in the rebuilt array. A number past the end or the
  // slot of a damaged record gives no current screen.
  m_pCurrent = GetScreen(ClampedInt(element->GetAttrInteger(u"current_screen", -1)));
  return 0;
}

// Second half of loading: the layers from LoadState have no parent until this runs.
int QGLGraphicsProcessor::ApplyState(QGLKernel*) {
  ZorvikGL::ZGLSpriteLock lock(m_pParent);
  for (std::unique_ptr<QGLGraphicsLayer>& screen : m_screens) {
    if (screen == nullptr) {
      continue;
    }
    screen->Relink();
    // Screens already under the parent are not added again, so a repeated call adds no duplicates.
    if (m_pParent != nullptr && screen->GetParent() != m_pParent) {
      m_pParent->AddChild(screen.get());
    }
  }
  return 0;
}

}  // namespace QuillasteenGL
