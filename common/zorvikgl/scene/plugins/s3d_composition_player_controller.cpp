// ZorvikGL::S3DCompositionPlayerController: timeline commands.
#include "common/zorvikgl/scene/plugins/s3d_composition_player_controller.h"

#include <atomic>
#include <cmath>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_command_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

namespace ZorvikGL {

// Steers a composition's timeline by running command lines out of a pending text.
// SetCommandParameter puts the text into m_strCommand and attaches m_parser to it; OnUpdateFrame
// then starts RunCommands, which consumes lines until the text ends, a jump fires or a pause stops
// it. A conditional pause leaves the later lines pending and raises the frame-update flag;
// OnUpdate tests the compiled condition again until it is false, drops the hold and resumes with
// those lines. The hold is a count shared with other holders, so m_flagPaused and m_refHeld must
// keep each raise paired with one release.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCompositionPlayerController, "ZorvikGL::S3DCompositionPlayerController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DCompositionPlayerController::CreateObject)

namespace {

using C = S3DSceneComposer;

// The next word of parser (empty at the end): spaces skipped, then every
// unit up to the next space.
SSystem::SString NextWord(SSystem::SStringParser& parser) {
  // On "jump 120 if x" the first call returns "jump" and leaves the index at 4; the second skips
  // the space, returns "120" and leaves it at 8, ready for the "if" test.
  parser.PassSpace();
  const unsigned start = parser.GetIndex();
  unsigned end = start;
  const char16_t* text = parser.GetText();
  while (end < parser.GetTextLength() && !SSystem::SStringParser::IsSpaceCharacter(text[end])) {
    ++end;
  }
  parser.SetIndex(end);
  return SSystem::SString(text + start, static_cast<int>(end - start));
}

// The rest of parser's text from its index.
const char16_t* RestOf(const SSystem::SStringParser& parser) { return parser.GetText() + parser.GetIndex(); }

// The counter is a plain int32_t field, so atomicity comes only from this wrapper. A direct
// increment of the field elsewhere in this class would not be atomic with respect to these
// changes.
std::atomic_ref<int32_t> WaitCounter(S3DSceneComposer::Composition* composition) {
  return std::atomic_ref<int32_t>(composition->m_nWaitCounter);
}

}  // namespace

S3DCompositionPlayerController::S3DCompositionPlayerController() : Controller(u"timeline_controller") {
  AddParameterDescriptor(u"time_label", C::typeCommand, 0, u"時間ラベル", u"タイムライン上に名前を付けます");
  AddParameterDescriptor(u"player_command", C::typeCommand, C::attrStringEnumeration, u"制御コマンド",
                         u"pause [if <条件式>]\njump {<フレーム数> | <ラベル名>} [if <条件式>]\nlet <式>");
}

S3DCompositionPlayerController::~S3DCompositionPlayerController() {
  if (m_flagPaused) {
    ReleaseHold(GetHeldComposition());
  }
}

VKLObject* S3DCompositionPlayerController::CreateObject() { return new S3DCompositionPlayerController; }

SSystem::SString S3DCompositionPlayerController::GetPendingText() const {
  return IsPending() ? SSystem::SString(RestOf(m_parser)) : SSystem::SString();
}

// ---- parameters

const char16_t* S3DCompositionPlayerController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowTimeLabel: return m_strTimeLabel.GetString();
    case rowPlayerCommand: return m_strCommand.GetString();
    default: return nullptr;
  }
}

void S3DCompositionPlayerController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowTimeLabel) {
    m_strTimeLabel = text;
    return;
  }
  if (index != rowPlayerCommand || text == nullptr || text[0] == 0) {
    return;
  }
  const SSystem::SString added(text);
  // Only lines not run yet count towards the cap, and the sum is 64-bit so it cannot wrap. With 10
  // units pending and 5 added the total is 10 + 1 + 5 = 16, the 1 being the line feed.
  const uint64_t pending = IsPending() ? m_parser.GetTextLength() - m_parser.GetIndex() : 0;
  const uint64_t total = pending == 0 ? added.GetLength() : pending + 1 + added.GetLength();
  if (total > SSystem::kMaxTimelineCommandUnits) {
    SSystem::Trace("timeline_controller '%s': a command text of %llu units would pass the cap of %u, refused",
                   SSystem::SString(GetItemIdentity()).GetMultiByte(), static_cast<unsigned long long>(total),
                   SSystem::kMaxTimelineCommandUnits);
    return;
  }
  if (pending == 0) {
    m_strCommand = added;
  } else {
    // The rest is gathered in a separate string before m_strCommand is overwritten, because the
    // parser was attached to that string.
    SSystem::SString joined(RestOf(m_parser));
    joined.Append(u'\n');
    joined.Append(added);
    m_strCommand = joined;
  }
  // Each change of m_strCommand needs this call after it, as IsPending and RunCommands look only
  // at the parser's text.
  m_parser.AttachString(m_strCommand.GetString(), static_cast<int>(m_strCommand.GetLength()));
}

