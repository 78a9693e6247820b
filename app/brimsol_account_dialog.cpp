// The account dialog in GTK 3 and the tray's account commands.
#include "app/brimsol_account_dialog.h"

#include <errno.h>

#include "app/brimsol_account.h"
#include "app/brimsol_gtk.h"
#include "app/brimsol_server_app.h"
#include "common/system/s_platform_services.h"

using SSystem::SString;

namespace {

int ShowAccountBox(const SString& text, const char16_t* caption, int kind, void* owner) {
  return SSystem::MessageBox(text, caption, kind, owner);
}

// Asks the account commands' question: true for OK.
bool ConfirmAccountCommand(const char16_t* question) {
  return ShowAccountBox(SString(question), GetBrimsolProgramName(),
                        SSystem::MB_KIND_OK_CANCEL | SSystem::MB_ICON_QUESTION,
                        nullptr) == SSystem::MB_RESULT_OK;
}

void ShowAccountCommandError(const SString& error) {
  ShowAccountBox(error, GetBrimsolProgramName(), SSystem::MB_KIND_OK | SSystem::MB_ICON_ERROR,
                 nullptr);
}

}  // namespace

struct CRegAccountDialog::Window {
  GtkWidget* dialog = nullptr;
  GtkWidget* mail = nullptr;  // control 1005
  bool running = false;
  bool ended = false;  // by EndDialog
};

CRegAccountDialog::~CRegAccountDialog() {
  if (m_pWindow != nullptr) {
    gtk_widget_destroy(m_pWindow->dialog);
    delete m_pWindow;
  }
}

void CRegAccountDialog::Create() {
  if (m_pWindow != nullptr) {
    return;
  }
  m_pWindow = new Window;
  GtkWidget* dialog = gtk_dialog_new();
  m_pWindow->dialog = dialog;
  gtk_window_set_title(GTK_WINDOW(dialog), "アカウント");
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  GdkPixbuf* icon = CreateBrimsolIcon(48);
  gtk_window_set_icon(GTK_WINDOW(dialog), icon);
  g_object_unref(icon);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "登録", GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "キャンセル", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkGrid* grid = GTK_GRID(gtk_grid_new());
  gtk_grid_set_row_spacing(grid, 10);
  gtk_grid_set_column_spacing(grid, 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  GtkWidget* label = gtk_label_new("登録メールアドレス");
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_grid_attach(grid, label, 0, 0, 1, 1);
  m_pWindow->mail = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(m_pWindow->mail), TRUE);
  gtk_entry_set_input_purpose(GTK_ENTRY(m_pWindow->mail), GTK_INPUT_PURPOSE_EMAIL);
  gtk_entry_set_width_chars(GTK_ENTRY(m_pWindow->mail), 32);
  gtk_widget_set_hexpand(m_pWindow->mail, TRUE);
  gtk_grid_attach(grid, m_pWindow->mail, 1, 0, 1, 1);
  GtkWidget* notice = gtk_label_new(SString(kBrimsolTextAccountNotice).GetMultiByte());
  gtk_label_set_xalign(GTK_LABEL(notice), 0);
  gtk_grid_attach(grid, notice, 0, 1, 2, 1);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))),
                    GTK_WIDGET(grid));
  gtk_widget_show_all(GTK_WIDGET(grid));
}

int CRegAccountDialog::DoModal() {
  Create();
  gtk_widget_show_all(m_pWindow->dialog);
  gtk_widget_grab_focus(m_pWindow->mail);
  m_pWindow->running = true;
  int result = IDCANCEL;
  for (;;) {
    const int response = gtk_dialog_run(GTK_DIALOG(m_pWindow->dialog));
    if (!m_pWindow->running) {
      break;
    }
    if (response != GTK_RESPONSE_OK) {
      // "キャンセル", Escape or the window's close button.
      OnCancel();
      break;
    }
    result = OnOK();
    if (result != 0 || !m_pWindow->running) {
      break;
    }
  }
  m_pWindow->running = false;
  gtk_widget_hide(m_pWindow->dialog);
  return result == IDOK ? IDOK : IDCANCEL;
}

