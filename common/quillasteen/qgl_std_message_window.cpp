// QGLStdMessageProcessor::StdMessage: the standard message window.
#include <algorithm>

#include "common/quillasteen/qgl_std_message_processor.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_basic_form_animation.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_lock.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLStdMessageProcessor::StdMessage, "QuillasteenGL::QGLStdMessageProcessor::StdMessage",
                            QGLMessageProcessor::UIMessage)

namespace {

using ZorvikGL::ZGLBasicForm;
using ZorvikGL::ZGLSprite;
using FormItem = ZorvikGL::ZGLBasicForm::Item;
using ZorvikGL::S2DVector;

// Holds an item's form lock for one scope.
class WindowItemFormLock {
 public:
  // Keeps its own copy of the form pointer, so the destructor unlocks the same form that was
  // locked here even if the item's m_pForm changes in between. An item with no form makes the
  // whole lock a no-op.
  explicit WindowItemFormLock(FormItem* item) : m_pForm(item->m_pForm) {
    if (m_pForm != nullptr) {
      m_pForm->Lock();
    }
  }
  ~WindowItemFormLock() {
    if (m_pForm != nullptr) {
      m_pForm->Unlock();
    }
  }
  // A copy would unlock the form a second time, so copying is ruled out.
  WindowItemFormLock(const WindowItemFormLock&) = delete;
  WindowItemFormLock& operator=(const WindowItemFormLock&) = delete;

 private:
  ZGLBasicForm* m_pForm;
};

// A face file name with ".oxq" when its last part has no extension.
SSystem::SString FaceFileName(const SSystem::SString& name) {
  // Both separators count, and a dot matters only after the last of them. In "dir.v1/anna" the dot
  // at 3 lies before the slash at 6, so the result is "dir.v1/anna.oxq".
  const int slash = std::max(name.FindLast(u'/'), name.FindLast(u'\\'));
  if (name.FindLast(u'.') > slash) {
    return name;
  }
  SSystem::SString file = name;
  file += u".oxq";
  return file;
}

// The inner text of a piece of message markup.
SSystem::SString MarkupInnerText(const char16_t* markup) {
  // Parses the markup as document contents with an empty entity table and keeps just the text.
  // AddText uses this to build the plain string that GetText returns.
  SSystem::SXMLDocument document;
  SSystem::SStringParser parser(markup);
  SSystem::SXMLDocument::EntityTable entities;
  document.ParseContents(parser, entities, nullptr);
  return document.GetInnerText();
}

// Adds a once action that takes sprite's transparency to target over time ms.
void AddTransparencyAction(ZGLSprite* sprite, int32_t target, int time) {
  auto* action = new ZorvikGL::ZGLSpriteAction;
  action->SetTransparencyTo(sprite, target);
  action->m_type = ZGLSprite::Action::typeOnce;
  // The clamp comes before the cast because a negative time would wrap: -5 would turn into
  // 4294967291 ms.
  action->m_msecDuration = static_cast<uint32_t>(std::max(time, 0));
  sprite->AddAction(action);
}

// The item's animation, found or made and given to its form, with one more
// key towards the targets over time ms.
void AnimateItem(FormItem* item, int time, const S2DVector* position, const int32_t* transparency,
                 const S2DVector* zoom) {
  // An item outside any form has nothing to run an animation, so the request is dropped and the
  // item keeps its values.
  ZGLBasicForm* form = item->m_pForm;
  if (form == nullptr) {
    return;
  }
  // One lock spans the lookup, the adding of a new animation and its key, so the form is not used
  // by others between these steps.
  WindowItemFormLock lock(item);
  ZGLBasicForm::ItemAnimation* animation = form->FindItemAnimation(item);
  if (animation == nullptr) {
    animation = new ZGLBasicForm::ItemAnimation(item);
    form->AddAnimation(animation);
  }
  // A null target is passed through as null. FadeFrameTo uses this to give a key that names a
  // transparency but no position or zoom.
  animation->AddKey(time, position, transparency, zoom, 1.0f, 1.0f);
}

}  // namespace

