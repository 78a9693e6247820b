// The folder and file choosers on the owner window's UI thread, and the text
// input.
#include "common/system/s_system_dialogs.h"

#include <cstring>
#include <string>

#include "common/system/s_critical_section.h"
#include "common/system/s_message_edit_box_dialog.h"
#include "common/system/s_string.h"
#include "common/system/s_sync_procedure.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui.h"

namespace SSystem {
namespace {

// One chooser, as a procedure that the owner window's UI thread can run.
class BrowseProcedure : public SSyncProcedure {
 public:
  BrowseProcedure(int kind, void* owner, const char16_t* title, const char16_t* initial)
      : SSyncProcedure(nullptr, false), m_nKind(kind), m_hOwner(owner), m_strTitle(title),
        m_strInitial(initial != nullptr ? initial : u"") {
    // Paths may come with '\' between their names.
    m_strInitial.Replace(u'\\', u'/');
  }

  void Run() override {
    const std::string title = m_strTitle.GetMultiByte();
    const std::string initial = m_strInitial.GetMultiByte();
    ZPlatform::BrowseSpec spec;
    spec.kind = m_nKind;
    spec.owner = m_hOwner;
    spec.title = title.c_str();
    spec.initial = initial.c_str();
    if (m_filter.GetLength() > 0) {
      spec.filter = m_filter.GetData();
      spec.filterLength = m_filter.GetLength();
    }
    std::string path;
    m_bChosen = ZPlatform::BrowseForPath(spec, path);
    if (m_bChosen) {
      m_strChosen = SString(path.c_str());
    }
  }

  SArray<char> m_filter;
  bool m_bChosen = false;
  SString m_strChosen;

 private:
  int m_nKind;
  void* m_hOwner;
  SString m_strTitle;
  SString m_strInitial;
};

// The window given, else the engine's main window, else none (a window's UI
// thread runs the chooser, so the window itself is wanted, not its handle).
ZorvikGL::ZGLAbstractWindow* FindOwnerWindow(ZorvikGL::ZGLAbstractWindow* window) {
  if (window != nullptr) {
    return window;
  }
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  return ZorvikGL::ZGLAbstractWindow::m_pFirstWindow;
}

const char16_t* TitleOr(const char16_t* title, const char16_t* fallback) {
  return title != nullptr && title[0] != 0 ? title : fallback;
}

// Runs the chooser on the owner window's UI thread, or here when the window
// cannot take it. On the dialogs' own thread it runs here too, since that
// thread shows the chooser and may not wait for another.
int RunChooser(BrowseProcedure& procedure, ZorvikGL::ZGLAbstractWindow* window, SString& result) {
  if (window != nullptr && !ZPlatform::IsUserInterfaceThread() && window->PostUIThread(&procedure) == 0) {
    procedure.Wait(WAIT_INFINITE);
  } else {
    procedure.Run();
  }
  if (!procedure.m_bChosen) {
    return 1;
  }
  result = procedure.m_strChosen;
  return 0;
}

int BrowseFile(int kind, SString& result, const char16_t* title, const char16_t* initialDirectory,
               FileFilterList filters, ZorvikGL::ZGLAbstractWindow* window) {
  window = FindOwnerWindow(window);
  BrowseProcedure procedure(kind, window != nullptr ? window->GetWindowHandle() : nullptr, title,
                            initialDirectory);
  MakeFileFilterText(procedure.m_filter, filters);
  return RunChooser(procedure, window, result);
}

void AppendFilterPiece(SArray<char>& text, const SString& piece) {
  const char* bytes = piece.GetMultiByte();
  const size_t length = std::strlen(bytes);
  const unsigned at = text.GetLength();
  char* data = text.Expand(at + static_cast<unsigned>(length + 1));
  std::memcpy(data + at, bytes, length + 1);
}

}  // namespace

int BrowseDirectoryDialog(SString& result, const char16_t* title, const char16_t* initialFolder,
                          ZorvikGL::ZGLAbstractWindow* window) {
  window = FindOwnerWindow(window);
  BrowseProcedure procedure(ZPlatform::kBrowseFolder, window != nullptr ? window->GetWindowHandle() : nullptr,
                            TitleOr(title, u"ディレクトリ選択"), initialFolder);
  return RunChooser(procedure, window, result);
}

int BrowseOpenFileDialog(SString& result, const char16_t* title, const char16_t* initialDirectory,
                         FileFilterList filters, ZorvikGL::ZGLAbstractWindow* window) {
  return BrowseFile(ZPlatform::kBrowseOpenFile, result, TitleOr(title, u"ファイルを開く"), initialDirectory,
                    filters, window);
}

int BrowseSaveFileDialog(SString& result, const char16_t* title, const char16_t* initialDirectory,
                         FileFilterList filters, ZorvikGL::ZGLAbstractWindow* window) {
  return BrowseFile(ZPlatform::kBrowseSaveFile, result, TitleOr(title, u"ファイルを保存"), initialDirectory,
                    filters, window);
}

int MessageEditBox(SString& text, const char16_t* prompt, const char16_t* caption, uint32_t style,
                   ZorvikGL::ZGLAbstractWindow* window) {
  SMessageEditBoxDialog dialog;
  return dialog.DoModal(text, prompt, caption, style, window);
}

void MakeFileFilterText(SArray<char>& text, FileFilterList filters) {
  text.SetLength(0);
  if (filters == nullptr) {
    AppendFilterPiece(text, SString(u"all files"));
    AppendFilterPiece(text, SString(u"*.*"));
    text.Add(0);
    return;
  }
  for (FileFilterList pair = filters; pair[0] != nullptr; pair += 2) {
    AppendFilterPiece(text, SString(pair[0]));
    SString patterns;
    const SString extensions(pair[1] != nullptr ? pair[1] : u"");
    unsigned start = 0;
    for (;;) {
      const int stop = extensions.Find(u';', start);
      const unsigned end = stop < 0 ? extensions.GetLength() : static_cast<unsigned>(stop);
      if (start > 0) {
        patterns += u';';
      }
      patterns += u"*.";
      patterns += extensions.Middle(start, static_cast<int>(end - start));
      if (stop < 0) {
        break;
      }
      start = end + 1;
    }
    AppendFilterPiece(text, patterns);
  }
  text.Add(0);
}

}  // namespace SSystem
