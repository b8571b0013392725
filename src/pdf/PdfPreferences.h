// The PDF export's choices in the preferences store: each key described once
// (key, type, default) for the settings value, the dialogs and the command
// line; the author default taken from the user's account; the defaults the
// settings dialog writes when it is set up; and the password rule its
// confirmation applies. The paper keys live with the paper lists.
#pragma once

#include "convert/Settings.h"

#include <QList>
#include <QString>

namespace qrv {

class PreferencesStore;

inline constexpr char kPdfOrientationPortraitKey[] = "PDFOrientationPortrait";
inline constexpr char kPdfImageScaleModeKey[] = "PDFImageScaleMode";
inline constexpr char kPdfImageAutoRotateKey[] = "PDFImageAutoRotate";
inline constexpr char kPdfMetaTitleKey[] = "PDFMetaTitle";
inline constexpr char kPdfMetaAuthorKey[] = "PDFMetaAuthor";
inline constexpr char kPdfMetaSubjectKey[] = "PDFMetaSubject";
inline constexpr char kPdfMetaKeywordsKey[] = "PDFMetaKeywords";
inline constexpr char kPdfMetaEncryptedKey[] = "PDFMetaEncrypted";
inline constexpr char kPdfPasswordKey[] = "PDFPassword";

// What the confirmation of the settings dialog says when the password cannot
// be used.
inline constexpr char kInvalidPasswordMessage[] = "Invalid Password!";

// Every PDF key but the current paper, with its type and default (property
// names are the PdfSettings fields).
const QList<SettingDescription>& pdfSettingDescriptions();
const SettingDescription* findPdfSetting(const char* key);
// The stored value of a described key as its type, the default when absent
// or unreadable.
QVariant pdfSetting(const PreferencesStore& store, const char* key);

// The author of a new installation's documents: the full name of the user's
// account (the first comma-separated field of its comment in the password
// database), the login name when that is blank.
QString defaultAuthor();
// The rule itself, for a given account comment and login name.
QString authorFromAccount(const QString& gecos, const QString& loginName);

// What the settings dialog writes when it is set up, each only when its key
// is absent: the author default, auto-rotate on, portrait, fit mode.
void writeDialogDefaults(PreferencesStore& store);

// The confirmation of the settings dialog. With "PDFMetaEncrypted" on, the
// password and its confirmation must be equal and not blank (a blank
// password would leave the document unprotected although the user asked for
// protection); then the password is stored under "PDFPassword". Returns the
// message to show ("Invalid Password!") when confirmation is refused, an
// empty string when it may go on; nothing is written when it is refused or
// encryption is off.
QString confirmPassword(PreferencesStore& store, const QString& password, const QString& passwordConfirmed);

// A password that protects nothing: absent or only white space.
bool isBlankPassword(const QString& password);

} // namespace qrv
