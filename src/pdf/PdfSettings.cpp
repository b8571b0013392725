/*
 * Gathers every PDF export setting from the store into one value and writes it back. Reads go
 * through pdfSetting, so absent keys take the table defaults, while the paper is resolved against
 * the current built-in and user lists. save() sets every key and then syncs once.
 */
#include "pdf/PdfSettings.h"

#include "convert/StringHelpers.h"
#include "pdf/PaperLists.h"
#include "pdf/PdfPreferences.h"
#include "platform/PreferencesStore.h"

namespace qrv {

PdfSettings PdfSettings::fromPreferences(PreferencesStore& store)
{
    PdfSettings s;
    // The built-in list is read again from the resource on every call.
    s.paper = resolveCurrentPaper(builtInPapers(), userDefinedPapers(store), storedCurrentPaper(store));
    s.portrait = pdfSetting(store, kPdfOrientationPortraitKey).toBool();
    s.scaleMode = pdfSetting(store, kPdfImageScaleModeKey).toInt();
    s.autoRotate = pdfSetting(store, kPdfImageAutoRotateKey).toBool();
    s.title = pdfSetting(store, kPdfMetaTitleKey).toString();
    s.author = pdfSetting(store, kPdfMetaAuthorKey).toString();
    s.subject = pdfSetting(store, kPdfMetaSubjectKey).toString();
    s.keywords = pdfSetting(store, kPdfMetaKeywordsKey).toString();
    s.encrypted = pdfSetting(store, kPdfMetaEncryptedKey).toBool();
    s.password = pdfSetting(store, kPdfPasswordKey).toString();
    return s;
}

void PdfSettings::save(PreferencesStore& store) const
{
    // Storing through dictionary() gives a paper without a uid a fresh one, so the saved paper can
    // be found again by that uid on the next read.
    store.setValue(QLatin1String(kPdfCurrentPaperKey), paper.dictionary());
    store.setValue(QLatin1String(kPdfOrientationPortraitKey), portrait);
    store.setValue(QLatin1String(kPdfImageScaleModeKey), scaleMode);
    store.setValue(QLatin1String(kPdfImageAutoRotateKey), autoRotate);
    store.setValue(QLatin1String(kPdfMetaTitleKey), safeString(title));
    store.setValue(QLatin1String(kPdfMetaAuthorKey), safeString(author));
    store.setValue(QLatin1String(kPdfMetaSubjectKey), safeString(subject));
    store.setValue(QLatin1String(kPdfMetaKeywordsKey), safeString(keywords));
    store.setValue(QLatin1String(kPdfMetaEncryptedKey), encrypted);
    store.setValue(QLatin1String(kPdfPasswordKey), safeString(password));
    store.sync();
}

} // namespace qrv