QGLStdMessageProcessor::StdMessage::StdMessage(QGLStdMessageProcessor* processor, const StdMessageConfig& config)
    : StdMessageConfig(config), m_pProcessor(processor) {}

// The faces are owned here but are also children of the frame sprite. They are detached before the
// members are destroyed, so the frame is not left holding pointers to dead sprites.
QGLStdMessageProcessor::StdMessage::~StdMessage() {
  DetachFromFrame(m_face.get());
  DetachFromFrame(m_fadingFace.get());
}

// --- parts

ZGLSprite* QGLStdMessageProcessor::StdMessage::SpritePart(int part) const {
  // A part can be a sprite or a form item. Null here means the target is not a sprite, which
  // callers take as the cue to try the form item instead.
  return vkl_cast<ZGLSprite>(parts[part].GetTarget());
}

ZorvikGL::ZGLSpriteMessage* QGLStdMessageProcessor::StdMessage::TextPart() const {
  return vkl_cast<ZorvikGL::ZGLSpriteMessage>(parts[partText].GetTarget());
}

// Tries the part as a sprite first, then as a form item. A part that is neither is skipped
// silently, so a window may be set up without it.
void QGLStdMessageProcessor::StdMessage::ShowPart(int part, bool show) {
  if (ZGLSprite* sprite = SpritePart(part)) {
    sprite->SetVisible(show);
    return;
  }
  if (FormItem* item = vkl_cast<FormItem>(parts[part].GetTarget())) {
    WindowItemFormLock lock(item);
    // The update mark is set just when the flag really changes, so repeated calls with the same
    // value cost no extra update.
    if (item->m_bVisible != show) {
      item->m_bVisible = show;
      item->MarkUpdate();
    }
  }
}

bool QGLStdMessageProcessor::StdMessage::IsPartShown(int part) const {
  if (ZGLSprite* sprite = SpritePart(part)) {
    return sprite->IsVisible();
  }
  FormItem* item = vkl_cast<FormItem>(parts[part].GetTarget());
  // A part with no usable target counts as not shown.
  return item != nullptr && item->m_bVisible;
}

// Takes the frame to a placement. With time above 0 the move is animated; with 0 or less the
// values are set at once. Both branches do the same job, one for a sprite frame and one for a form
// item frame.
void QGLStdMessageProcessor::StdMessage::MoveFrameTo(const Placement& placement, int time) {
  if (ZGLSprite* sprite = SpritePart(partFrame)) {
    const ZorvikGL::ZGLDoublePoint position = {placement.x, placement.y};
    const ZorvikGL::ZGLDoublePoint zoom = {placement.zoom_x, placement.zoom_y};
    ZorvikGL::ZGLSpriteLock lock(sprite);
    if (time > 0) {
      sprite->SetActionLinearTo(static_cast<uint32_t>(time), placement.transparency, &position, &zoom, 1.0, 1.0);
      return;
    }
    // Each setter is called just for a value that differs, so a frame already in place is left
    // untouched.
    const ZGLSprite::Parameter& p = sprite->GetParameter();
    if (p.vDst.x != position.x || p.vDst.y != position.y) {
      sprite->SetPosition(position.x, position.y);
    }
    if (p.vZoom.x != zoom.x || p.vZoom.y != zoom.y) {
      sprite->SetZoom(zoom.x, zoom.y);
    }
    if (p.nTransparency != placement.transparency) {
      sprite->SetTransparency(placement.transparency);
    }
    return;
  }
  FormItem* item = vkl_cast<FormItem>(parts[partFrame].GetTarget());
  if (item == nullptr) {
    return;
  }
  // Form items work in float, so the double values of the placement are narrowed here.
  const S2DVector position = {static_cast<float>(placement.x), static_cast<float>(placement.y)};
  const S2DVector zoom = {static_cast<float>(placement.zoom_x), static_cast<float>(placement.zoom_y)};
  if (time > 0) {
    AnimateItem(item, time, &position, &placement.transparency, &zoom);
    return;
  }
  WindowItemFormLock lock(item);
  item->m_position = position;
  item->m_zoom = zoom;
  item->m_nTransparency = placement.transparency;
  item->MarkUpdate();
}