bool S3DCompositionPlayerController::GetParameterEnumeration(uint32_t index,
                                                             SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowPlayerCommand) {
    return false;
  }
  names.Add(new SSystem::SString(u"pause"));
  // The names come from the keyframes of the label row's sequencer, not from m_strTimeLabel, which
  // holds a single label. Without such a sequencer the list is just "pause".
  auto* labels = vkl_cast<S3DSceneComposer::CommandSequencer>(GetParameterSequencer(rowTimeLabel));
  if (labels == nullptr) {
    return true;
  }
  for (uint32_t k = 0; k < labels->GetKeyFrameCount(); ++k) {
    auto* entry = new SSystem::SString(u"jump ");
    entry->Append(labels->GetCommandParameter(k));
    names.Add(entry);
  }
  return true;
}

// ---- hooks

void S3DCompositionPlayerController::OnUpdateFrame(ItemSerializer* item, double, int32_t mode) {
  if (mode == C::seekJump || mode == C::seekJumpReset) {
    m_flagPaused = false;
    // The hold is forgotten rather than released: the counter has already been cleared, and a
    // decrement here could take away a hold that someone else raises.
    m_refHeld.Detach();
  }
  if (!IsPending() || m_flagPaused) {
    return;
  }
  Composition* composition = item != nullptr ? item->GetComposition() : nullptr;
  if (composition == nullptr || composition->m_flagAuxiliaryMark) {
    // Moving the index to the end is how pending lines are dropped: IsPending turns false while
    // m_strCommand keeps its text.
    m_parser.SetIndex(m_parser.GetTextLength());
    return;
  }
  RunCommands(composition);
}

void S3DCompositionPlayerController::OnUpdate(S3DScene*, ItemSerializer* item, uint32_t) {
  if (m_flagPaused) {
    if (!EvaluateCondition()) {
      Composition* composition = item != nullptr ? item->GetComposition() : nullptr;
      ReleaseHold(composition);
      // This must come before RunCommands. A further conditional pause among the remaining lines
      // reads the flag as wasPaused, and would skip its own HoldComposition if it were still true.
      m_flagPaused = false;
      if (composition != nullptr) {
        RunCommands(composition);
      }
    }
    // Tested again because RunCommands may have stopped at another conditional pause, which still
    // needs the frame updates that the last line turns off.
    if (m_flagPaused) {
      return;
    }
  }
  SetFlags(GetFlags() & ~flagFrameUpdate);
}

void S3DCompositionPlayerController::OnDetachItem(ItemSerializer*) {
  if (m_flagPaused) {
    // The count goes back to the composition it was raised on, as m_refHeld records it. Clearing
    // the flag afterwards keeps the destructor from dropping it a second time.
    ReleaseHold(GetHeldComposition());
    m_flagPaused = false;
  }
}

// ---- the wait counter

S3DSceneComposer::Composition* S3DCompositionPlayerController::GetHeldComposition() const {
  SSystem::SObject* target = m_refHeld.GetTarget();
  return target != nullptr ? vkl_cast<Composition>(target) : nullptr;
}

void S3DCompositionPlayerController::HoldComposition(Composition* composition) {
  WaitCounter(composition).fetch_add(1);
  composition->m_flagPaused = true;
}

void S3DCompositionPlayerController::ReleaseHold(Composition* composition) {
  // Detached before the null test, so the reference is cleared even when there is no composition
  // to release.
  m_refHeld.Detach();
  if (composition == nullptr) {
    return;
  }
  // fetch_sub returns the value before the subtraction, hence the − 1. With two holds it returns
  // 2, and 1 keeps the composition paused; the last holder gets 1, reaches 0 and starts play
  // again.
  if (WaitCounter(composition).fetch_sub(1) - 1 <= 0) {
    composition->m_flagPlaying = true;
    composition->m_flagPaused = false;
  }
}

// ---- commands