void CRegAccountDialog::Present() {
  if (m_pWindow != nullptr) {
    gtk_window_present(GTK_WINDOW(m_pWindow->dialog));
  }
}

void CRegAccountDialog::EndDialog() {
  if (m_pWindow == nullptr || !m_pWindow->running) {
    return;
  }
  m_pWindow->running = false;
  m_pWindow->ended = true;
  ZPlatform::DeclineOpenDialogs();
  gtk_dialog_response(GTK_DIALOG(m_pWindow->dialog), GTK_RESPONSE_CANCEL);
}

int CRegAccountDialog::OnOK() { return Register(SString(GetControlText(IDC_MAIL).c_str())); }

void CRegAccountDialog::OnCancel() { m_app.m_bNoInquire = true; }

int CRegAccountDialog::Register(const SString& mail) {
  void* owner = GetWindow();
  const int errorBox = SSystem::MB_KIND_OK | SSystem::MB_ICON_ERROR;
  if (!IsBrimsolMailAddress(mail)) {
    ShowAccountBox(SString(kBrimsolTextEnterMail), kBrimsolCaptionError, errorBox, owner);
    return 0;
  }
  SString error;
  const int result = m_app.RequestAccount(mail, error);
  if (result != 0) {
    ShowAccountBox(error, kBrimsolCaptionError, errorBox, owner);
    return result == 1 ? IDOK : 0;
  }
  ShowAccountBox(SString(kBrimsolTextMailSent), kBrimsolCaptionConfirm,
                 SSystem::MB_KIND_OK | SSystem::MB_ICON_INFORMATION, owner);
  // An address never confirmed is no account: the exit path, like the
  // retry box's cancel, forgets it.
  while (IsEnding() || m_app.ConfirmAccount(error) != 0) {
    if (IsEnding() || ShowAccountBox(error, kBrimsolCaptionError,
                                     SSystem::MB_KIND_RETRY_CANCEL | SSystem::MB_ICON_ERROR,
                                     owner) != SSystem::MB_RESULT_RETRY) {
      m_app.ForgetAccount();
      return IDCANCEL;
    }
  }
  return IDOK;
}

std::string CRegAccountDialog::GetControlText(int id) const {
  if (m_pWindow == nullptr || id != IDC_MAIL) {
    return {};
  }
  return gtk_entry_get_text(GTK_ENTRY(m_pWindow->mail));
}

void CRegAccountDialog::SetControlText(int id, const char* text) {
  if (m_pWindow != nullptr && id == IDC_MAIL) {
    gtk_entry_set_text(GTK_ENTRY(m_pWindow->mail), text);
  }
}

bool CRegAccountDialog::IsEnding() const { return m_pWindow != nullptr && m_pWindow->ended; }

void* CRegAccountDialog::GetWindow() const {
  return m_pWindow != nullptr ? m_pWindow->dialog : nullptr;
}

void RunBrimsolRemoveHostCommand(SBrimsolServerApp& app) {
  if (app.m_strUserId.IsEmpty() || !ConfirmAccountCommand(kBrimsolTextConfirmRemoveHost)) {
    return;
  }
  SString error;
  if (app.RemoveHost(error) != 0) {
    ShowAccountCommandError(error);
  }
}

void RunBrimsolDeleteAccountCommand(SBrimsolServerApp& app) {
  if (app.m_strUserId.IsEmpty() || !ConfirmAccountCommand(kBrimsolTextConfirmDelete)) {
    return;
  }
  SString error;
  if (app.DeleteAccount(error) != 0) {
    ShowAccountCommandError(error);
    return;
  }
  ShowAccountBox(SString(kBrimsolTextDeleteMailSent), GetBrimsolProgramName(),
                 SSystem::MB_KIND_OK | SSystem::MB_ICON_INFORMATION, nullptr);
}

SString GetBrimsolProgramName() { return SString(program_invocation_short_name); }