// Changes transparency alone and leaves position and zoom as they are. Show uses it when the
// window has no placements to move between.
void QGLStdMessageProcessor::StdMessage::FadeFrameTo(int32_t transparency, int time) {
  if (ZGLSprite* sprite = SpritePart(partFrame)) {
    ZorvikGL::ZGLSpriteLock lock(sprite);
    if (time > 0) {
      AddTransparencyAction(sprite, transparency, time);
    } else {
      sprite->SetTransparency(transparency);
    }
    return;
  }
  FormItem* item = vkl_cast<FormItem>(parts[partFrame].GetTarget());
  if (item == nullptr) {
    return;
  }
  if (time > 0) {
    AnimateItem(item, time, nullptr, &transparency, nullptr);
    return;
  }
  WindowItemFormLock lock(item);
  item->m_nTransparency = transparency;
  item->MarkUpdate();
}

// Ends a running transition at once. A sprite frame has its actions flushed; a form item is marked
// for update just when FinishItemAnimation reports true.
void QGLStdMessageProcessor::StdMessage::CompleteFrameAnimation() {
  if (ZGLSprite* sprite = SpritePart(partFrame)) {
    ZorvikGL::ZGLSpriteLock lock(sprite);
    sprite->FlushAction();
    return;
  }
  FormItem* item = vkl_cast<FormItem>(parts[partFrame].GetTarget());
  if (item != nullptr && item->m_pForm != nullptr && item->m_pForm->FinishItemAnimation(item)) {
    item->MarkUpdate();
  }
}

// Detaches a face from the frame if it really is the frame's child. A null sprite, a frame that is
// not a sprite or a different parent makes this a no-op, so callers need no checks of their own.
void QGLStdMessageProcessor::StdMessage::DetachFromFrame(ZGLSprite* sprite) {
  ZGLSprite* frame = SpritePart(partFrame);
  if (sprite == nullptr || frame == nullptr || sprite->GetParent() != frame) {
    return;
  }
  ZorvikGL::ZGLSpriteLock lock(frame);
  frame->DetachChild(sprite);
}

// --- UIMessage

void QGLStdMessageProcessor::StdMessage::Update() {
  // Retires the old face once its fade action has ended. This is found by polling, so the face
  // stays until an Update call sees the action gone.
  ZGLSprite* frame = SpritePart(partFrame);
  if (frame == nullptr || m_fadingFace == nullptr) {
    return;
  }
  ZorvikGL::ZGLSpriteLock lock(frame);
  if (m_fadingFace->IsAction()) {
    return;
  }
  // Detaching comes first because reset destroys the sprite, and the frame would still list it as
  // a child.
  DetachFromFrame(m_fadingFace.get());
  m_fadingFace.reset();
  m_strFadingFace.Empty();
}

bool QGLStdMessageProcessor::StdMessage::IsVisible() {
  // This query also corrects the record. If the frame was hidden by other means, m_bVisible
  // becomes false, so the next Show(true) is not taken for a repeat and ignored.
  if (!IsPartShown(partFrame)) {
    m_bVisible = false;
    return false;
  }
  return m_bVisible;
}

void QGLStdMessageProcessor::StdMessage::Show(bool visible, int transition) {
  // Asking for the state already set starts nothing new, but transition 0 still cuts a running one
  // short. Show(true, 300) followed by Show(true, 0) jumps to the end of the first.
  if (visible == m_bVisible) {
    if (transition == 0) {
      CompleteFrameAnimation();
    }
    return;
  }
  // The previous transition is finished first, so the new one starts from a settled state and the
  // two do not run on the frame together.
  CompleteFrameAnimation();
  if (usePlacement) {
    MoveFrameTo(visible ? shown : hidden, transition);
  } else {
    // Transparency runs from 0 for fully shown to 256 for fully hidden.
    FadeFrameTo(visible ? 0 : 256, transition);
  }
  // The flag changes when the transition starts, not when it ends. IsTransiting tells whether the
  // frame is still on its way.
  m_bVisible = visible;
}

