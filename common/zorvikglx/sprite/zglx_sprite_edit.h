// ZorvikGL::ZGLSpriteEdit: the text-input widget of skins, forms and script
// windows. It keeps a UTF-16 text with its table of logical lines (lines
// end with CR, LF or CR LF), a selection with the caret at one end, undo
// and redo lists, and a filter that every entering text passes. It lays the
// shown lines out into a cache of line images (one block per logical line,
// wrapped at the sprite's width with "line_wrap") that drawing, hit tests
// and caret rectangles read; edits mark the blocks they touch dirty and
// only those are laid out again. The caret fades in and out with its blink
// interval; the edit takes keys, characters, input-method text and the
// mouse while it holds key focus, and offers a context menu of its
// editing commands.
//
// Indices are UTF-16 unit indices. Invariants: the line table's first entry
// is 0 and entries ascend; selection start <= end <= text length; the caret
// is the start or the end. Every operation takes the sprite lock.
//
// Undo: each edit pushes one record (what was typed where what text was
// removed); consecutive typing merges into one record. The list keeps at
// most kMaxEditUndoEntries records and, besides, drops its oldest records
// while the removed texts it holds exceed kMaxEditUndoBytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"

namespace SSystem {
class SFileInterface;
class SXMLDocument;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLFontObject;
class ZGLLetterer;
class ZGLSpriteEditGlyphCache;
class ZGLWindowMenu;
struct ZGLLetteringContext;

class ZORVIK_API ZGLSpriteEdit : public ZGLSprite {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteEdit, ZGLSprite)

 public:
  // Edit flags (EditStyle::flags).
  static constexpr uint32_t flagMultiLine = 0x1;
  static constexpr uint32_t flagLineWrap = 0x2;
  static constexpr uint32_t flagAcceptReturn = 0x10;
  static constexpr uint32_t flagAcceptTab = 0x20;
  static constexpr uint32_t flagAutoIndent = 0x40;
  static constexpr uint32_t flagMultiLineTab = 0x80;
  static constexpr uint32_t flagReadOnly = 0x100;
  static constexpr uint32_t flagDenyAlphabet = 0x1000;
  static constexpr uint32_t flagDenyNumber = 0x2000;
  static constexpr uint32_t flagDeny8BitChar = 0x4000;
  static constexpr uint32_t flagDenyMBChar = 0x8000;
  static constexpr uint32_t flagStyleNumber = 0x10000;
  static constexpr uint32_t flagStylePassword = 0x20000;
  static constexpr uint32_t flagUnderbarCaret = 0x100000;
  static constexpr uint32_t flagIMEFontValid = 0x10000000;

  // FindText flags.
  static constexpr uint32_t findBackward = 0x1;
  static constexpr uint32_t findNoCase = 0x2;
  static constexpr uint32_t findWholeWord = 0x4;

  // Undo entries beyond this many are dropped, oldest first (the list
  // holds one more while a new record is appended).
  static constexpr unsigned kUndoLimit = 256;

  // Copied as a plain record: the two faces and the prohibition list are
  // the owner's texts, pointed at. Stored as 216 bytes of little-endian
  // 32-bit fields with the face slots written 0.
  struct ZORVIK_API EditStyle {
    static constexpr unsigned kStoredBytes = 216;

    ZGLSpriteText::TextStyle text;
    uint32_t flags = flagMultiLine | flagLineWrap | flagAcceptReturn | flagAcceptTab;
    int32_t widthCaret = 2;
    uint32_t msecCaretInterval = 1000;  // 0: a steady caret
    uint32_t rgbaCaret = 0xFFFFFFFF;
    uint32_t rgbaSelectionBack = 0xFFFFFFFF;
    ZGLLetteringDecoration selection;
    ZGLFontStyle imeFont = {0, 16, u"Default"};

    EditStyle();
    // 1 when a write fell short.
    int WriteTo(SSystem::SFileInterface& file) const;
    // 1, with the style unchanged, when the stream ends early. The faces
    // become null; the prohibition list is the built-in one.
    int ReadFrom(SSystem::SFileInterface& file);
  };

  class ZORVIK_API UndoObject : public VKLObject {
    VKL_DECLARE_RUNTIME_CLASS(UndoObject, VKLObject)

