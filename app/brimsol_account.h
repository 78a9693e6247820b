// The account service as the program meets it: the address of its requests,
// its result codes, the texts the program shows for them and for its account
// dialog and commands, and the reading of a reply.
//
// Reply: an XML document whose child element "brimsol" carries `code` (0 for
// success, anything else is the service's error; missing counts as -2), `err`
// (the text to show, may be missing) and, for login, `sid` (the session id).
#pragma once

#include <cstddef>

namespace SSystem {
class SString;
class SXMLDocument;
}  // namespace SSystem

// Every request goes to this path below the service's address.
inline constexpr char16_t kBrimsolAccountPath[] = u"/soft/brimsol/account/app.cgi";

// Results besides 0 and the service's own codes.
enum BrimsolAccountResult : int {
  accountNoConnection = -1,  // not sent, or no whole reply arrived
  accountBadReply = -2,      // no usable reply
};

// Error texts of the requests.
inline constexpr char16_t kBrimsolTextNoConnection[] = u"サーバに接続できませんでした";
inline constexpr char16_t kBrimsolTextServerError[] = u"サーバエラーが発生しました";
inline constexpr char16_t kBrimsolTextNoSessionId[] = u"セッションIDを取得できません";

// Texts of the account dialog and the account commands.
inline constexpr char16_t kBrimsolTextEnterMail[] = u"メールアドレスを入力してください";
inline constexpr char16_t kBrimsolTextMailSent[] =
    u"メールが送信されました。\nメールに記載された URL にアクセスし、\n"
    u"登録を完了してから OK ボタンを押してください。";
inline constexpr char16_t kBrimsolTextConfirmRemoveHost[] = u"アカウントからホスト情報を削除します";
inline constexpr char16_t kBrimsolTextConfirmDelete[] =
    u"アカウントを削除します。\nアカウントに登録されているすべての端末情報が削除されます。";
inline constexpr char16_t kBrimsolTextDeleteMailSent[] =
    u"登録アドレスにメールが送信されました。\n記載されている URL にアクセスするとアカウントが削除されます。";
inline constexpr char16_t kBrimsolTextAccountNotice[] =
    u"※受信可能なメールアドレスを入力してください。\n"
    u"　登録ボタンを押すとメールが送信されます。\n"
    u"　メールに記載されたURLにアクセスすると登録が完了します。";
inline constexpr char16_t kBrimsolCaptionError[] = u"エラー";
inline constexpr char16_t kBrimsolCaptionConfirm[] = u"確認";

// Reads a reply of size bytes into reply. Returns the reply's `code` with
// its `err` text in error (empty when missing); -2 with that text when
// `code` is missing or not a 32-bit number; -2 with "サーバエラーが発生
// しました" when the bytes are no XML document, the document has no child
// element "brimsol", or they exceed SSystem::kMaxAccountReplyBytes.
int ReadBrimsolAccountReply(SSystem::SXMLDocument& reply, const void* bytes, size_t size,
                            SSystem::SString& error);
// The element "brimsol" of a reply read, null without one.
SSystem::SXMLDocument* FindBrimsolAccountReply(SSystem::SXMLDocument& reply);

// The address a mail must have: not empty and with an at sign.
bool IsBrimsolMailAddress(const SSystem::SString& mail);
