// The settings dialog and the about dialog in GTK 3.
#include "app/brimsol_settings_dialog.h"

#include <cstring>

#include "app/brimsol_gtk.h"
#include "app/brimsol_recording_devices.h"
#include "app/brimsol_settings.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_app_profile.h"

using SSystem::SString;

namespace {

// The response of the about button (the system menu's command 16).
constexpr int kResponseAbout = 16;
constexpr int kFieldCount = 4;  // password, ports, connections: the checked fields

// Keeps only the digits of what is typed or pasted into a number field.
void InsertDigitsOnly(GtkEditable* editable, const gchar* text, gint length, gint* position,
                      gpointer data) {
  const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  std::string digits;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits.push_back(text[i]);
    }
  }
  if (digits.size() == size) {
    return;
  }
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(InsertDigitsOnly), data);
  gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(InsertDigitsOnly), data);
  g_signal_stop_emission_by_name(editable, "insert-text");
}

GtkWidget* AddRow(GtkGrid* grid, int row, const char* label, GtkWidget* control) {
  GtkWidget* caption = gtk_label_new(label);
  gtk_widget_set_halign(caption, GTK_ALIGN_START);
  gtk_grid_attach(grid, caption, 0, row, 1, 1);
  gtk_widget_set_hexpand(control, TRUE);
  gtk_grid_attach(grid, control, 1, row, 1, 1);
  return control;
}

// The second line of the program's description, for the about dialog.
std::string ReadAboutLine() {
  SSystem::SFileInterface* file =
      SSystem::SFileInterface::OpenDefaultFile(u"assets://brimsol/about.txt", SSystem::modeRead);
  if (file == nullptr) {
    return {};
  }
  std::string text(static_cast<size_t>(file->GetLength()), '\0');
  text.resize(file->Read(text.data(), static_cast<unsigned>(text.size())));
  delete file;
  const size_t first = text.find('\n');
  if (first == std::string::npos) {
    return {};
  }
  const size_t second = text.find('\n', first + 1);
  return text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

}  // namespace

struct CBrimSolServerDlg::Window {
  GtkWidget* dialog = nullptr;
  GtkWidget* fields[kFieldCount] = {};  // controls 1000 to 1003
  GtkWidget* devices = nullptr;         // control 1004
  CAboutDlg* about = nullptr;           // while the about dialog is open
  bool running = false;
};

CBrimSolServerDlg::CBrimSolServerDlg(ZorvikGL::ZGLAppProfile& profile) : m_profile(profile) {
  SBrimsolServerSettings settings;
  settings.Read(profile);
  m_strDevice = settings.recDevice.GetMultiByte();
  m_devices = ListBrimsolRecordingDevices();
}

CBrimSolServerDlg::~CBrimSolServerDlg() {
  if (m_pWindow != nullptr) {
    gtk_widget_destroy(m_pWindow->dialog);
    delete m_pWindow;
  }
}

void CBrimSolServerDlg::Create() {
  if (m_pWindow != nullptr) {
    return;
  }
  m_pWindow = new Window;
  GtkWidget* dialog = gtk_dialog_new();
  m_pWindow->dialog = dialog;
  gtk_window_set_title(GTK_WINDOW(dialog), "BrimsolServer");
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  GdkPixbuf* icon = CreateBrimsolIcon(48);
  gtk_window_set_icon(GTK_WINDOW(dialog), icon);
  g_object_unref(icon);

  GtkWidget* about = gtk_dialog_add_button(GTK_DIALOG(dialog), "バージョン情報 BrimsolServer(_A)...",
                                           kResponseAbout);
  gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(gtk_widget_get_parent(about)), about, TRUE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "キャンセル", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkGrid* grid = GTK_GRID(gtk_grid_new());
  gtk_grid_set_row_spacing(grid, 6);
  gtk_grid_set_column_spacing(grid, 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  static const char* const kLabels[kFieldCount] = {"パスワード", "TCPポート", "UDPポート",
                                                   "最大接続数"};
  for (int i = 0; i < kFieldCount; ++i) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    if (i == 0) {
      gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
      gtk_entry_set_max_length(GTK_ENTRY(entry), static_cast<gint>(kMaxPasswordCharacters));
    } else {
      gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_DIGITS);
      g_signal_connect(entry, "insert-text", G_CALLBACK(InsertDigitsOnly), nullptr);
    }
    m_pWindow->fields[i] = AddRow(grid, i, kLabels[i], entry);
  }
  m_pWindow->devices = AddRow(grid, kFieldCount, "録音デバイス", gtk_combo_box_text_new());
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))),
                    GTK_WIDGET(grid));

  SBrimsolServerSettings settings;
  settings.Read(m_profile);
  SetControlText(IDC_PASSWORD, settings.password.GetMultiByte());
  SetControlText(IDC_TCP_PORT, std::to_string(settings.tcpPort).c_str());
  SetControlText(IDC_UDP_PORT, std::to_string(settings.udpPort).c_str());
  SetControlText(IDC_MAX_CONNECTION, std::to_string(settings.maxConnection).c_str());
  int selected = m_devices.empty() ? -1 : 0;
  for (size_t i = 0; i < m_devices.size(); ++i) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_pWindow->devices), m_devices[i].c_str());
    if (selected == 0 && m_devices[i] == m_strDevice) {
      selected = static_cast<int>(i);
    }
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(m_pWindow->devices), selected);
  gtk_widget_show_all(GTK_WIDGET(grid));
}