// For a sprite frame any action on it counts as a transition. A form item counts as moving for as
// long as its form holds an animation for it.
bool QGLStdMessageProcessor::StdMessage::IsTransiting() {
  if (ZGLSprite* sprite = SpritePart(partFrame)) {
    ZorvikGL::ZGLSpriteLock lock(sprite);
    return sprite->IsAction();
  }
  FormItem* item = vkl_cast<FormItem>(parts[partFrame].GetTarget());
  return item != nullptr && item->m_pForm != nullptr && item->m_pForm->FindItemAnimation(item) != nullptr;
}

void QGLStdMessageProcessor::StdMessage::FinishTransition() { CompleteFrameAnimation(); }

void QGLStdMessageProcessor::StdMessage::SetCharacter(const CharacterDefinition* character, bool alreadyRead) {
  // The pointer is stored, not the definition. AddText reads textColor through it later, so the
  // definition must stay alive until another one, or null, is set here.
  m_pCharacter = character;
  m_bAlreadyRead = alreadyRead;
}

// --- faces

bool QGLStdMessageProcessor::StdMessage::BringBackFadingFace(const SSystem::SString& name) {
  // Undoes a cross-fade: if the wanted face is the one still fading out, its sprite is used again
  // instead of loading the image anew. False tells DisplayFace to go on with a normal change.
  if (m_fadingFace == nullptr || name != m_strFadingFace) {
    return false;
  }
  // The current face is about to be destroyed when m_face is assigned below, so it has to leave
  // the frame first.
  DetachFromFrame(m_face.get());
  {
    ZorvikGL::ZGLSpriteLock lock(m_fadingFace.get());
    // The pending fade aims at 256, so it is flushed before the transparency is set back to 0.
    m_fadingFace->FlushAction();
    m_fadingFace->SetTransparency(0);
    m_fadingFace->ChangePriority(facePriority);
  }
  m_face = std::move(m_fadingFace);
  m_strFace = name;
  m_strFadingFace.Empty();
  return true;
}

void QGLStdMessageProcessor::StdMessage::StartFadingCurrentFace() {
  // There is room for one fading face. An older one is dropped at once when the current face needs
  // the place; with no current face, the older fade runs on undisturbed.
  if (m_face != nullptr && m_fadingFace != nullptr) {
    DetachFromFrame(m_fadingFace.get());
    m_fadingFace.reset();
    m_strFadingFace.Empty();
  }
  if (m_face == nullptr) {
    return;
  }
  {
    ZorvikGL::ZGLSpriteLock lock(m_face.get());
    AddTransparencyAction(m_face.get(), 256, faceFadeTime);
    // The outgoing face gets a priority one above facePriority, so it does not share a value with
    // the face that replaces it.
    m_face->ChangePriority(facePriority + 1);
  }
  m_fadingFace = std::move(m_face);
  m_strFadingFace = m_strFace;
  // With the name emptied, asking for the same face again is seen as a change, and DisplayFace
  // does not return early.
  m_strFace.Empty();
}

// The name is recorded before loading and kept even if loading fails. A repeated DisplayFace with
// that name then returns early, without another try or another trace line. On failure m_face is a
// sprite with no image attached.
void QGLStdMessageProcessor::StdMessage::LoadFace(const SSystem::SString& name) {
  m_strFace = name;
  const SSystem::SString file = FaceFileName(name);
  auto sprite = std::make_unique<ZGLSprite>();
  std::unique_ptr<ZorvikGL::ZGLImage> image = m_pProcessor != nullptr ? m_pProcessor->OpenFaceImage(file) : nullptr;
  if (image != nullptr) {
    sprite->AttachAnimation(image.get(), nullptr);
  } else if (m_pProcessor != nullptr) {
    SSystem::SString text(u"QGLStdMessageProcessor:error:DisplayFace 顔画像 \"");
    text += file;
    text += u"\" の読み込みに失敗しました。\n";
    m_pProcessor->TraceText(text);
  }
  sprite->SetPosition(faceX, faceY);
  sprite->ChangePriority(facePriority);
  sprite->SetVisible(true);
  m_face = std::move(sprite);
  if (ZGLSprite* frame = SpritePart(partFrame)) {
    ZorvikGL::ZGLSpriteLock lock(frame);
    frame->AddChild(m_face.get());
  }
}