double S3DCompositionPlayerController::ResolveTarget(const SSystem::SString& word) {
  // Labels win over numbers: a label "120" on frame 30 makes "jump 120" go to frame 30. With equal
  // labels the first keyframe counts.
  if (auto* labels = vkl_cast<S3DSceneComposer::CommandSequencer>(GetParameterSequencer(rowTimeLabel))) {
    for (uint32_t k = 0; k < labels->GetKeyFrameCount(); ++k) {
      const char16_t* label = labels->GetCommandParameter(k);
      if (label != nullptr && word == label) {
        return labels->GetKeyFrames()[k].iFrame;
      }
    }
  }
  // "nan" and "inf" are read as numbers, but no timeline holds such a frame.
  const double frame = word.AsReal();
  return std::isfinite(frame) ? frame : 0.0;
}

bool S3DCompositionPlayerController::RunCommands(Composition* composition) {
  if (composition == nullptr) {
    m_parser.SetIndex(m_parser.GetTextLength());
    return false;
  }
  while (IsPending()) {
    // The line is consumed before its command runs, so a run resumed after a pause starts at the
    // line that follows it.
    const SSystem::SString text = m_parser.GetLine();
    // Each line gets a parser of its own, so a condition or expression taken as the rest of the
    // line cannot reach into the next command.
    SSystem::SStringParser line;
    line.AttachString(text.GetString(), static_cast<int>(text.GetLength()));
    const SSystem::SString command = NextWord(line);
    if (command == u"pause") {
      const bool wasPaused = m_flagPaused;
      // Only the conditional form sets m_flagPaused and m_refHeld. A bare "pause" raises the
      // counter without them, so this controller does not release that hold itself.
      if (ParseCondition(composition, line)) {
        if (!EvaluateCondition()) {
          continue;
        }
        SetFlags(GetFlags() | flagFrameUpdate);
        m_flagPaused = true;
        m_refHeld.Attach(static_cast<S3DScene::Space*>(composition));
      }
      // Guards the pairing of raise and release: a call made while a conditional pause already
      // holds must not count a second time.
      if (!wasPaused) {
        HoldComposition(composition);
      }
      // Stopping here also preserves the condition in m_expression, which a later line could
      // overwrite and which OnUpdate still has to evaluate.
      return true;
    }
    if (command == u"jump") {
      const double target = ResolveTarget(NextWord(line));
      // The order of the || matters: the condition is evaluated only after ParseCondition has
      // compiled it. "jump 120 if x" with x false falls through to the next line.
      if (!ParseCondition(composition, line) || EvaluateCondition()) {
        m_parser.SetIndex(m_parser.GetTextLength());
        composition->PostTimelineFrame(target);
        return false;
      }
      continue;
    }
    if (command == u"let") {
      // Shares the single expression slot with the conditions. EvaluateCondition serves here to
      // run the expression and release its value; the truth is ignored.
      CompileExpression(composition, RestOf(line));
      EvaluateCondition();
    }
  }
  return false;
}

bool S3DCompositionPlayerController::ParseCondition(Composition* composition, SSystem::SStringParser& line) {
  if (!line.HasToComeToken(u"if")) {
    m_flagHasExpression = false;
    return false;
  }
  CompileExpression(composition, RestOf(line));
  return true;
}

void S3DCompositionPlayerController::CompileExpression(Composition* composition, const char16_t* text) {
  S3DSceneComposer* document = composition != nullptr ? composition->GetComposer() : nullptr;
  S3DCompositionManager* manager = document != nullptr ? document->GetCompositionManager() : nullptr;
  Palimor::PLVirtualMachine* machine = manager != nullptr ? manager->GetScriptMachine() : nullptr;
  auto* owner = vkl_cast<ItemSerializer>(GetOwner());
  // The host value and time limit are kept in members because OnUpdate evaluates the condition
  // again later without passing a composition.
  m_pHostValue = owner != nullptr ? owner->GetHostValue() : nullptr;
  m_nTimeLimitMs = manager != nullptr ? manager->GetScriptTimeLimit() : 0;
  if (machine != nullptr && m_pContext == nullptr) {
    m_pContext = std::make_unique<Palimor::PLContext>(machine);
  }
  m_expression.Prepare(machine, text, m_pHostValue);
  // Set even when Prepare fails. Evaluate then returns null and the condition is false, whereas a
  // cleared flag would make a broken condition count as true.
  m_flagHasExpression = true;
}

bool S3DCompositionPlayerController::EvaluateCondition() {
  if (!m_flagHasExpression) {
    return true;
  }
  Palimor::PLObject* value = m_expression.Evaluate(m_pContext.get(), m_pHostValue, m_nTimeLimitMs);
  if (value == nullptr) {
    return false;
  }
  const bool truth = value->IsTrue();
  // Evaluate hands over one reference, so the truth is read first and the object released after.
  // m_pContext cannot be null here, as Evaluate returns null without a context.
  m_pContext->ReleaseObject(value);
  return truth;
}

}  // namespace ZorvikGL