int CBrimSolServerDlg::DoModal() {
  Create();
  GtkDialog* dialog = GTK_DIALOG(m_pWindow->dialog);
  gtk_widget_show_all(m_pWindow->dialog);
  m_pWindow->running = true;
  int result = IDCANCEL;
  for (;;) {
    const int response = gtk_dialog_run(dialog);
    if (response == kResponseAbout && m_pWindow->running) {
      CAboutDlg about(m_pWindow->dialog);
      m_pWindow->about = &about;
      about.DoModal();
      m_pWindow->about = nullptr;
      continue;
    }
    if (response == GTK_RESPONSE_OK && m_pWindow->running && !OnOK()) {
      continue;
    }
    result = response == GTK_RESPONSE_OK && m_pWindow->running ? IDOK : IDCANCEL;
    break;
  }
  m_pWindow->running = false;
  gtk_widget_hide(m_pWindow->dialog);
  return result;
}

void CBrimSolServerDlg::Present() {
  if (m_pWindow != nullptr) {
    gtk_window_present(GTK_WINDOW(m_pWindow->dialog));
  }
}

void CBrimSolServerDlg::EndDialog() {
  if (m_pWindow == nullptr || !m_pWindow->running) {
    return;
  }
  m_pWindow->running = false;
  if (m_pWindow->about != nullptr) {
    m_pWindow->about->EndDialog();
  }
  gtk_dialog_response(GTK_DIALOG(m_pWindow->dialog), GTK_RESPONSE_CANCEL);
}

bool CBrimSolServerDlg::OnOK() {
  Create();
  SString texts[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) {
    texts[i] = SString(GetControlText(IDC_PASSWORD + i).c_str());
  }
  SBrimsolServerSettings settings;
  settings.Read(m_profile);
  settings.password = texts[0];
  int64_t* const numbers[kFieldCount] = {nullptr, &settings.tcpPort, &settings.udpPort,
                                         &settings.maxConnection};
  for (int i = 0; i < kFieldCount; ++i) {
    SString message;
    if (CheckBrimsolSetting(settingPassword + i, texts[i], message, numbers[i]) != 0) {
      // The password's rule is the program's own error; the numbers' are the
      // field checks of the dialog.
      SSystem::MessageBox(message, i == 0 ? u"エラー" : u"BrimsolServer", SSystem::MB_KIND_OK,
                          static_cast<void*>(m_pWindow->dialog));
      gtk_widget_grab_focus(m_pWindow->fields[i]);
      return false;
    }
  }
  const int device = GetSelectedDevice();
  if (device >= 0) {
    settings.recDevice = SString(m_devices[static_cast<size_t>(device)].c_str());
  }
  settings.Write(m_profile, device >= 0);
  return true;
}

std::string CBrimSolServerDlg::GetControlText(int id) const {
  if (m_pWindow == nullptr) {
    return {};
  }
  if (id == IDC_REC_DEVICE) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(m_pWindow->devices));
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
  }
  const int index = id - IDC_PASSWORD;
  if (index < 0 || index >= kFieldCount) {
    return {};
  }
  return gtk_entry_get_text(GTK_ENTRY(m_pWindow->fields[index]));
}

void CBrimSolServerDlg::SetControlText(int id, const char* text) {
  const int index = id - IDC_PASSWORD;
  if (m_pWindow == nullptr || index < 0 || index >= kFieldCount) {
    return;
  }
  GtkEditable* editable = GTK_EDITABLE(m_pWindow->fields[index]);
  gtk_editable_delete_text(editable, 0, -1);
  gint position = 0;
  gtk_editable_insert_text(editable, text, -1, &position);
}

int CBrimSolServerDlg::GetSelectedDevice() const {
  return m_pWindow != nullptr ? gtk_combo_box_get_active(GTK_COMBO_BOX(m_pWindow->devices)) : -1;
}

int CBrimSolServerDlg::GetFocusedControl() const {
  if (m_pWindow == nullptr) {
    return 0;
  }
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_pWindow->dialog));
  for (int i = 0; i < kFieldCount; ++i) {
    if (focus == m_pWindow->fields[i]) {
      return IDC_PASSWORD + i;
    }
  }
  return focus == m_pWindow->devices ? IDC_REC_DEVICE : 0;
}

int CAboutDlg::DoModal() {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "バージョン情報 BrimsolServer", m_pOwner != nullptr ? GTK_WINDOW(m_pOwner) : nullptr,
      GTK_DIALOG_MODAL, "OK", GTK_RESPONSE_OK, nullptr);
  m_pDialog = dialog;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(box), 16);
  GdkPixbuf* icon = CreateBrimsolIcon(48);
  gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
  g_object_unref(icon);
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_pack_start(GTK_BOX(lines), gtk_label_new("BrimsolServer Version 1.0"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(lines), gtk_label_new(ReadAboutLine().c_str()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), lines, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);
  gtk_widget_show_all(dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  m_pDialog = nullptr;
  gtk_widget_destroy(dialog);
  return CBrimSolServerDlg::IDOK;
}

void CAboutDlg::EndDialog() {
  if (m_pDialog != nullptr) {
    gtk_dialog_response(GTK_DIALOG(m_pDialog), GTK_RESPONSE_CANCEL);
  }
}
