// QuillasteenGL::QGLStdMessageProcessor: the message processor a host can
// create by class name. It keeps message windows made on demand from named
// configurations, the reader's mode switches and click sources (all supplied
// by the host before the processor is used; nothing of them is read from a
// document or saved), and the standard window and selector:
//
// - StdMessage shows a line through seven parts of the host's sprite tree
//   (the frame, the text, the name, the name frame and three wait marks),
//   each part a sprite or a basic-form item held by a weak reference, so a
//   part the host deletes is passed over. Windows made from one
//   configuration show through the same parts. Faces are sprites the window
//   loads itself (through the kernel's module manager, under its host's
//   policy) and places on the frame; a face being replaced fades out and
//   comes back when it is asked for again before it is gone.
// - StdSelector builds one item sprite per choice from a skin template,
//   slides the items in one after another and out again, and reports the
//   first item whose button the reader pressed.
//
// Everything runs on the thread that steps the kernel; sprite changes take
// the sprite's lock, item changes with an animation the item's form lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/quillasteen/qgl_message_processor.h"
#include "common/system/s_reference.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_string.h"

namespace ZorvikGL {
class ZGLImage;
class ZGLSkinManager;
class ZGLSprite;
class ZGLSpriteMessage;
}  // namespace ZorvikGL