   public:
    // Applies the inverse change to edit and returns the object that takes
    // it back again (owned by the caller).
    virtual UndoObject* Undo(ZGLSpriteEdit* edit) = 0;
    virtual UndoObject* Redo(ZGLSpriteEdit* edit) { return Undo(edit); }
    // The bytes of text the object keeps alive, for the undo list's cap.
    virtual size_t GetHeldBytes() const { return 0; }
  };

  // The text between start and end was typed where removed had been.
  class ZORVIK_API UndoRecord : public UndoObject {
    VKL_DECLARE_RUNTIME_CLASS(UndoRecord, UndoObject)

   public:
    UndoObject* Undo(ZGLSpriteEdit* edit) override;
    size_t GetHeldBytes() const override { return size_t{m_strRemoved.GetLength()} * sizeof(char16_t); }

    uint32_t m_nStart = 0;
    uint32_t m_nEnd = 0;
    SSystem::SString m_strRemoved;
  };

  // Undo and redo lists, newest last.
  using EditList = std::vector<std::unique_ptr<UndoObject>>;

  // One laid-out logical line (zglx_sprite_edit_line_image.h).
  class LineImage;
  using LineCache = std::vector<std::unique_ptr<LineImage>>;

  // A text index that edits keep in step: it moves with the text before
  // it and goes when the text it stood in is deleted.
  struct Bookmark {
    uint32_t m_nIndex;
  };

  // Takes key focus on a click and is a tab stop.
  ZGLSpriteEdit();
  // Text, faces, prompt, style, selection and scroll state, laid out anew;
  // not the listener, the undo lists or the bookmarks.
  ZGLSpriteEdit(const ZGLSpriteEdit& source);
  ZGLSpriteEdit& operator=(const ZGLSpriteEdit&) = delete;
  ~ZGLSpriteEdit() override;

