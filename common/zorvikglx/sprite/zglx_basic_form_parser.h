// ZorvikGL::ZGLBasicFormParser: reads a basic-form document (root
// "zkt4_basic_form") once and keeps its rectangles, resources, image sets,
// styles and forms by id; a form is then built by id into a ZGLBasicForm as
// often as needed. The parser is the forms' resource producer: ids it does
// not hold go to the parent producer, else to the caller's fallback.
//
// Documents are outside input. Resource sources open only through the
// parser's file opener (the document's folder or archive): absolute paths,
// ".." components and URL schemes are refused unless the caller allows
// outside sources, and a refused or broken resource is kept with no object.
// Forms nest forms by id: building stops at a cycle and below
// kMaxFormNestingDepth, and the item that would nest further is not made.
//
// One thread at a time; the forms it builds lock themselves.
#pragma once

#include <memory>
#include <vector>

#include "common/system/s_reference.h"
#include "common/system/s_str_sort_array.h"
#include "common/zorvikglx/sprite/zglx_basic_form_items.h"
#include "common/zorvikglx/sprite/zglx_resource_producer.h"

namespace SSystem {
class SFileInterface;
class SFileOpener;
class SXMLDocument;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLAudioPlayer;

class ZORVIK_API ZGLBasicFormParser : public ZGLResourceProducer {
  VKL_DECLARE_RUNTIME_CLASS(ZGLBasicFormParser, ZGLResourceProducer)

 public:
  struct Resource {
    SSystem::SString kind;
    SSystem::SString source;
    std::unique_ptr<SSystem::SObject> owned;  // made by the parser
    SSystem::SSmartReference<SSystem::SObject> ref;
  };

  ZGLBasicFormParser();
  ZGLBasicFormParser(const ZGLBasicFormParser&) = delete;
  ZGLBasicFormParser& operator=(const ZGLBasicFormParser&) = delete;
  ~ZGLBasicFormParser() override;

  // The XML of file, then ReadDocument. 1 for text that is not XML or has
  // no root; the tables keep what they held.
  int ReadFile(SSystem::SFileInterface* file);
  // Merges the sections of the root element (node itself, or the first
  // such child of a document node) into the tables. 1 without root.
  int ReadDocument(SSystem::SXMLDocument* node);
  // Fills an empty form from a form element of the form table. 1 for a
  // null element.
  int ReadFormElement(ZGLBasicForm* form, SSystem::SXMLDocument* element, ZGLResourceProducer* fallback);
  // The item of element placed at rect, or null for an unknown tag.
  ZGLBasicForm::Item* ReadItemElement(const ZGLBasicForm::Rect& rect, SSystem::SXMLDocument* element,
                                      ZGLBasicForm* form, ZGLResourceProducer* fallback);
  // A new form built from the form element of id, or null when there is
  // none.
  ZGLBasicForm* CreateForm(const char16_t* id, ZGLResourceProducer* fallback);

  SSystem::SObject* GetResource(const char16_t* id) override;
  virtual SSystem::SObject* CreateResource(const char16_t* kind, const char16_t* source);
  virtual SSystem::SObject* FindResource(const char16_t* id, ZGLResourceProducer* fallback);
  virtual ZGLImageObject* GetImage(const char16_t* id, ZGLResourceProducer* fallback);
  virtual ZGLAudioPlayer* GetAudioPlayer(const char16_t* id, ZGLResourceProducer* fallback);
  const ZGLBasicFormImageSet* FindImageSet(const char16_t* id);
  // Every resource looked up again (present objects stay, missing ones come
  // from the parent or fallback), then every image set's frames. 0.
  int RelinkResources(ZGLResourceProducer* fallback);
  // Packs the images that the parent producer lent the table (not those
  // the parser made) into shared atlases of at most size x size, each
  // image then a view of its place, while at least minimum of them fit in
  // one. The number of atlases built.
  int PackImageAtlases(int32_t size, unsigned minimum);

  // The opener of resource sources (owned; null: none) and the producer
  // asked for ids the parser does not hold.
  void SetFileOpener(SSystem::SFileOpener* opener);
  void SetParentProducer(ZGLResourceProducer* parent);
  // Whether sources may be absolute or URLs, opened without the opener.
  void SetAllowOutsideSources(bool allow) { m_bAllowOutsideSources = allow; }

  // For tests and tools.
  bool FindRect(const char16_t* id, ZGLBasicForm::Rect* rect);
  const Resource* FindResourceRecord(const char16_t* id);
  SSystem::SXMLDocument* FindStyle(const char16_t* id);
  SSystem::SXMLDocument* FindFormElement(const char16_t* id);
  unsigned GetFormCount() const { return m_tableForms.GetLength(); }
  const SSystem::SString& GetFormIdAt(unsigned index) const { return m_tableForms.GetKeyAt(index); }

 private:
  class FormBuild;

  void ReadRectangles(SSystem::SXMLDocument* section);
  void ReadResources(SSystem::SXMLDocument* section);
  void ReadImageSets(SSystem::SXMLDocument* section);
  void ReadStyles(SSystem::SXMLDocument* section);
  void ReadForms(SSystem::SXMLDocument* section);
  SSystem::SObject* CreateImageResource(const char16_t* source);
  SSystem::SObject* CreateSoundResource(const char16_t* source);
  int ReadFormElementAt(ZGLBasicForm* form, SSystem::SXMLDocument* element, ZGLResourceProducer* fallback,
                        FormBuild& build);
  ZGLBasicForm::Item* ReadItem(const ZGLBasicForm::Rect& rect, SSystem::SXMLDocument* element, ZGLBasicForm* form,
                               ZGLResourceProducer* fallback, FormBuild& build);
  ZGLBasicForm::Item* ReadSubForm(SSystem::SXMLDocument* element, ZGLBasicForm* form, ZGLResourceProducer* fallback,
                                  FormBuild& build);

  SSystem::SStrSortArray<ZGLBasicForm::Rect> m_tableRects;
  SSystem::SStrSortObjectArray<Resource> m_tableResources;
  SSystem::SStrSortObjectArray<ZGLBasicFormImageSet> m_tableImageSets;
  // Styles with an equal id are kept side by side; lookups find one.
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_tableStyles;
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_tableForms;
  SSystem::SSmartReference<ZGLResourceProducer> m_refParent;
  std::unique_ptr<SSystem::SFileOpener> m_pOpener;
  bool m_bAllowOutsideSources = false;
  bool m_bLookingUp = false;
};

}  // namespace ZorvikGL
