// The screen and layer commands of the processor "graphics". Commands whose
// target is missing (no current screen, an unknown path, a sprite that is
// not a layer for the move and image commands) do nothing.
#include <algorithm>
#include <limits>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/quillasteen/qgl_graphics_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace QuillasteenGL {

namespace {

using ZorvikGL::ZGLSprite;

// The words "loop" may have in `layer_start_move`; the null name ends the table.
const SSystem::SXMLDocument::NAMED_VALUE kMoveTypes[] = {
    {u"once", ZGLSprite::Action::typeOnce},
    {u"loop", ZGLSprite::Action::typeLoop},
    {u"turn", ZGLSprite::Action::typeTurn},
    {nullptr, 0},
};

const char16_t* Attr(QGLCode* code, const char16_t* name) { return QGLEpicFuncProcessor::Attribute(code, name); }

// Clamps instead of cutting off the high bits: 3000000000 becomes 2147483647 and not a negative
// number.
int ToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Null for a sprite of another class. Commands that also work on plain sprites keep the ZGLSprite
// and use this cast only to choose how to treat it.
QGLGraphicsLayer* LayerOf(ZGLSprite* sprite) { return vkl_cast<QGLGraphicsLayer>(sprite); }

// Holds a sprite's lock for one scope.
class SpriteScope {
 public:
  // The file and line passed are those of this constructor, the same for each user of the class.
  // The destructor unlocks, so the lock is also released on an early return.
  explicit SpriteScope(ZGLSprite* sprite) : m_pSprite(sprite) { m_pSprite->Lock(__FILE__, __LINE__, -1); }
  ~SpriteScope() { m_pSprite->Unlock(); }
  // A copy would unlock the sprite a second time.
  SpriteScope(const SpriteScope&) = delete;
  SpriteScope& operator=(const SpriteScope&) = delete;