// Null and an empty string both mean no face. Example: with A shown, asking for B starts A fading
// and loads B. Asking for A again before its fade ends brings that sprite back and drops B.
void QGLStdMessageProcessor::StdMessage::DisplayFace(const char16_t* face) {
  const SSystem::SString name(face != nullptr ? face : u"");
  if (name == m_strFace) {
    return;
  }
  if (!name.IsEmpty() && BringBackFadingFace(name)) {
    return;
  }
  StartFadingCurrentFace();
  if (!name.IsEmpty()) {
    LoadFace(name);
  }
}

void QGLStdMessageProcessor::StdMessage::ClearFace() { DisplayFace(nullptr); }

// --- name and text

void QGLStdMessageProcessor::StdMessage::SetName(const char16_t* name) {
  // The name frame is shown even when the name is null, in which case the name text is empty.
  ShowPart(partNameFrame, true);
  if (ZGLSprite* sprite = SpritePart(partName)) {
    sprite->SetText(name != nullptr ? name : u"");
    sprite->SetVisible(true);
  }
}

void QGLStdMessageProcessor::StdMessage::ClearName() {
  for (int part : {partName, partNameFrame}) {
    ZGLSprite* sprite = SpritePart(part);
    if (sprite != nullptr && sprite->IsVisible()) {
      sprite->SetVisible(false);
    }
  }
}

// Clears the sprite's message and the plain copy together so that GetText agrees with the window.
// The callers hold the text sprite's lock.
void QGLStdMessageProcessor::StdMessage::ClearTextSprite(ZorvikGL::ZGLSpriteMessage* text) {
  text->ClearMessage();
  m_strText.Empty();
}

void QGLStdMessageProcessor::StdMessage::AddText(const char16_t* markup) {
  ZorvikGL::ZGLSpriteMessage* text = TextPart();
  if (text == nullptr) {
    return;
  }
  ZorvikGL::ZGLSpriteLock lock(text);
  // Text that arrives during a fade-out ends the erasing at once: the old message goes, and the
  // fade is flushed so that it cannot carry the new text towards 256.
  if (m_bErasing) {
    text->FlushAction();
    ClearTextSprite(text);
    text->SetTransparency(0);
    m_bErasing = false;
  }
  // The character's colour is set just around AddMessageXML and the former colour is put back
  // afterwards, so later text without a character is not tinted by it.
  const uint32_t color = text->GetLetterColor();
  if (m_pCharacter != nullptr) {
    text->SetLetterColor(m_pCharacter->textColor);
  }
  const unsigned before = text->GetMessageCharacterCount();
  text->AddMessageXML(markup != nullptr ? markup : u"");
  text->SetTransparency(0);
  text->SetLetterColor(color);
  const unsigned after = text->GetMessageCharacterCount();
  // Counts the letters of this call: 12 before and 20 after gives 8. If the count fell, 0 is
  // stored, since the unsigned difference would wrap to a huge number.
  m_nLettersAdded = after >= before ? after - before : 0;
  if (markup != nullptr) {
    m_strText += MarkupInnerText(markup);
  }
}

bool QGLStdMessageProcessor::StdMessage::IsTextRunning() {
  ZorvikGL::ZGLSpriteMessage* text = TextPart();
  return text != nullptr && text->IsMessagePending();
}

