// CRegAccountDialog: the account dialog (dialog 130, "アカウント"): the mail
// address to register (control 1005), the notice, "登録" and "キャンセル";
// and the tray's two account commands with their confirmations.
//
// Every box goes through the engine's user-interface sink, modal over the
// dialog while it is shown (tests script the answers).
#pragma once

#include <string>

#include "app/brimsol_modal_dialog.h"

class SBrimsolServerApp;
namespace SSystem {
class SString;
}

class CRegAccountDialog : public CBrimsolModalDialog {
 public:
  enum { IDC_MAIL = 1005 };
  // Results of DoModal and OnOK (0 from OnOK: the dialog stays open).
  enum { IDOK = 1, IDCANCEL = 2 };

  explicit CRegAccountDialog(SBrimsolServerApp& app) : m_app(app) {}
  ~CRegAccountDialog() override;
  CRegAccountDialog(const CRegAccountDialog&) = delete;
  CRegAccountDialog& operator=(const CRegAccountDialog&) = delete;

  // Shows the dialog and waits: IDOK once an account is registered, IDCANCEL
  // for "キャンセル", closing the window, a cancelled retry, or EndDialog.
  int DoModal();
  // Builds the window without showing it (DoModal does it first).
  void Create();
  void Present() override;
  // Ends a DoModal that runs without the do-not-ask flag, and the box it
  // may wait on.
  void EndDialog() override;

  // "登録" with the edit's text: Register.
  int OnOK();
  // "キャンセル": sets the do-not-ask flag (saved with the profile).
  void OnCancel();
  // The flow of "登録" for mail: an address without an at sign is refused;
  // the account form is sent (a failure is shown; its result 1 closes with
  // OK, the account registered); then "メールが送信されました…", the host's
  // registration, and on its failure a retry box as often as the user asks
  // for it (cancel forgets the account). The result the dialog closes with,
  // 0 to stay open.
  int Register(const SSystem::SString& mail);

  std::string GetControlText(int id) const;
  void SetControlText(int id, const char* text);
  // The dialog's window (a GtkWidget), null before Create.
  void* GetWindow() const;

 private:
  struct Window;
  // EndDialog ended the shown dialog.
  bool IsEnding() const;

  SBrimsolServerApp& m_app;
  Window* m_pWindow = nullptr;
};

// The tray's "アカウント解除": after "アカウントからホスト情報を削除します" is
// answered OK, the host is removed; a failure is shown. Nothing without an
// account.
void RunBrimsolRemoveHostCommand(SBrimsolServerApp& app);
// The tray's "アカウント削除": after the deletion warning is answered OK,
// the account is deleted; the outcome is shown. Nothing without an account.
void RunBrimsolDeleteAccountCommand(SBrimsolServerApp& app);
// The caption of the account commands' boxes: the program file's name.
SSystem::SString GetBrimsolProgramName();