 private:
  // Not owned; the sprite has to outlive the scope.
  ZGLSprite* m_pSprite;
};

int CmdScreenInit(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  int index = graphics->CheckedScreenIndex(graphics->EvaluateIndexAttribute(u"screen", 0, thread, code));
  // An index that is already in use is left as it is, so repeating the command changes nothing;
  // the screen has to be deleted before it can be set up anew. The remaining attributes are not
  // evaluated in that case.
  if (index < 0 || graphics->GetScreen(index) != nullptr) {
    return QGL_RESULT_NEXT;
  }
  int priority = ToInt(graphics->EvaluateInteger(thread, Attr(code, u"priority"), 0));
  bool visible = graphics->EvaluateBoolean(thread, Attr(code, u"visible"), true);
  SSystem::SString style = graphics->ExpandText(thread, Attr(code, u"style"));
  graphics->InitScreen(index, priority, visible, style, graphics->GetLayerType(code, QGL_LAYER_FB_RAM));
  return QGL_RESULT_NEXT;
}

// Copies screen 1 to screen 0 unless the attributes say otherwise. Unlike in CmdScreenInit, a
// screen already at the target index does not stop the command.
int CmdScreenClone(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  int index = graphics->CheckedScreenIndex(graphics->EvaluateIndexAttribute(u"screen", 0, thread, code));
  QGLGraphicsLayer* source = graphics->GetScreen(graphics->EvaluateIndexAttribute(u"src_screen", 1, thread, code));
  if (index < 0 || source == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // The cast holds only as long as a QGLGraphicsLayer duplicates itself as a QGLGraphicsLayer.
  auto* copy = static_cast<QGLGraphicsLayer*>(source->Duplicate());
  int priority = ToInt(graphics->EvaluateInteger(thread, Attr(code, u"priority"), 0));
  // The script's priority is relative to the processor's base. The sum is made in 64 bits and then
  // clamped: 2147483647 plus a base of 10 stays 2147483647, where an int addition would overflow.
  copy->ChangePriority(ToInt(int64_t{priority} + graphics->GetBasePriority()));
  graphics->SetScreen(index, copy);
  return QGL_RESULT_NEXT;
}

int CmdScreenDelete(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  graphics->DeleteScreen(graphics->EvaluateIndexAttribute(u"screen", 0, thread, code));
  return QGL_RESULT_NEXT;
}

int CmdScreenSwap(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  int first = graphics->CheckedScreenIndex(graphics->EvaluateIndexAttribute(u"screen", 0, thread, code));
  int second = graphics->CheckedScreenIndex(graphics->EvaluateIndexAttribute(u"src_screen", 1, thread, code));
  // Both indexes have to pass the check, or neither screen is touched. Without attributes, screens
  // 0 and 1 change places.
  if (first >= 0 && second >= 0) {
    graphics->SwapScreens(first, second);
  }
  return QGL_RESULT_NEXT;
}

int CmdScreenSelect(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  graphics->SelectScreen(graphics->EvaluateIndexAttribute(u"screen", 0, thread, code));
  return QGL_RESULT_NEXT;
}

// Creates a sprite of the given class below the target and lets it take the place of a direct
// child with the same ID. The sprite is built before the target is locked, so the lock covers only
// the exchange.
int CmdLayerCreate(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  const char16_t* className = Attr(code, u"class");
  ZGLSprite* target = graphics->FindLayer(thread, code);
  if (className == nullptr || target == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Unlike in CmdScreenInit, the fallback type is -1, which is passed on to GetStyle as it is.
  int type = graphics->GetLayerType(code, -1);
  LAYER_STYLE style = graphics->GetStyle(graphics->ExpandText(thread, Attr(code, u"style")), type);
  ZGLSprite* sprite = graphics->CreateSprite(SSystem::SString(className), style, thread, code);
  SpriteScope lock(target);
  // Looked up before the new sprite is added; afterwards the same ID could lead to the new one.
  ZGLSprite* old = target->FindChildByPath(sprite->GetID().GetString());
  target->AddOwnedChild(sprite);
  // The ID is used as a path, so the search may end at the target itself or at a sprite that is
  // not its direct child. Those are kept. Adding and removing happen under one lock, so a thread
  // that takes this lock sees either the old child or the new one, not both.
  if (old != nullptr && old != target && old->GetParent() == target) {
    target->RemoveChild(old);
  }
  return QGL_RESULT_NEXT;
}

int CmdLayerImage(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  QGLGraphicsLayer* layer = LayerOf(graphics->FindLayer(thread, code));
  if (layer == nullptr) {
    return QGL_RESULT_NEXT;
  }
  SSystem::SString file = graphics->ExpandText(thread, Attr(code, u"file"));
  // The image stays owned here and is freed on return; the layer is only lent a pointer to it. The
  // expanded file name goes along with it.
  std::unique_ptr<ZorvikGL::ZGLImage> image = graphics->OpenImage(file);
  layer->LoadImage(image.get(), static_cast<uint32_t>(graphics->EvaluateIndexAttribute(u"fade", 0, thread, code)),
                   file.GetString());
  return QGL_RESULT_NEXT;
}

// Compares pointers. Empty screen slots cannot match, because the caller has ruled out a null
// sprite.
bool IsScreen(QGLGraphicsProcessor* graphics, ZGLSprite* sprite) {
  for (unsigned i = 0; i < graphics->GetScreenCount(); ++i) {
    if (graphics->GetScreen(static_cast<int>(i)) == sprite) {
      return true;
    }
  }
  return false;
}

int CmdLayerDelete(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  ZGLSprite* sprite = graphics->FindLayer(thread, code);
  // A screen is never removed by this command, even when the path leads to one; CmdScreenDelete is
  // the way to do that.
  if (sprite == nullptr || IsScreen(graphics, sprite)) {
    return QGL_RESULT_NEXT;
  }
  // Removal goes through the parent, so a sprite without one stays untouched.
  if (ZGLSprite* parent = sprite->GetParent()) {
    parent->RemoveChild(sprite);
  }
  return QGL_RESULT_NEXT;
}

// A missing layer is an answer here and not a reason to stop. "result" is an expression that names
// the object to write to: it gets -1 when the layer exists and 0 when it does not.
int CmdLayerExist(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  const char16_t* result = Attr(code, u"result");
  QGLKernel* kernel = graphics->GetKernel();
  if (result == nullptr || kernel == nullptr) {
    return QGL_RESULT_NEXT;
  }
  const bool exists = graphics->FindLayer(thread, code) != nullptr;
  if (Palimor::PLObject* target = graphics->EvaluateExpression(thread, result)) {
    target->SetInteger(exists ? -1 : 0);
    // The expression returned a new reference, which is given back once the value is written.
    kernel->GetContext()->ReleaseObject(target);
  }
  return QGL_RESULT_NEXT;
}

int CmdLayerParameter(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  ZGLSprite* sprite = graphics->FindLayer(thread, code);
  if (sprite == nullptr) {
    return QGL_RESULT_NEXT;
  }
  QGLGraphicsLayer* layer = LayerOf(sprite);
  // Works on plain sprites too: these have no style of their own, so the default style stands in
  // for it.
  graphics->SetSpriteParameters(sprite, layer != nullptr ? layer->GetStyle() : graphics->GetDefaultStyle(), thread,
                                code);
  return QGL_RESULT_NEXT;
}

// Begins a move, which takes three kinds of command in order: this one clears the pending keys and
// sets the first, each `layer_add_move` appends one, and `layer_start_move` sets them going. One
// `layer_add_move` with time 500 and one with 300 make three keys, of which the last two carry
// these durations.
int CmdLayerPreMove(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  QGLGraphicsLayer* layer = LayerOf(graphics->FindLayer(thread, code));
  if (layer == nullptr) {
    return QGL_RESULT_NEXT;
  }
  layer->ClearPendingKeys();
  LAYER_MOVE_KEY key;
  // With "offset" the first key keeps the parameters a new LAYER_MOVE_KEY has; otherwise it takes
  // the layer's present ones. The choice is not stored: `layer_start_move` reads an "offset" of
  // its own.
  if (!graphics->EvaluateBoolean(thread, Attr(code, u"offset"), false)) {
    key.param = layer->GetParameters();
  }
  layer->AddPendingKey(key);
  return QGL_RESULT_NEXT;
}

int CmdLayerAddMove(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  QGLGraphicsLayer* layer = LayerOf(graphics->FindLayer(thread, code));
  if (layer == nullptr) {
    return QGL_RESULT_NEXT;
  }
  LAYER_MOVE_KEY key;
  // Each key starts from the layer's present parameters and not from the key before it. A value
  // that should last over several keys therefore has to be given on each of them.
  key.param = layer->GetParameters();
  graphics->ReadLayerParameters(key.param, layer->GetStyle(), thread, code);
  // Without "time" the key gets a duration of 1000.
  key.duration = static_cast<uint32_t>(graphics->EvaluateIndexAttribute(u"time", 1000, thread, code));
  key.v0 = graphics->EvaluateRealAttribute(1.0f, u"v0", thread, code);
  key.v1 = graphics->EvaluateRealAttribute(1.0f, u"v1", thread, code);
  layer->AddPendingKey(key);
  return QGL_RESULT_NEXT;
}

int CmdLayerStartMove(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  QGLGraphicsLayer* layer = LayerOf(graphics->FindLayer(thread, code));
  if (layer == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Without "loop" the move is of type once.
  auto type = static_cast<uint32_t>(code->GetAttrEnum(u"loop", kMoveTypes, ZGLSprite::Action::typeOnce));
  layer->StartMove(type, graphics->EvaluateBoolean(thread, Attr(code, u"offset"), false));
  return QGL_RESULT_NEXT;
}

// Run again on each step until nothing moves. It needs no local storage, unlike the waits of the
// core commands, because the sprite itself knows whether it is still moving.
int CmdLayerWaitMove(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  ZGLSprite* sprite = graphics->FindLayer(thread, code);
  if (sprite == nullptr) {
    return QGL_RESULT_NEXT;
  }
  QGLGraphicsLayer* layer = LayerOf(sprite);
  const bool all = graphics->EvaluateBoolean(thread, Attr(code, u"all_layer"), false);
  QGLKernel* kernel = graphics->GetKernel();
  // The thread has to permit skips of this kind and a processor has to ask for one. Both are
  // tested before the movement, so a skip also flushes and is reported when nothing moves any
  // more.
  if (kernel != nullptr && thread->IsSkippable(QGL_WAIT_EFFECT) && kernel->IsSkipRequested(QGL_WAIT_EFFECT)) {
    if (layer != nullptr) {
      // The moves are flushed before the script goes on; otherwise they would keep running beside
      // the commands that follow the wait. The false leaves out the moves that `layer_flush_move`
      // reaches only with "all_move".
      layer->FlushMoves(all, false);
    } else {
      sprite->FlushOneShotActions();
    }
    kernel->NotifySkipped(QGL_WAIT_EFFECT);
    return QGL_RESULT_NEXT;
  }
  // "all_layer" matters only for layers; a plain sprite is asked about its own one-shot actions.
  const bool moving = layer != nullptr ? layer->IsMoving(all) : sprite->HasOneShotAction();
  return moving ? QGL_RESULT_WAIT : QGL_RESULT_NEXT;
}

int CmdLayerFlushMove(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  ZGLSprite* sprite = graphics->FindLayer(thread, code);
  if (sprite == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Chooses between flushing everything and flushing only one-shot actions. By default a plain
  // sprite keeps its other actions, so an endless one goes on.
  const bool allMoves = graphics->EvaluateBoolean(thread, Attr(code, u"all_move"), false);
  if (QGLGraphicsLayer* layer = LayerOf(sprite)) {
    layer->FlushMoves(graphics->EvaluateBoolean(thread, Attr(code, u"all_layer"), false), allMoves);
  } else if (allMoves) {
    sprite->FlushAction();
  } else {
    sprite->FlushOneShotActions();
  }
  return QGL_RESULT_NEXT;
}

int CmdLayerAddFilter(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  ZGLSprite* sprite = graphics->FindLayer(thread, code);
  if (sprite == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // Created before the sprite is locked, so the lock is held only while the filter is attached.
  // When no filter comes back, the sprite is left alone and no update is posted.
  ZorvikGL::ZGLSpriteFilter* filter =
      graphics->CreateFilter(graphics->ExpandText(thread, Attr(code, u"filter")), thread, code);
  if (filter != nullptr) {
    SpriteScope lock(sprite);
    sprite->AddFilter(filter);
    // Posted under the same lock as the change, so that the filter shows without waiting for some
    // other update of the sprite.
    sprite->PostUpdateRect(nullptr);
  }
  return QGL_RESULT_NEXT;
}

// The target sprite's own operation: "layer_clear_filter" removes the
// filters, "layer_freeze" and "layer_defrost" count the buffer's freezes
// (atomically: the window thread tests the count around each redraw).
template <void (ZGLSprite::*kOperation)()>
int CmdOnTarget(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  // Each operation gives an instance of its own, which fits the table as a plain function pointer.
  // Only ZGLSprite members without arguments and result can be used this way.
  if (ZGLSprite* sprite = QGLGraphicsProcessor::Of(processor)->FindLayer(thread, code)) {
    (sprite->*kOperation)();
  }
  return QGL_RESULT_NEXT;
}

int CmdLayerOperate(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLGraphicsProcessor* graphics = QGLGraphicsProcessor::Of(processor);
  ZGLSprite* sprite = graphics->FindLayer(thread, code);
  if (sprite == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // The operation's own answer is passed on, so it can also make the script wait or tell that the
  // thread has moved, unlike the other commands on a target.
  return graphics->Operate(sprite, graphics->ExpandText(thread, Attr(code, u"operate")), thread, code);
}

// A new command needs a function and a row here. The rows are linked into the list themselves, so
// they are not const, and a row can be on one list only.
EPIC_FUNC_ENTRY g_graphicsEntries[] = {
    {u"screen_init", CmdScreenInit, nullptr},
    {u"screen_clone", CmdScreenClone, nullptr},
    {u"screen_delete", CmdScreenDelete, nullptr},
    {u"screen_swap", CmdScreenSwap, nullptr},
    {u"screen_select", CmdScreenSelect, nullptr},
    {u"layer_create", CmdLayerCreate, nullptr},
    {u"layer_image", CmdLayerImage, nullptr},
    {u"layer_delete", CmdLayerDelete, nullptr},
    {u"layer_exist", CmdLayerExist, nullptr},
    {u"layer_parameter", CmdLayerParameter, nullptr},
    {u"layer_pre_move", CmdLayerPreMove, nullptr},
    {u"layer_add_move", CmdLayerAddMove, nullptr},
    {u"layer_start_move", CmdLayerStartMove, nullptr},
    {u"layer_wait_move", CmdLayerWaitMove, nullptr},
    {u"layer_flush_move", CmdLayerFlushMove, nullptr},
    {u"layer_add_filter", CmdLayerAddFilter, nullptr},
    {u"layer_clear_filter", CmdOnTarget<&ZGLSprite::RemoveAllFilters>, nullptr},
    {u"layer_operate", CmdLayerOperate, nullptr},
    {u"layer_freeze", CmdOnTarget<&ZGLSprite::FreezeFrameUpdate>, nullptr},
    {u"layer_defrost", CmdOnTarget<&ZGLSprite::DefrostFrameUpdate>, nullptr},
};

// The constant exists so that its initialiser runs the loop. Each row is pushed at the head, so
// the finished list begins with "layer_defrost" and has "screen_init" behind the other rows.
const bool g_graphicsRegistered = [] {
  for (EPIC_FUNC_ENTRY& entry : g_graphicsEntries) {
    qglRegisterEpicFunc(g_pGraphicsEpicFuncs, &entry);
  }
  return true;
}();

}  // namespace

}  // namespace QuillasteenGL