int QGLStdMessageProcessor::StdMessage::GetAutoWaitTime() {
  // The qualified name reaches the config's version, which this method hides. The wait depends on
  // the letters of the last AddText, not on the whole text in the window.
  return static_cast<int>(StdMessageConfig::GetAutoWaitTime(m_nLettersAdded));
}

void QGLStdMessageProcessor::StdMessage::FinishText() {
  if (ZorvikGL::ZGLSpriteMessage* text = TextPart()) {
    text->FlushMessage();
  }
}

SSystem::SString QGLStdMessageProcessor::StdMessage::GetText() { return m_strText; }

// With a fade the message and m_strText stay in place for now, and m_bErasing records the
// unfinished job. IsTextErasing completes it once the fade is over, or AddText cuts it short.
// Without a fade everything is cleared here.
void QGLStdMessageProcessor::StdMessage::ClearText(int fade) {
  ZorvikGL::ZGLSpriteMessage* text = TextPart();
  if (text == nullptr) {
    return;
  }
  ZorvikGL::ZGLSpriteLock lock(text);
  if (fade > 0) {
    text->FlushAction();
    AddTransparencyAction(text, 256, fade);
    m_bErasing = true;
    return;
  }
  ClearTextSprite(text);
  m_bErasing = false;
}

// Besides answering, this finishes the erase: the first call after the fade has ended clears the
// text and returns false. A caller that starts a fade should therefore keep polling it.
bool QGLStdMessageProcessor::StdMessage::IsTextErasing() {
  ZorvikGL::ZGLSpriteMessage* text = TextPart();
  if (!m_bErasing || text == nullptr) {
    return false;
  }
  ZorvikGL::ZGLSpriteLock lock(text);
  if (text->IsAction()) {
    return true;
  }
  ClearTextSprite(text);
  // The fade left the sprite at 256, so it is made opaque again for the next text.
  text->SetTransparency(0);
  m_bErasing = false;
  return false;
}

// --- wait marks, modes and the selector

void QGLStdMessageProcessor::StdMessage::SetWaitMark(int kind) {
  // Shows the mark that matches kind and hides the others. A kind that matches none of them hides
  // all three, and a repeated kind changes nothing.
  if (kind == m_nWaitMark) {
    return;
  }
  ShowPart(partSkipMark, kind == markSkip);
  ShowPart(partAutoMark, kind == markAuto);
  ShowPart(partClickMark, kind == markClick);
  m_nWaitMark = kind;
}

int QGLStdMessageProcessor::StdMessage::GetWaitMark() { return m_nWaitMark; }

// Modes are kept by the processor, not by the window. Without a processor each mode reads as off
// and changes to it are dropped.
bool QGLStdMessageProcessor::StdMessage::IsModeOn(int mode) {
  return m_pProcessor != nullptr && m_pProcessor->IsModeOn(mode);
}

void QGLStdMessageProcessor::StdMessage::SetModeOn(int mode, bool on) {
  if (m_pProcessor != nullptr) {
    m_pProcessor->SetModeOn(mode, on);
  }
}

void QGLStdMessageProcessor::StdMessage::EnableMode(int mode, bool enable) {
  if (m_pProcessor != nullptr) {
    m_pProcessor->EnableMode(mode, enable);
  }
}

// The selector is made on the first call and handed out again on later ones until it is released.
// The window owns it and the caller merely borrows the pointer, which is null when there is no
// processor.
QGLMessageProcessor::UISelector* QGLStdMessageProcessor::StdMessage::CreateSelector() {
  if (m_selector == nullptr && m_pProcessor != nullptr) {
    m_selector.reset(m_pProcessor->CreateSelector());
  }
  return m_selector.get();
}

// Frees the selector just when it is the window's own; null or a foreign pointer is ignored. The
// next CreateSelector call then makes a new one.
void QGLStdMessageProcessor::StdMessage::ReleaseSelector(UISelector* selector) {
  if (selector != nullptr && selector == m_selector.get()) {
    m_selector.reset();
  }
}

}  // namespace QuillasteenGL