  ZGLObject* Duplicate() override;
  // The sprite's data, the style record, then the font face, the
  // input-method face, the prompt and the text (u32 unit count, units).
  int WriteObject(SSystem::SFileInterface* file) override;
  // The same; a short stream, a count beyond what is left or a buffer
  // whose images take more than kMaxStoredEditBufferBytes returns 1 and
  // keeps the edit's text (the buffer's record is refused before it makes
  // any image).
  int ReadObject(SSystem::SFileInterface* file) override;
  uint64_t GetStoredBufferBytesCap() const override;
  void FrameUpdate(uint32_t msecElapsed) override;
  // The cached blocks' line and letter back colours, their images and,
  // with key focus, the fading caret; then the children.
  void DrawChildren(ZGLPaintContextInterface* context, int view) override;
  // Inside the clickable rectangle or the image, while shown.
  bool IsHitSprite(double x, double y) override;
  // "IDC_IBEAM".
  int QueryMouseCursor(double x, double y, uint64_t flags, uint64_t extra) override;
  SSystem::SString GetText() override;
  // Replaces the text, empties both undo lists, selects (0, 0).
  void SetText(const char16_t* text) override;
  void SetTextFont(const char16_t* face, int size) override;
  int InvokeCommand(SSystem::SXMLDocument* element) override;
  bool OnMouseWheel(int delta, double x, double y, uint64_t flags, uint64_t extra) override;
  // A press puts the caret at the point and starts a drag; a double click
  // selects the word and drags by words; the right button moves the caret
  // there unless the point lies inside the selection.
  bool OnLButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonDblClk(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnMouseMove(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnLButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  void OnMouseLeave(uint64_t flags, uint64_t extra) override;
  bool OnRButtonDown(double x, double y, uint64_t flags, uint64_t extra) override;
  // Shows the context menu at the point in its window sprite's
  // coordinates and takes key focus; false without a window sprite.
  bool OnRButtonUp(double x, double y, uint64_t flags, uint64_t extra) override;
  bool OnKeyDown(uint64_t key, uint64_t flags) override;
  bool OnChar(char16_t character) override;
  bool OnStartComposition(ZGLInputStartComposition* composition) override;
  bool OnEndComposition() override;
  bool OnCompositionString(const SSystem::SString* composition) override;

  // The context menu's commands ("ID_EDIT_CUT", ...); false for others.
  bool DispatchCommand(const char16_t* name);
  // The window's menu commands reach the edit holding key focus here.
  bool RouteCommandToFocus(const char16_t* command, uint64_t param, uint64_t code) override;
  // The last context menu shown (until the next right press), or null.
  ZGLWindowMenu* GetContextMenu() const { return m_pMenu.get(); }
  // A new popup menu of the editing commands, those the edit cannot take
  // now gray (owned by the caller).
  ZGLWindowMenu* CreateContextMenu();

  // --- Selection and text.
  unsigned GetCaretPosition();
  void GetSelection(unsigned* start, unsigned* end);
  // A negative argument is the text length; the caret goes to caret.
  virtual void SetSelection(int64_t anchor, int64_t caret);
  SSystem::SString GetSelectedText();
  unsigned GetTextLength();
  // The units [start, end); empty when start >= end.
  SSystem::SString GetTextRange(unsigned start, unsigned end);
  unsigned GetLineCount();
  unsigned GetLineStart(unsigned line);
  unsigned FindLineOfIndex(unsigned index);

  virtual bool CanCopy();
  virtual bool CanCut();
  // The clipboard holds text and the edit is not read-only.
  virtual bool CanPaste();
  virtual bool CanUndo();
  virtual bool CanRedo();
  // The editing operations: nothing on a read-only edit.
  virtual void Clear();
  virtual void Cut();
  virtual void Paste();
  virtual void InsertText(const char16_t* text);
  // The selection, or the whole line holding an empty selection's start
  // with its line end, goes to the clipboard.
  virtual void Copy();
  virtual void Undo();
  virtual void Redo();
  // The primitives behind the editing operations; record, when given,
  // learns what they did.
  virtual void DeleteSelection(UndoRecord* record);
  virtual void ReplaceSelection(const char16_t* text, unsigned length, UndoRecord* record);
  virtual void CutToRecord(UndoRecord* record);
  virtual void PasteToRecord(UndoRecord* record);
  virtual void CopyToClipboard();
  // Takes record (merging it into the newest one when it continues typing).
  void PushUndo(UndoRecord* record);
  unsigned GetUndoCount() const { return static_cast<unsigned>(m_listUndo.size()); }
  unsigned GetRedoCount() const { return static_cast<unsigned>(m_listRedo.size()); }
  size_t GetUndoHeldBytes() const { return m_nUndoBytes; }

  // Searches from the selection start (backward) or end (forward).
  bool FindNext(const char16_t* pattern, uint32_t flags);
  // Selects the match and returns true; the search starts one unit from n.
  virtual bool FindText(unsigned n, const char16_t* pattern, uint32_t flags);

  // Word classes: 0 blanks and controls, 1 letters and digits, 2 and 3
  // punctuation, 4 the ideographic space, 5 full-width letters, 6 hiragana,
  // 7 katakana, 8 characters of the line-break rule, 9 the rest.
  virtual int GetCharClass(char16_t unit);
  virtual bool IsLineBreakRuleChar(char16_t unit);
  void GetWordBounds(unsigned index, unsigned* start, unsigned* end);
  // Drops what the edit flags do not admit (the listener sees it first).
  virtual void FilterInputText(SSystem::SString& text);

  // --- Style and companions.
  // Skin styles: a style whose type is not "edit_text" (and an item's
  // inline style) over style, and an "edit_text" style. The chosen faces
  // are kept in face and imeFace, which the style's faces then point into.
  static void ReadEditStyle(EditStyle& style, SSystem::SString& face, SSystem::SString& imeFace,
                            const SSystem::SXMLDocument* element);
  static void ReadEditTextStyle(EditStyle& style, SSystem::SString& face, SSystem::SString& imeFace,
                                const SSystem::SXMLDocument* element);
  void SetEditStyle(const EditStyle& style);
  const EditStyle& GetEditStyle() const { return m_style; }
  void SetEditListener(ZGLSpriteEditListener* listener);
  ZGLSpriteEditListener* GetEditListener() const { return m_refListener.Get(); }
  const SSystem::SString& GetPromptText() const { return m_strPrompt; }
  void SetPromptText(const char16_t* prompt);

  // --- View and layout (zglx_sprite_edit_layout.cpp). Geometry is in
  // sprite coordinates ({x, y, width, height}); the view is the sprite's
  // image, or the style's writable rectangle while it has none.
  // Lays the shown lines out into the cache, keeping clean blocks.
  void UpdateLayout();
  // Moves blocks that start after a by shift and marks dirty those an edit
  // of [a, b] touches (edited) or whose share of the selection changed;
  // bookmarks move the same way. Redraws the sprite.
  void InvalidateRange(unsigned a, unsigned b, int64_t shift, bool edited);
  // Rows down (positive) or up; the listener's OnScroll follows.
  void ScrollLines(int rows);
  // Scrolls so that index is laid out and shown.
  void EnsureVisible(unsigned index);
  bool IsDragging() const { return m_bDragging; }
  unsigned GetFirstVisibleLine() const { return m_nFirstLine; }
  // Units of the first visible line above the view (a wrapped line
  // scrolled by whole blocks).
  unsigned GetDisplayOffset() const { return m_nDisplayOffset; }
  int32_t GetScrollX() const { return m_xScroll; }
  int32_t GetScrollY() const { return m_yScroll; }
  // The height of a row: the lettering context's line pitch, or the font
  // size when the context leaves it open.
  int GetLinePitch();
  // The cell of the unit at index; at the text's end an empty cell after
  // the last letter. False where index is not laid out.
  bool GetCharRect(unsigned index, ZGLImageRect* rect);
  // The cell's corner, or where the line would stand when not laid out.
  ZGLPoint GetCharPosition(unsigned index);
  // The caret's bar (or underline, or block) at the caret's cell.
  bool GetCaretRect(ZGLImageRect* rect);
  // The unit under the point, a line end right of a row's letters, the
  // text length below the text's last block; -1 elsewhere.
  int64_t HitTestIndex(double x, double y);
  // The rows of the cached block that starts in line; 0 when not cached.
  unsigned GetLineRowCount(unsigned line);
  const LineCache& GetLineCache() const { return m_arrayCache; }
  // Bookmarks, kept in step with the text.
  void AddBookmark(unsigned index);
  std::vector<unsigned> GetBookmarks();
  // How far the caret has faded: 0 fully shown to 256 invisible.
  int GetCaretFade() const;
  uint32_t GetBlinkPhase() const { return m_msecBlink; }

  // Layout hooks, called for each block laid out: the line's text from
  // start; its back colour (0 none); the decoration and back colour of the
  // run of units from start (runEnd comes in as the block's unit count and
  // goes out as the run's end: the selection splits the line); the merged
  // letters' size and offset; the block with its pixels.
  virtual void OnLayoutLine(const SSystem::SString& text, unsigned start);
  virtual uint32_t GetLineBackColor(LineImage& block, unsigned start, unsigned line);
  virtual void GetTextRunFormat(ZGLLetteringDecoration& decoration, uint32_t& rgbaBack, unsigned& runEnd,
                                const LineImage& block, const SSystem::SString& text, unsigned start);
  virtual void OnLineMerged(const ZGLSize& size, const ZGLPoint& offset, LineImage& block,
                            const SSystem::SString& text);
  virtual void OnLineImageReady(LineImage& block, const SSystem::SString& text);

 protected:
  // The style after its faces and rule text were re-pointed at our strings.
  void AdoptStyle(const EditStyle& style);

 private:
  friend class UndoRecord;

  void RebuildLineTable();
  // The units [start, end) become length units of text; the line table
  // follows.
  void SpliceText(unsigned start, unsigned end, const char16_t* text, unsigned length);
  void UpdateLineTable(unsigned start, unsigned oldEnd, unsigned newEnd);
  void KeepDisplayStart(unsigned display, unsigned start, unsigned end, unsigned length);
  unsigned LineEndOf(unsigned line) const;
  // The index one unit before / after index, taking CR LF as one.
  unsigned PreviousUnit(unsigned index) const;
  unsigned NextUnit(unsigned index) const;
  bool IsReadOnly() const { return (m_style.flags & flagReadOnly) != 0; }
  bool MovementKey(uint64_t key, uint64_t flags, unsigned& caret);
  // The last unit of a line before its line end.
  unsigned LineTextEnd(unsigned line) const;
  void MoveCaret(unsigned caret, bool extend);
  // Up, Down, Page Up and Page Down over the laid-out rows: 1 moved caret,
  // 0 left the key to the base, -1 not laid out.
  int VerticalKey(uint64_t key, uint64_t flags, unsigned& caret);
  // The hit index of a press or drag: right of the text's last letter it is
  // the text's end.
  int64_t HitTestPress(double x, double y);
  // --- Layout.
  ZGLSize GetViewSize() const;
  bool HasView() const;
  void ClearLineCache();
  size_t LayoutBlocks(const ZGLSize& view);
  // The font of the style's font style with the glyphs it drew, made again
  // only when that changes (making one asks the font configuration and
  // opens the face: a layout that keeps every block needs none).
  ZGLFontObject& GetLayoutFont();
  bool IsBlockCurrent(const LineImage& block, const ZGLLetteringContext& context, int64_t bottom) const;
  std::unique_ptr<LineImage> LayoutLine(ZGLFontObject& font, const ZGLLetteringContext& base, unsigned line,
                                        unsigned start, int64_t top, int64_t bottom);
  void RunLineFormats(ZGLLetterer& letterer, LineImage& block, const SSystem::SString& text);
  void MoveBookmarks(unsigned a, int64_t shift);
  void ClampBlockSelection(const LineImage& block, uint32_t& start, uint32_t& end) const;
  const LineImage* FindBlockOf(unsigned index) const;
  const LineImage* LastBlockAtEnd() const;
  bool CharRectAt(unsigned index, ZGLImageRect& rect) const;
  void SetDisplayStart(unsigned index);
  unsigned GetDisplayStart() const;
  bool ScrollDownPass(int64_t& rows, int pitch, const ZGLSize& view);
  // False when a wrapped view was at the top already.
  bool ScrollUp(int64_t rows, int pitch);
  bool ScrollUpWrapped(int64_t& rows, int pitch);
  bool LaidOut(unsigned index) const;
  bool LaidOutAtScroll(unsigned index, uint64_t rows, int pitch);
  void SearchLaidOut(unsigned index, int64_t rows, int pitch);
  void ScrollUntilLaidOut(unsigned index, int pitch);
  int64_t LineWidth(unsigned line);
  void DrawBlocks(ZGLPaintContextInterface* context);
  void DrawCaret(ZGLPaintContextInterface* context);
  void DeleteContextMenu();
  void DeleteAround(bool forward);
  void InsertLineEnd();
  void IndentBlock(bool outdent);
  void NotifyChangeText();
  void NotifyChangeSelection();
  void NotifyScroll();
  void ClearUndoLists();
  void ApplyNewest(EditList& from, size_t& fromBytes, EditList& to, size_t& toBytes, bool redo);
  void TrimUndoList();
  void ReadOption(SSystem::SXMLDocument* element);
  bool MatchAt(unsigned n, const char16_t* pattern, unsigned length, bool noCase) const;

  SSystem::SString m_strText;
  std::vector<uint32_t> m_arrayLines = {0};
  uint32_t m_nSelStart = 0;
  uint32_t m_nSelEnd = 0;
  uint32_t m_nCaret = 0;
  int32_t m_xDesired = -1;  // the column kept across vertical moves
  uint32_t m_nFirstLine = 0;
  uint32_t m_nDisplayOffset = 0;
  int32_t m_xScroll = 0;
  int32_t m_yScroll = 0;
  uint32_t m_msecBlink = 0;
  bool m_bDragging = false;
  bool m_bWordMode = false;
  bool m_bMoved = false;
  uint32_t m_nAnchorStart = 0;
  uint32_t m_nAnchorEnd = 0;
  EditList m_listUndo;
  EditList m_listRedo;
  size_t m_nUndoBytes = 0;
  size_t m_nRedoBytes = 0;
  LineCache m_arrayCache;
  std::vector<Bookmark> m_arrayBookmarks;
  std::unique_ptr<ZGLWindowMenu> m_pMenu;

  bool m_bMeasuring = false;  // layouts give cells only (a search of the scroll)
  std::unique_ptr<ZGLSpriteEditGlyphCache> m_pLayoutFont;
  ZGLFontStyle m_layoutFontStyle{};   // what m_pLayoutFont was made for
  SSystem::SString m_strLayoutFontFace;

  SSystem::SSmartReference<ZGLSpriteEditListener> m_refListener;
  SSystem::SString m_strFace;
  SSystem::SString m_strIMEFace;
  SSystem::SString m_strPrompt;
  EditStyle m_style;
};

}  // namespace ZorvikGL
