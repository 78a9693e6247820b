// ZorvikGL::ZGLBasicFormParser: the document's tables and the building of
// forms and items.
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"

#include <algorithm>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace ZorvikGL {

// Loads basic-form documents into tables keyed by id and builds form objects from those tables on
// request. ReadDocument fills the tables section by section, and resources come before image sets
// because each frame is resolved through a resource record. CreateForm then walks a stored form
// element and turns each placement into an item through ReadItem, which comes back through
// ReadSubForm for nested forms. A shared FormBuild carries the open form ids down that recursion
// to stop cycles. Resource lookups try the own table first, then the parent or fallback producer,
// with m_bLookingUp ending loops in the parent chain.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicFormParser, "ZorvikGL::ZGLBasicFormParser", ZGLResourceProducer)

namespace {

using SSystem::SString;
using SSystem::SXMLDocument;

constexpr const char16_t* kRootTag = u"zkt4_basic_form";
// Open for reading, others may read too.
constexpr unsigned kSourceOpenFlags = SSystem::modeRead | SSystem::shareRead;
// Buffers of hosted sprites paint with the software renderer.
constexpr int kSoftwareRenderer = 2;

// Accepts null, so callers can test a child entry before touching its tag or attributes.
bool IsElement(const SXMLDocument* node) { return node != nullptr && node->m_nKind == SXMLDocument::nodeElement; }

// Needs a non-null node. The child returned still belongs to node.
SXMLDocument* FirstChild(SXMLDocument* node, const char16_t* tag) {
  const int index = node->FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? node->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

// The attribute's text, or null when absent.
const char16_t* AttributeText(const SXMLDocument* element, const char16_t* name) {
  // The pointer looks into the element's own attribute, so it must not be used after the element
  // is changed or freed.
  const SXMLDocument::AttributeValue* value = element->FindAttribute(name);
  return value != nullptr ? value->m_strText.GetString() : nullptr;
}

// The value is read in 64 bits and clamped rather than cut, so "5000000000" gives 2147483647
// instead of wrapping to an unrelated number.
int32_t AttributeInt(SXMLDocument* element, const char16_t* name, int32_t fallback = 0) {
  const int64_t value = element->GetAttrInteger(name, fallback);
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

float AttributeFloat(SXMLDocument* element, const char16_t* name, float fallback) {
  return static_cast<float>(element->GetAttrReal(name, fallback));
}

// A missing attribute reads as 0, and negative sizes pass through unchanged, so code that
// allocates from a rectangle has to check it first.
ZGLBasicForm::Rect ReadRect(SXMLDocument* element) {
  return {AttributeInt(element, u"x"), AttributeInt(element, u"y"), AttributeInt(element, u"width"),
          AttributeInt(element, u"height")};
}

// The root element at node, or null.
SXMLDocument* FindRoot(SXMLDocument* node) {
  if (node == nullptr) {
    return nullptr;
  }
  // An element is accepted only if it is the root itself; its children are not searched. Any other
  // node, such as a document node, is searched one level down.
  if (node->m_nKind == SXMLDocument::nodeElement) {
    return node->m_strTag == kRootTag ? node : nullptr;
  }
  return FirstChild(node, kRootTag);
}

// Calls visit(child, id) for each element child of section with an "id".
template <class Visit>
void ForEachIdentified(SXMLDocument* section, const char16_t* tag, Visit visit) {
  // Lets a caller pass the result of a failed section search without testing it.
  if (section == nullptr) {
    return;
  }
  for (unsigned i = 0; i < section->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* child = section->m_arrayChildren[i];
    // The element test has to come first, as it also covers a null child. A null tag accepts
    // elements of any name, which is how resources and styles are read.
    if (!IsElement(child) || child->m_strTag.IsEmpty() || (tag != nullptr && !(child->m_strTag == tag))) {
      continue;
    }
    if (const char16_t* id = AttributeText(child, u"id")) {
      visit(child, id);
    }
  }
}

// Gives null for a null id as well as an unknown one, so an optional attribute can be passed
// straight from AttributeText. The table keeps ownership of the object returned.
template <class T>
T* Lookup(SSystem::SStrSortObjectArray<T>& table, const char16_t* id) {
  if (id == nullptr) {
    return nullptr;
  }
  const int index = table.Find(id);
  return index >= 0 ? table.GetValueAt(static_cast<unsigned>(index)) : nullptr;
}

// The converted text lives in bytes, which therefore has to be a named local that lasts through
// the Trace call.
void TraceText(const char* format, const char16_t* text) {
  SSystem::SArray<char> bytes;
  SSystem::Trace(format, SString(text != nullptr ? text : u"").ConvertToMultiByte(bytes));
}

// The smallest power of two at or above value (1 for values below 2).
int32_t PowerOfTwoAbove(int64_t value) {
  // A value of 640 doubles side from 1 up to 1024. Doubling also ends once side reaches
  // kMaxImageSide, so for larger values the result can be smaller than value; the caller still has
  // to check the area.
  int64_t side = 1;
  while (side < value && side < SSystem::kMaxImageSide) {
    side <<= 1;
  }
  return static_cast<int32_t>(side);
}

// Marks a parser busy with a lookup: a parent chain that loops back to a
// parser ends there instead of recursing.
class LookupGuard {
 public:
  // m_bEntered records whether the flag was free before this guard set it. A nested guard on the
  // same flag finds it taken, reports false from Entered and leaves it set on destruction, so the
  // outermost guard alone clears it.
  explicit LookupGuard(bool& busy) : m_busy(busy), m_bEntered(!busy) { m_busy = true; }
  ~LookupGuard() {
    if (m_bEntered) {
      m_busy = false;
    }
  }
  LookupGuard(const LookupGuard&) = delete;
  LookupGuard& operator=(const LookupGuard&) = delete;
  bool Entered() const { return m_bEntered; }

 private:
  bool& m_busy;
  bool m_bEntered;
};


// Whether a document may have an off-screen image of width x height.
bool IsBufferAllowed(int64_t width, int64_t height) {
  // Both sides are tested for being positive before the product counts, since -10 x -10 would
  // otherwise pass as 100 pixels.
  if (width > 0 && height > 0 && width * height <= SSystem::kMaxFormBufferPixels) {
    return true;
  }
  SSystem::Trace("ZGLBasicFormParser: a %lld x %lld buffer is refused\n", static_cast<long long>(width),
                 static_cast<long long>(height));
  return false;
}

}  // namespace

// The forms being built, outermost first, so a form that names itself
// through its sub-forms is caught.
class ZGLBasicFormParser::FormBuild {
 public:
  // Used as a stack: ReadSubForm pushes an id before reading the nested form and pops it
  // afterwards, so the length is also the current nesting depth.
  std::vector<SString> ids;
};

ZGLBasicFormParser::ZGLBasicFormParser() = default;

// Image sets hold images taken from the resource records, so they are dropped before the records
// that may own those images.
ZGLBasicFormParser::~ZGLBasicFormParser() {
  m_tableImageSets.RemoveAll();
  m_tableResources.RemoveAll();
}

// Takes ownership of opener and frees the one held before. Resources already made are not loaded
// again.
void ZGLBasicFormParser::SetFileOpener(SSystem::SFileOpener* opener) { m_pOpener.reset(opener); }

void ZGLBasicFormParser::SetParentProducer(ZGLResourceProducer* parent) {
  m_refParent.Attach(parent);
}

// --- Reading documents.

int ZGLBasicFormParser::ReadFile(SSystem::SFileInterface* file) {
  if (file == nullptr) {
    return 1;
  }
  // The parsed tree dies with this call. That works because ReadStyles and ReadForms store copies
  // of their elements instead of pointers into the tree.
  SXMLDocument document;
  if (document.ReadDocument(file, nullptr) != 0) {
    return 1;
  }
  return ReadDocument(&document);
}

// Can be called repeatedly to merge several documents. One section of each tag is read and an
// absent one is skipped, so a root with no sections at all still returns 0.
int ZGLBasicFormParser::ReadDocument(SXMLDocument* node) {
  SXMLDocument* root = FindRoot(node);
  if (root == nullptr) {
    return 1;
  }
  // Image sets see every resource whatever the order of the sections.
  if (SXMLDocument* section = FirstChild(root, u"rectangles")) {
    ReadRectangles(section);
  }
  if (SXMLDocument* section = FirstChild(root, u"resources")) {
    ReadResources(section);
  }
  if (SXMLDocument* section = FirstChild(root, u"image_sets")) {
    ReadImageSets(section);
  }
  if (SXMLDocument* section = FirstChild(root, u"styles")) {
    ReadStyles(section);
  }
  if (SXMLDocument* section = FirstChild(root, u"forms")) {
    ReadForms(section);
  }
  return 0;
}

void ZGLBasicFormParser::ReadRectangles(SXMLDocument* section) {
  // A rectangle read later under the same id takes the place of the earlier one.
  ForEachIdentified(section, u"rect", [this](SXMLDocument* rect, const char16_t* id) {
    m_tableRects.SetAt(id, ReadRect(rect));
  });
}

void ZGLBasicFormParser::ReadResources(SXMLDocument* section) {
  // With no tag filter, the element's tag becomes the resource kind, which CreateResource then
  // accepts or turns down. A kind it turns down still gets a record, with an empty ref that
  // RelinkResources can fill later.
  ForEachIdentified(section, nullptr, [this](SXMLDocument* element, const char16_t* id) {
    auto* record = new Resource;
    record->kind = element->m_strTag;
    record->source = element->GetAttrString(u"src", u"");
    // An object already held under id stays, and the new record takes it
    // over: dropping the old record must not drop the object.
    Resource* previous = Lookup(m_tableResources, id);
    // The order of these three branches matters: an object the parser already owns wins, then one
    // found through the table or the parent, and a new one is loaded from src only when both fail.
    // A document can thus name a resource that the parent supplies without opening its source.
    if (previous != nullptr && previous->owned != nullptr && previous->ref.Get() != nullptr) {
      record->owned = std::move(previous->owned);
      record->ref.Attach(record->owned.get());
    } else if (SSystem::SObject* found = FindResource(id, nullptr)) {
      // owned stays null here, which marks the object as lent. RelinkResources and
      // PackImageAtlases both rely on that mark to tell lent objects from those the parser made.
      record->ref.Attach(found);
    } else if (SSystem::SObject* made = CreateResource(record->kind.GetString(), record->source.GetString())) {
      record->owned.reset(made);
      record->ref.Attach(made);
    }
    // This replaces the record that previous points to, so it has to come after the ownership has
    // been moved out of it.
    m_tableResources.SetAt(id, record);
  });
}

void ZGLBasicFormParser::ReadImageSets(SXMLDocument* section) {
  ForEachIdentified(section, u"image_set", [this](SXMLDocument* element, const char16_t* id) {
    // resourceIds, images and frameIds run in parallel, one entry per frame. An image element
    // without ref_id is skipped before any of the three grows, so the indexes stay aligned.
    auto* set = new ZGLBasicFormImageSet;
    set->duration = AttributeInt(element, u"duration");
    for (unsigned i = 0; i < element->m_arrayChildren.GetLength(); ++i) {
      SXMLDocument* frame = element->m_arrayChildren[i];
      if (!IsElement(frame) || !(frame->m_strTag == u"image")) {
        continue;
      }
      const char16_t* refId = AttributeText(frame, u"ref_id");
      if (refId == nullptr) {
        continue;
      }
      const Resource* resource = Lookup(m_tableResources, refId);
      set->resourceIds.emplace_back(refId);
      // A frame with no usable image is stored as null instead of being left out. Later frames
      // keep their index, and RelinkResources can fill the gap through resourceIds.
      set->images.push_back(resource != nullptr ? vkl_cast<ZGLImageObject>(resource->ref.Get()) : nullptr);
      set->frameIds.emplace_back(frame->GetAttrString(u"frame_id", u""));
    }
    m_tableImageSets.SetAt(id, set);
  });
}

void ZGLBasicFormParser::ReadStyles(SXMLDocument* section) {
  ForEachIdentified(section, nullptr, [this](SXMLDocument* element, const char16_t* id) {
    // Insert is used here where the other sections use SetAt, so a repeated style id adds an entry
    // and does not replace one.
    m_tableStyles.Insert(id, new SXMLDocument(*element));
  });
}

void ZGLBasicFormParser::ReadForms(SXMLDocument* section) {
  ForEachIdentified(section, u"form", [this](SXMLDocument* element, const char16_t* id) {
    // The copy keeps the element's "id" attribute, which ReadFormElement later reads to start its
    // cycle check.
    m_tableForms.SetAt(id, new SXMLDocument(*element));
  });
}

// --- Resources.

SSystem::SObject* ZGLBasicFormParser::CreateResource(const char16_t* kind, const char16_t* source) {
  if (kind == nullptr || source == nullptr) {
    return nullptr;
  }
  const SString what(kind);
  if (!(what == u"image") && !(what == u"sound")) {
    return nullptr;
  }
  // The path check comes before either loader runs, so a refused source is never handed to the
  // opener. With outside sources disallowed, an image at "../a.png" ends here with null and a
  // trace line.
  if (!m_bAllowOutsideSources && !SSystem::SOffsetFileOpener::IsConfinedPath(source)) {
    TraceText("ZGLBasicFormParser: resource source \"%s\" leaves the document; refused\n", source);
    return nullptr;
  }
  return what == u"image" ? CreateImageResource(source) : CreateSoundResource(source);
}

// Tries the opener first and a plain path second. The image is held by a unique_ptr until one of
// them succeeds, so a failed load frees it; on success the caller becomes the owner.
SSystem::SObject* ZGLBasicFormParser::CreateImageResource(const char16_t* source) {
  auto image = std::make_unique<ZGLImage>();
  image->SetImageObject(new ZGLMultiImage, true);
  if (m_pOpener != nullptr) {
    std::unique_ptr<SSystem::SFileInterface> file(m_pOpener->OpenFile(source, kSourceOpenFlags));
    if (file != nullptr && ZGLImageDecoderManager::DecodeImageFile(image.get(), file.get(), nullptr) == 0) {
      return image.release();
    }
  }
  // A plain path reaches the whole disk: only for callers that allow it.
  if (m_bAllowOutsideSources && image->LoadImageFile(source) == 0) {
    return image.release();
  }
  return nullptr;
}

SSystem::SObject* ZGLBasicFormParser::CreateSoundResource(const char16_t* source) {
  // Sounds come from the opener alone. Allowing outside sources lifts the path check in
  // CreateResource but, unlike for images, adds no second way to load.
  if (m_pOpener == nullptr) {
    return nullptr;
  }
  SSystem::SFileInterface* file = m_pOpener->OpenFile(source, kSourceOpenFlags);
  if (file == nullptr) {
    return nullptr;
  }
  auto player = std::make_unique<ZGLAudioPlayer>();
  if (player->Create(file, true, 2) != 0) {
    return nullptr;
  }
  return player.release();
}

SSystem::SObject* ZGLBasicFormParser::GetResource(const char16_t* id) {
  if (id == nullptr) {
    return nullptr;
  }
  // A record without an object counts as a miss, so the parent can still supply an id whose own
  // source failed to load.
  if (const Resource* record = Lookup(m_tableResources, id); record != nullptr && record->ref.Get() != nullptr) {
    return record->ref.Get();
  }
  ZGLResourceProducer* parent = m_refParent.Get();
  // If A's parent is B and B's parent is A, an id neither holds goes from A to B and back to A.
  // The second guard on A is not entered, so that call returns null and the chain unwinds.
  LookupGuard guard(m_bLookingUp);
  return parent != nullptr && guard.Entered() ? parent->GetResource(id) : nullptr;
}

SSystem::SObject* ZGLBasicFormParser::FindResource(const char16_t* id, ZGLResourceProducer* fallback) {
  if (id == nullptr) {
    return nullptr;
  }
  if (const Resource* record = Lookup(m_tableResources, id); record != nullptr && record->ref.Get() != nullptr) {
    return record->ref.Get();
  }
  // The fallback is asked only when there is no parent. A miss in an existing parent is final
  // here; GetImage and GetAudioPlayer do their own fallback step for that reason.
  ZGLResourceProducer* asked = m_refParent.Get() != nullptr ? m_refParent.Get() : fallback;
  LookupGuard guard(m_bLookingUp);
  return asked != nullptr && guard.Entered() ? asked->GetResource(id) : nullptr;
}

ZGLImageObject* ZGLBasicFormParser::GetImage(const char16_t* id, ZGLResourceProducer* fallback) {
  // The fallback is deliberately not passed on, because FindResource would ignore it whenever a
  // parent is set. Asking it below covers both a miss and an object of another type, such as a
  // sound stored under the id of an image.
  if (auto* image = vkl_cast<ZGLImageObject>(FindResource(id, nullptr))) {
    return image;
  }
  return fallback != nullptr ? vkl_cast<ZGLImageObject>(fallback->GetResource(id)) : nullptr;
}

ZGLAudioPlayer* ZGLBasicFormParser::GetAudioPlayer(const char16_t* id, ZGLResourceProducer* fallback) {
  // Same two steps as GetImage, with an object that is not an audio player counting as a miss.
  if (auto* player = vkl_cast<ZGLAudioPlayer>(FindResource(id, nullptr))) {
    return player;
  }
  return fallback != nullptr ? vkl_cast<ZGLAudioPlayer>(fallback->GetResource(id)) : nullptr;
}

// The set remains the table's property; items receive this pointer directly from ReadItem.
const ZGLBasicFormImageSet* ZGLBasicFormParser::FindImageSet(const char16_t* id) {
  return Lookup(m_tableImageSets, id);
}

int ZGLBasicFormParser::RelinkResources(ZGLResourceProducer* fallback) {
  for (unsigned i = 0; i < m_tableResources.GetLength(); ++i) {
    Resource* record = m_tableResources.GetValueAt(i);
    // Objects the parser made stay as they are. Lent and empty records both have a null owned and
    // are looked up again.
    if (record->owned != nullptr) {
      continue;
    }
    // The reference has to be cleared first: FindResource checks this same table before the
    // parent, and would otherwise just hand back the object already in the record.
    record->ref.Detach();
    if (SSystem::SObject* found = FindResource(m_tableResources.GetKeyAt(i).GetString(), fallback)) {
      record->ref.Attach(found);
    }
  }
  // Runs after the resource loop so that frames pick up the new references. A frame whose id has
  // no record in the table keeps the image it had.
  for (unsigned i = 0; i < m_tableImageSets.GetLength(); ++i) {
    ZGLBasicFormImageSet* set = m_tableImageSets.GetValueAt(i);
    set->images.resize(set->resourceIds.size(), nullptr);
    for (size_t frame = 0; frame < set->resourceIds.size(); ++frame) {
      if (const Resource* record = Lookup(m_tableResources, set->resourceIds[frame].GetString())) {
        set->images[frame] = vkl_cast<ZGLImageObject>(record->ref.Get());
      }
    }
  }
  return 0;
}

int ZGLBasicFormParser::PackImageAtlases(int32_t size, unsigned minimum) {
  std::vector<ZGLImageObject*> images;
  for (unsigned i = 0; i < m_tableResources.GetLength(); ++i) {
    const Resource* record = m_tableResources.GetValueAt(i);
    if (record->owned != nullptr) {
      // Images made by the parser are left out of packing.
      continue;
    }
    if (auto* image = vkl_cast<ZGLImageObject>(record->ref.Get())) {
      images.push_back(image);
    }
  }
  // At least 1 even for a minimum of 0, so the loop cannot go on with an empty list.
  const unsigned least = std::max(minimum, 1u);
  int built = 0;
  while (images.size() >= least) {
    const auto count = static_cast<unsigned>(images.size());
    ZGLSize needed;
    // Estimates first, so no atlas is built when fewer than least images would fit.
    if (ZGLImage::EstimateAtlasSize(&needed, images.data(), count, false, 1, size, nullptr) < least) {
      break;
    }
    const BuildAtlasParam param = {0, 1, {16, 16}, {size, size}};
    unsigned placed = 0;
    SSystem::SArray<unsigned> indices;
    // The packed frames keep the atlas's pixels alive as their views.
    std::unique_ptr<ZGLImage> atlas(ZGLImage::BuildAtlas(images.data(), count, param, &placed, &indices));
    atlas.reset();
    SSystem::SArray<ZGLImage::AtlasFrame> frames;
    SSystem::SArray<ZGLSize> sizes;
    ZGLImage::ListAtlasFrames(images.data(), count, frames, sizes);
    std::vector<ZGLImageObject*> packed;
    for (unsigned i = 0; i < indices.GetLength(); ++i) {
      // Indices outside the listed frames are passed over instead of being read.
      if (indices[i] < frames.GetLength()) {
        packed.push_back(frames[indices[i]].pImage);
      }
    }
    // Images now in an atlas leave the list, or the next round would pack them again. With a
    // minimum of 4, ten images of which six were packed leave four, enough for one more try.
    images.erase(std::remove_if(images.begin(), images.end(),
                                [&packed](ZGLImageObject* image) {
                                  return std::find(packed.begin(), packed.end(), image) != packed.end();
                                }),
                 images.end());
    ++built;
    if (placed < least) {
      break;
    }
  }
  return built;
}

bool ZGLBasicFormParser::FindRect(const char16_t* id, ZGLBasicForm::Rect* rect) {
  // A null id never reaches Find. On a miss the caller's rect is left untouched.
  const int index = id != nullptr ? m_tableRects.Find(id) : -1;
  if (index < 0) {
    return false;
  }
  *rect = m_tableRects.GetValueAt(static_cast<unsigned>(index));
  return true;
}

const ZGLBasicFormParser::Resource* ZGLBasicFormParser::FindResourceRecord(const char16_t* id) {
  return Lookup(m_tableResources, id);
}

// Null for a null id, which ReadFormElementAt relies on for placements that have no "style"
// attribute.
SXMLDocument* ZGLBasicFormParser::FindStyle(const char16_t* id) { return Lookup(m_tableStyles, id); }

SXMLDocument* ZGLBasicFormParser::FindFormElement(const char16_t* id) { return Lookup(m_tableForms, id); }

// --- Building forms.

ZGLBasicForm* ZGLBasicFormParser::CreateForm(const char16_t* id, ZGLResourceProducer* fallback) {
  // Each call builds a separate form that the caller owns; the stored element is only read, so the
  // same id can be built again.
  SXMLDocument* element = FindFormElement(id);
  if (element == nullptr) {
    return nullptr;
  }
  auto form = std::make_unique<ZGLBasicForm>();
  ReadFormElement(form.get(), element, fallback);
  return form.release();
}

int ZGLBasicFormParser::ReadFormElement(ZGLBasicForm* form, SXMLDocument* element, ZGLResourceProducer* fallback) {
  if (form == nullptr || element == nullptr) {
    return 1;
  }
  FormBuild build;
  // The outermost form's own id goes in first, so a direct reference to itself is already caught
  // at the first nested level.
  build.ids.emplace_back(element->GetAttrString(u"id", u""));
  return ReadFormElementAt(form, element, fallback, build);
}

int ZGLBasicFormParser::ReadFormElementAt(ZGLBasicForm* form, SXMLDocument* element, ZGLResourceProducer* fallback,
                                          FormBuild& build) {
  // The parser becomes the form's producer before any item is added.
  form->SetProducer(this);
  form->SetRect(ReadRect(element));
  for (unsigned i = 0; i < element->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* placement = element->m_arrayChildren[i];
    if (!IsElement(placement)) {
      continue;
    }
    const ZGLBasicForm::Rect rect = ReadRect(placement);
    // The rectangle and id come from the placement, while everything else comes from the style
    // when one is found. A placement at x=10 whose style is a button element gives that button at
    // 10. Without a matching style the placement itself is read as the item.
    SXMLDocument* style = FindStyle(AttributeText(placement, u"style"));
    if (ZGLBasicForm::Item* item = ReadItem(rect, style != nullptr ? style : placement, form, fallback, build)) {
      // Items join the form in document order, and LinkedTrackBar searches what has been added so
      // far. A track bar therefore has to stand before the items that link to it.
      form->AddItem(item, AttributeText(placement, u"id"));
    }
  }
  return 0;
}

ZGLBasicForm::Item* ZGLBasicFormParser::ReadItemElement(const ZGLBasicForm::Rect& rect, SXMLDocument* element,
                                                        ZGLBasicForm* form, ZGLResourceProducer* fallback) {
  // Starts with no open ids, as the enclosing form is not known here. A form that contains itself
  // is still caught, one level later, once ReadSubForm has pushed its id.
  FormBuild build;
  return ReadItem(rect, element, form, fallback, build);
}

namespace {

// A track bar item already in form under the element's attribute, or null.
ZGLBasicForm::TrackBar* LinkedTrackBar(ZGLBasicForm* form, SXMLDocument* element, const char16_t* attribute) {
  const char16_t* id = AttributeText(element, attribute);
  if (form == nullptr || id == nullptr) {
    return nullptr;
  }
  // Null as well when the id names an item of another type. The search covers the given form
  // alone, not its sub-forms.
  return vkl_cast<ZGLBasicForm::TrackBar>(form->FindItem(id));
}

// The sprite is handed over to the item; the callers neither keep nor free it.
ZGLBasicForm::Item* HostSprite(ZGLSprite* sprite) {
  auto* item = new ZGLBasicForm::Sprite;
  item->SetSprite(sprite);
  return item;
}

ZGLBasicForm::Item* ReadTextItem(SXMLDocument* element) {
  auto* text = new ZGLSpriteText;
  // Starts from the sprite's current style, so whatever ReadXML does not set keeps the sprite's
  // own value.
  ZGLSpriteText::TextStyle style = text->GetTextStyle();
  SString face;
  style.ReadXML(face, element);
  text->SetTextStyle(style);
  return HostSprite(text);
}

ZGLSpriteMessage::ViewActionStyle ReadAction(SXMLDocument* element) {
  ZGLSpriteMessage::ViewActionStyle action;
  SXMLDocument* child = FirstChild(element, u"action");
  // Without an action child the default-constructed style is returned, which differs from an
  // action element with no attributes, where the values below are set to zero.
  if (child == nullptr) {
    return action;
  }
  action.msecPerChar = AttributeInt(child, u"speed");
  action.msecFade = AttributeInt(child, u"fade");
  action.vMove[0] = AttributeFloat(child, u"move_x", 0.0f);
  action.vMove[1] = AttributeFloat(child, u"move_y", 0.0f);
  // With an action, a zoom left out starts the letters at zero size.
  action.vZoom[0] = AttributeFloat(child, u"zoom_x", 0.0f);
  action.vZoom[1] = AttributeFloat(child, u"zoom_y", 0.0f);
  action.zRotation = AttributeFloat(child, u"rotation", 0.0f);
  return action;
}

ZGLBasicForm::Item* ReadMessageItem(SXMLDocument* element) {
  auto* message = new ZGLSpriteMessage;
  ZGLSpriteMessage::MessageStyle style = message->GetMessageStyle();
  SString face;
  SString rubyFace;
  ZGLSpriteMessage::ReadMessageStyleXML(style, face, rubyFace, element);
  message->SetMessageStyle(style);
  message->SetViewActionStyle(ReadAction(element));
  // These sizes come from element, which is the style when the placement names one, so they can
  // differ from the rectangle the item is placed at.
  const int32_t width = AttributeInt(element, u"width");
  const int32_t height = AttributeInt(element, u"height");
  if (AttributeInt(element, u"buffered") != 0) {
    // A refused buffer does not cost the item: the message is hosted all the same, without a
    // buffer and without a letter atlas.
    if (IsBufferAllowed(width, height)) {
      message->CreateBuffer(width, height, formatARGB, 32, 0, false, false, kSoftwareRenderer);
    }
    return HostSprite(message);
  }
  const ZGLRect& area = style.text.context.rectWritable;
  // The right and bottom edges are inclusive, hence the 1: from 0 to 639 is 640 wide and gives a
  // 1024 atlas. Widening to 64 bits before subtracting keeps extreme edges from overflowing.
  const int32_t atlasWidth = PowerOfTwoAbove(int64_t{area.right} - area.left + 1);
  const int32_t atlasHeight = PowerOfTwoAbove(int64_t{area.bottom} - area.top + 1);
  if (IsBufferAllowed(atlasWidth, atlasHeight)) {
    message->CreateLetterAtlas(atlasWidth, atlasHeight);
  }
  return HostSprite(message);
}

}  // namespace

// Picks the item type by the element's tag. Images or image sets that cannot be found do not stop
// an item from being made; null is returned for an unknown tag or a sub-form that ReadSubForm
// leaves out.
ZGLBasicForm::Item* ZGLBasicFormParser::ReadItem(const ZGLBasicForm::Rect& rect, SXMLDocument* element,
                                                 ZGLBasicForm* form, ZGLResourceProducer* fallback, FormBuild& build) {
  if (element == nullptr) {
    return nullptr;
  }
  const SString& tag = element->m_strTag;
  ZGLBasicForm::Item* item = nullptr;
  if (tag == u"image") {
    auto* image = new ZGLBasicForm::Image;
    image->SetImage(GetImage(AttributeText(element, u"image"), fallback));
    item = image;
  } else if (tag == u"imgsel") {
    auto* selector = new ZGLBasicForm::ImageSelector;
    selector->SetImageSet(FindImageSet(AttributeText(element, u"imgset")));
    // The set has to be in place before a frame is selected from it.
    selector->SelectImage(0);
    if (ZGLBasicForm::TrackBar* bar = LinkedTrackBar(form, element, u"track_bar")) {
      // Links the two so that the track bar knows its selector; this works only for a bar added to
      // the form earlier.
      bar->SetMirrorSelector(selector);
    }
    item = selector;
  } else if (tag == u"button" || tag == u"check") {
    // Both tags share one class, and the flag tells a check from a plain button.
    auto* button = new ZGLBasicForm::Button(tag == u"check");
    button->SetImageSet(FindImageSet(AttributeText(element, u"imgset")));
    button->SetButtonState(ZGLBasicForm::Button::stateNormal);
    item = button;
  } else if (tag == u"gauge_bar") {
    auto* gauge = new ZGLBasicForm::GaugeBar(AttributeInt(element, u"vertical") != 0,
                                             AttributeInt(element, u"inverse") != 0);
    gauge->SetImage(GetImage(AttributeText(element, u"image"), fallback));
    item = gauge;
  } else if (tag == u"track_bar") {
    auto* bar = new ZGLBasicForm::TrackBar(AttributeInt(element, u"vertical") != 0);
    bar->SetImageSet(FindImageSet(AttributeText(element, u"imgset")));
    bar->SelectImageByName(u"normal", nullptr, 0);
    item = bar;
  } else if (tag == u"text") {
    item = ReadTextItem(element);
  } else if (tag == u"message") {
    item = ReadMessageItem(element);
  } else if (tag == u"rich_text") {
    auto* view = new ZGLSpriteSmartTextView;
    ZGLSpriteMessage::MessageStyle style = view->GetMessageStyle();
    SString face;
    SString rubyFace;
    ZGLSpriteMessage::ReadMessageStyleXML(style, face, rubyFace, element);
    view->SetMessageStyle(style);
    const int32_t width = AttributeInt(element, u"width");
    const int32_t height = AttributeInt(element, u"height");
    // Buffered by default, unlike "message", where the attribute has to be given. The size check
    // runs only when a buffer is wanted, so an unbuffered view causes no refusal trace, and the
    // view receives its size either way.
    const bool buffered = AttributeInt(element, u"buffered", 1) != 0;
    view->SetBufferSize(width, height, buffered && IsBufferAllowed(width, height));
    view->AttachTrackBar(LinkedTrackBar(form, element, u"scroll_bar"));
    item = HostSprite(view);
  } else if (tag == u"form") {
    item = ReadSubForm(element, form, fallback, build);
  } else if (tag == u"stretch_frame") {
    auto* frame = new ZGLBasicForm::StretchFrame;
    frame->SetImageSet(FindImageSet(AttributeText(element, u"imgset")));
    // Kept in an array because the margins also give the default draw size: left 8 and right 12
    // without a "width" make the frame 20 wide.
    const int32_t inner[4] = {AttributeInt(element, u"inner_margin_left"), AttributeInt(element, u"inner_margin_top"),
                              AttributeInt(element, u"inner_margin_right"),
                              AttributeInt(element, u"inner_margin_bottom")};
    frame->SetInnerMargins(inner[0], inner[1], inner[2], inner[3]);
    frame->SetBackMargins(AttributeInt(element, u"back_margin_left"), AttributeInt(element, u"back_margin_top"),
                          AttributeInt(element, u"back_margin_right"), AttributeInt(element, u"back_margin_bottom"));
    frame->SetDrawSize(AttributeInt(element, u"width", inner[0] + inner[2]),
                       AttributeInt(element, u"height", inner[1] + inner[3]));
    item = frame;
  }
  if (item != nullptr) {
    // Set in one place for every kind of item, so a new branch above only has to assign item.
    item->m_rect = rect;
    item->m_position = {static_cast<float>(rect.x), static_cast<float>(rect.y)};
  }
  return item;
}

ZGLBasicForm::Item* ZGLBasicFormParser::ReadSubForm(SXMLDocument* element, ZGLBasicForm* form,
                                                    ZGLResourceProducer* fallback, FormBuild& build) {
  const char16_t* id = AttributeText(element, u"form");
  SXMLDocument* nested = FindFormElement(id);
  // Also covers a missing "form" attribute, so id is known to be non-null in the comparisons
  // below.
  if (nested == nullptr) {
    return nullptr;
  }
  // Only forms still being built count. With A holding B and B holding A, the list is A, B when A
  // comes up again and that item is dropped; the rest of B is still built. Using one form twice
  // side by side is fine, as its id has been popped in between.
  if (std::any_of(build.ids.begin(), build.ids.end(), [id](const SString& open) { return open == id; })) {
    TraceText("ZGLBasicFormParser: form \"%s\" contains itself; the item is left out\n", id);
    return nullptr;
  }
  // Bounds the recursion for long chains of distinct forms, which the cycle test does not catch.
  if (build.ids.size() >= SSystem::kMaxFormNestingDepth) {
    TraceText("ZGLBasicFormParser: form \"%s\" nests too deep; the item is left out\n", id);
    return nullptr;
  }
  auto* inner = new ZGLBasicForm;
  auto* sub = new ZGLBasicForm::SubForm(inner);
  // The push and pop have to stay paired around the nested read; an id left behind would make
  // later siblings naming that form look like cycles.
  build.ids.emplace_back(id);
  ReadFormElementAt(inner, nested, fallback, build);
  build.ids.pop_back();
  sub->SetMargins(AttributeInt(element, u"margin_left"), AttributeInt(element, u"margin_top"),
                  AttributeInt(element, u"margin_right"), AttributeInt(element, u"margin_bottom"));
  // Read after the nested form is filled, since ReadFormElementAt is what sets its rectangle.
  const ZGLBasicForm::Rect content = inner->GetRect();
  // An alpha image takes precedence: when the attribute is present, "buffered" is not looked at.
  if (const char16_t* alpha = AttributeText(element, u"alpha")) {
    sub->CreateMaskedBuffer(GetImage(alpha, fallback));
  } else if (AttributeInt(element, u"buffered") != 0 && content.width != 0 && content.height != 0) {
    // The buffer covers the content plus its margins, so a width of 200 with 8 on each side needs
    // 216. The sum is formed in 64 bits because three 32-bit values can exceed the 32-bit range.
    const int64_t width = int64_t{content.width} + AttributeInt(element, u"margin_left") +
                          AttributeInt(element, u"margin_right");
    const int64_t height = int64_t{content.height} + AttributeInt(element, u"margin_top") +
                           AttributeInt(element, u"margin_bottom");
    if (IsBufferAllowed(width, height)) {
      sub->CreateBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
  }
  if (const char16_t* scrollable = AttributeText(element, u"scrollable")) {
    // Being present is enough to turn scrolling on, whatever the value; "horz" alone changes the
    // second argument to false.
    sub->SetScrollable(true, !(SString(scrollable) == u"horz"));
  }
  // The bar is looked up in the enclosing form, not in inner, so it has to be an earlier sibling
  // of this sub-form.
  sub->SetScrollBar(LinkedTrackBar(form, element, u"scroll_bar"));
  return sub;
}

}  // namespace ZorvikGL
