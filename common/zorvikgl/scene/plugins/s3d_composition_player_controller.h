// ZorvikGL::S3DCompositionPlayerController: the controller of tag
// "timeline_controller". Placed on an item of a composition, it steers that
// composition's timeline from keyframed commands: "player_command" carries
// lines that fire as the timeline passes their keyframes, "time_label"
// names frames through the keyframes of its own sequencer.
//
// The command language, one command a line (line ends CR, LF or CR LF; a
// word is a run of units other than 0–32, U+00A0 and U+FEFF; the first word
// selects the command, compared exactly):
//   pause [if <condition>]   without "if": pause the timeline and stop; with
//                            it, while the condition holds, pause until it
//                            no longer does
//   jump <frame or label> [if <condition>]
//                            post the frame (a label's frame, else the word
//                            read as a decimal real, 0 when it is none) and
//                            drop the remaining lines
//   let <expression>         evaluate once for its side effects
// Any other first word, or an empty line, is ignored. Conditions and
// expressions are the document's scene script (S3DComposerExpression),
// evaluated in a context of the controller's own on the composition
// manager's machine; a script error makes a condition false.
//
// A conditional pause raises the composition's wait counter once; it drops
// it again when the condition turns false, when the controller leaves its
// item or when it is deleted, so the timeline never stays held by a
// controller that is gone. The pending text is capped
// (kMaxTimelineCommandUnits): a text that would pass the cap is refused.
//
// Threads: the hooks run on the thread that updates the composition; the
// wait counter is changed atomically, as other controllers and scripts
// change it too.
#pragma once

#include <cstdint>
#include <memory>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/system/s_string_parser.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_composer_expression.h"

namespace Palimor {
class PLContext;
}

namespace ZorvikGL {

class ZORVIK_API S3DCompositionPlayerController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DCompositionPlayerController, S3DSceneComposer::Controller)

 public:
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t { rowTimeLabel = 0, rowPlayerCommand = 1 };

  S3DCompositionPlayerController();
  // Releases the wait count of a conditional pause that still holds.
  ~S3DCompositionPlayerController() override;
  // The creation function of the "timeline_controller" tag.
  static VKLObject* CreateObject();

  bool IsPaused() const { return m_flagPaused; }
  bool IsPending() const { return m_parser.GetIndex() < m_parser.GetTextLength(); }
  // The lines not run yet.
  SSystem::SString GetPendingText() const;

  // 0: the time label; 1: the whole command text, lines run included.
  const char16_t* GetCommandParameter(uint32_t index) override;
  // 0: the time label. 1: a null or empty text changes nothing; pending
  // lines are kept and the text appended after a line feed, else it
  // replaces the command text; a text that would pass the cap is refused.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // 1: "pause", then "jump <label>" for every time label; true.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  // A jump seek ends a conditional pause (the posted frame cleared the
  // counter); pending lines run unless the controller is paused, and are
  // dropped without a composition or with its auxiliary mark set.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;
  // A conditional pause whose condition turned false releases its count and
  // runs the lines after it; without a pause flag 0x20 is cleared.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // Leaving the item releases a conditional pause's count.
  void OnDetachItem(ItemSerializer* item) override;

  // Runs pending lines (drops them without a composition): true when it
  // stopped at a pause.
  bool RunCommands(Composition* composition);
  // When the line continues with "if": compiles the rest of the line, true.
  bool ParseCondition(Composition* composition, SSystem::SStringParser& line);
  void CompileExpression(Composition* composition, const char16_t* text);
  // True without an expression; else the value's truth (false without one).
  bool EvaluateCondition();

 private:
  // The frame of the first time label named word, else word as a number
  // (0 when it is none or not finite).
  double ResolveTarget(const SSystem::SString& word);
  void HoldComposition(Composition* composition);
  // Drops the count of a conditional pause: the composition plays again
  // when it was the last.
  void ReleaseHold(Composition* composition);
  // The composition this controller's conditional pause holds, or null.
  Composition* GetHeldComposition() const;

  SSystem::SString m_strTimeLabel;
  SSystem::SString m_strCommand;
  SSystem::SStringParser m_parser;
  bool m_flagPaused = false;
  bool m_flagHasExpression = false;
  S3DComposerExpression m_expression;
  std::unique_ptr<Palimor::PLContext> m_pContext;
  void* m_pHostValue = nullptr;
  uint32_t m_nTimeLimitMs = 0;
  // The composition whose wait counter the conditional pause raised.
  SSystem::SSyncReference m_refHeld;
};

}  // namespace ZorvikGL