namespace QuillasteenGL {

class ZORVIK_API QGLStdMessageProcessor : public QGLMessageProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLStdMessageProcessor, QGLMessageProcessor)

 public:
  // The seven parts of a window.
  enum Part : int {
    partFrame = 0,
    partText = 1,
    partName = 2,
    partNameFrame = 3,
    partClickMark = 4,
    partSkipMark = 5,
    partAutoMark = 6,
    partCount = 7,
  };

  // A reader's mode switch (auto, skip, fast skip, scene skip, key skip),
  // supplied by the host.
  class ZORVIK_API ModeSwitch : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(ModeSwitch, SSystem::SObject)

   public:
    virtual bool IsOn() = 0;
    virtual void SetOn(bool on) = 0;
    virtual void Enable(bool enable) = 0;
  };

  // Where the reader's clicks come from, supplied by the host.
  class ZORVIK_API ClickSource : public SSystem::SObject {
    VKL_DECLARE_RUNTIME_CLASS(ClickSource, SSystem::SObject)

   public:
    virtual bool IsClicked() = 0;
    virtual void Reset(int value) = 0;
  };

  // Where the frame stands when the window is shown or hidden.
  struct Placement {
    double x = 0.0;
    double y = 0.0;
    double zoom_x = 0.0;
    double zoom_y = 0.0;
    int32_t transparency = 0;  // 0 opaque .. 256 invisible
  };

  class ZORVIK_API StdMessageConfig {
   public:
    StdMessageConfig() = default;
    StdMessageConfig(const StdMessageConfig&) = default;
    StdMessageConfig& operator=(const StdMessageConfig&) = default;
    virtual ~StdMessageConfig() = default;

    // ((letters + 5) x auto speed x 100) / 256 + 500 ms, in unsigned 32-bit
    // arithmetic: 750 ms and 50 ms a letter at the default speed.
    virtual uint32_t GetAutoWaitTime(uint32_t letters) const;

    // Each a ZGLSprite or a ZGLBasicForm::Item; part 1 a ZGLSpriteMessage.
    SSystem::SSyncReference parts[partCount];
    int32_t faceX = 0;
    int32_t faceY = 0;
    int32_t facePriority = 0;
    int32_t faceFadeTime = 300;
    int32_t autoSpeed = 128;
    // Show and hide move the frame between the placements, else they fade it.
    bool usePlacement = false;
    Placement hidden;
    Placement shown;
  };

  class ZORVIK_API StdSelectorConfig {
   public:
    // The item factory and the parent are held weakly: one the host
    // deletes reads as none.
    void SetFactory(ZorvikGL::ZGLSkinManager* skin);
    ZorvikGL::ZGLSkinManager* GetFactory() const;
    SSystem::SSyncReference factory;
    SSystem::SSmartReference<ZorvikGL::ZGLSprite> parent;
    int32_t itemPriority = 0;
    SSystem::SString itemTemplate;
    SSystem::SString historyTemplate;  // for choices whose line was read before
    SSystem::SString textId;
    SSystem::SString buttonId;
    int32_t baseX = 0;
    int32_t baseY = 0;
    int32_t xPerItem = 0;  // times the number of items
    int32_t yPerItem = 0;
    int32_t xPerIndex = 0;  // times the item's index
    int32_t yPerIndex = 0;
    int32_t moveTime = 300;
    int32_t interval = 100;  // between the starts of two items
    int32_t openX = 0;
    int32_t openY = 0;
    int32_t closeX = 0;
    int32_t closeY = 0;
  };

  class ZORVIK_API StdSelector : public UISelector, public StdSelectorConfig {
    VKL_DECLARE_RUNTIME_CLASS(StdSelector, UISelector)

   public:
    enum State : int { stateIdle = 0, stateOpening = 1, stateClosing = 2, stateOpen = 3 };
    struct Offset {
      int32_t x;
      int32_t y;
    };

    explicit StdSelector(const StdSelectorConfig& config);
    ~StdSelector() override;
    StdSelector(const StdSelector&) = delete;
    StdSelector& operator=(const StdSelector&) = delete;

    void Begin() override;
    void AddItem(const char16_t* text, int32_t value, bool history, SSystem::SXMLDocument* element) override;
    void Open() override;
    void Close() override;
    void Update() override;
    // Opening or closing, or an item still attached to the parent moving.
    bool IsBusy() override;
    void UpdateTimeout(int64_t elapsed, int64_t timeout) override;
    bool GetSelected(int32_t& value) override;
    Offset GetItemOffset(bool closing) const;

    int GetState() const { return m_nState; }
    unsigned GetItemCount() const { return static_cast<unsigned>(m_items.size()); }
    ZorvikGL::ZGLSprite* GetItem(unsigned index) const;

   private:
    struct Origin {
      double x;
      double y;
    };
    void StartItem(unsigned index, ZorvikGL::ZGLSprite* parent);
    void DetachItems(ZorvikGL::ZGLSprite* parent);

    std::vector<std::unique_ptr<ZorvikGL::ZGLSprite>> m_items;
    std::vector<Origin> m_origins;
    std::vector<int32_t> m_values;
    int m_nState = stateIdle;
    unsigned m_nNext = 0;
    bool m_bSelected = false;
    int32_t m_nSelected = 0;
    SSystem::SStopwatch m_watch;
  };

  class ZORVIK_API StdMessage : public UIMessage, public StdMessageConfig {
    VKL_DECLARE_RUNTIME_CLASS(StdMessage, UIMessage)

   public:
    StdMessage(QGLStdMessageProcessor* processor, const StdMessageConfig& config);
    ~StdMessage() override;
    StdMessage(const StdMessage&) = delete;
    StdMessage& operator=(const StdMessage&) = delete;

    void Update() override;
    bool IsVisible() override;
    void Show(bool visible, int transition) override;
    bool IsTransiting() override;
    void FinishTransition() override;
    void SetCharacter(const CharacterDefinition* character, bool alreadyRead) override;
    void DisplayFace(const char16_t* face) override;
    void SetName(const char16_t* name) override;
    void AddText(const char16_t* text) override;
    bool IsTextRunning() override;
    // The configuration's wait for a letter count stays callable beside the
    // window's own.
    using StdMessageConfig::GetAutoWaitTime;
    int GetAutoWaitTime() override;
    void FinishText() override;
    SSystem::SString GetText() override;
    void ClearFace() override;
    void ClearName() override;
    void ClearText(int fade) override;
    bool IsTextErasing() override;
    void SetWaitMark(int kind) override;
    int GetWaitMark() override;
    bool IsModeOn(int mode) override;
    void SetModeOn(int mode, bool on) override;
    void EnableMode(int mode, bool enable) override;
    UISelector* CreateSelector() override;
    void ReleaseSelector(UISelector* selector) override;

    // --- state, for hosts and tests
    ZorvikGL::ZGLSprite* GetFaceSprite() const { return m_face.get(); }
    ZorvikGL::ZGLSprite* GetFadingFaceSprite() const { return m_fadingFace.get(); }
    const SSystem::SString& GetFaceName() const { return m_strFace; }
    const SSystem::SString& GetFadingFaceName() const { return m_strFadingFace; }

   private:
    ZorvikGL::ZGLSprite* SpritePart(int part) const;
    ZorvikGL::ZGLSpriteMessage* TextPart() const;
    void ShowPart(int part, bool show);
    bool IsPartShown(int part) const;
    void MoveFrameTo(const Placement& placement, int time);
    void FadeFrameTo(int32_t transparency, int time);
    void CompleteFrameAnimation();
    void DetachFromFrame(ZorvikGL::ZGLSprite* sprite);
    bool BringBackFadingFace(const SSystem::SString& name);
    void StartFadingCurrentFace();
    void LoadFace(const SSystem::SString& name);
    void ClearTextSprite(ZorvikGL::ZGLSpriteMessage* text);

    QGLStdMessageProcessor* m_pProcessor;
    std::unique_ptr<StdSelector> m_selector;
    bool m_bVisible = false;
    SSystem::SString m_strFace;
    SSystem::SString m_strFadingFace;
    std::unique_ptr<ZorvikGL::ZGLSprite> m_face;
    std::unique_ptr<ZorvikGL::ZGLSprite> m_fadingFace;
    int m_nWaitMark = markNone;
    const CharacterDefinition* m_pCharacter = nullptr;
    bool m_bAlreadyRead = false;
    uint32_t m_nLettersAdded = 0;
    SSystem::SString m_strText;
    bool m_bErasing = false;
  };

  QGLStdMessageProcessor();
  ~QGLStdMessageProcessor() override;
  QGLStdMessageProcessor(const QGLStdMessageProcessor&) = delete;
  QGLStdMessageProcessor& operator=(const QGLStdMessageProcessor&) = delete;

  // --- QGLMessageProcessor
  UIMessage* GetMessageWindow(const char16_t* id) override;
  bool IsClicked(int source) override;
  void ResetClick(int source) override;

  virtual void SetModeOn(int mode, bool on);
  virtual bool IsModeOn(int mode);
  virtual void EnableMode(int mode, bool enabled);
  // The window of id from the table, made and entered on a miss; null when
  // id names no configuration.
  virtual StdMessage* FindMessageWindow(const char16_t* id);
  virtual void ReleaseMessageWindow(const char16_t* id);
  virtual void ReleaseAllMessageWindows();
  // A new window over a copy of the named configuration (the default one
  // for a null or empty id), or null.
  virtual StdMessage* CreateMessageWindow(const char16_t* id);
  virtual StdSelector* CreateSelector();

  // --- set up by the host before use
  // Indices past kMaxMessageModeSlots are refused (the object is deleted).
  void SetModeSwitch(int mode, std::unique_ptr<ModeSwitch> modeSwitch);
  void SetClickSource(int source, std::unique_ptr<ClickSource> clickSource);
  StdMessageConfig& GetDefaultConfig() { return m_defaultConfig; }
  // An empty id sets the default configuration.
  void SetMessageConfig(const char16_t* id, const StdMessageConfig& config);
  StdSelectorConfig& GetSelectorConfig() { return m_selectorConfig; }

  // A face image named by a scenario, opened through the kernel's module
  // manager; null when it cannot be opened or decoded.
  std::unique_ptr<ZorvikGL::ZGLImage> OpenFaceImage(const SSystem::SString& path);
  void TraceText(const SSystem::SString& text);

  // Mode and click-source slots a host may fill.
  static constexpr int kMaxMessageModeSlots = 64;

 private:
  template <class T>
  static T* SlotAt(const std::vector<std::unique_ptr<T>>& slots, int index);
  template <class T>
  static void PutSlot(std::vector<std::unique_ptr<T>>& slots, int index, std::unique_ptr<T> object);

  std::map<SSystem::SString, std::unique_ptr<StdMessage>> m_windows;
  std::vector<std::unique_ptr<ModeSwitch>> m_modes;
  std::vector<std::unique_ptr<ClickSource>> m_clickSources;
  StdSelectorConfig m_selectorConfig;
  StdMessageConfig m_defaultConfig;
  std::map<SSystem::SString, std::unique_ptr<StdMessageConfig>> m_configs;
};

}  // namespace QuillasteenGL
