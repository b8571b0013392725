/*
 * Converts between the stored array-of-dictionaries form and lists of PrintPaper, reads and writes
 * the two preference keys, and finds papers by uid or by a loosened name. Reading is lenient: a
 * value of the wrong type gives an empty list or no paper rather than an error. Each write is
 * followed by a sync of the store.
 */
#include "pdf/PaperLists.h"

#include "platform/AppPaths.h"
#include "platform/PreferencesStore.h"
#include "platform/PropertyList.h"

#include <QVariantList>

namespace qrv {

namespace {

QList<PrintPaper> papersFromList(const QVariant& value)
{
    QList<PrintPaper> papers;
    // A missing key or a non-array value gives an empty list. Inside the array, entries that are
    // not dictionaries are skipped, so the rest still load.
    if (value.typeId() != QMetaType::QVariantList)
        return papers;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            papers.append(PrintPaper::fromDictionary(entry.toMap()));
    }
    return papers;
}

// A name as people type it: no letter case, no spaces, "×" written as "x".
QString looseName(const QString& name)
{
    QString loose;
    for (const QChar c : name) {
        if (c.isSpace())
            continue;
        // Folding works one character at a time: "US Letter" gives "usletter" and "4 × 6 in" gives
        // "4x6in".
        loose.append(c == QChar(0x00D7) ? QChar(u'x') : c.toCaseFolded());
    }
    return loose;
}

} // namespace

QList<PrintPaper> builtInPapers()
{
    return papersFromPropertyList(AppPaths::resource(QStringLiteral("papers.plist")));
}

QList<PrintPaper> papersFromPropertyList(const QString& path)
{
    const std::optional<QVariant> list = propertyListFromFile(path);
    return list ? papersFromList(*list) : QList<PrintPaper>();
}

QList<PrintPaper> userDefinedPapers(const PreferencesStore& store)
{
    return papersFromList(store.value(QLatin1String(kUserDefinedPapersKey)));
}

void setUserDefinedPapers(PreferencesStore& store, const QList<PrintPaper>& papers)
{
    QVariantList list;
    for (const PrintPaper& paper : papers)
        list.append(paper.dictionary());
    store.setValue(QLatin1String(kUserDefinedPapersKey), list);
    store.sync();
}

std::optional<PrintPaper> storedCurrentPaper(const PreferencesStore& store)
{
    const QVariant value = store.value(QLatin1String(kPdfCurrentPaperKey));
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return PrintPaper::fromDictionary(value.toMap());
}

void setCurrentPaper(PreferencesStore& store, const PrintPaper& paper)
{
    store.setValue(QLatin1String(kPdfCurrentPaperKey), paper.dictionary());
    store.sync();
}

qsizetype matchingPaperIndex(const QList<PrintPaper>& listed, const std::optional<PrintPaper>& stored)
{
    qsizetype match = -1;
    if (!stored)
        return match;
    // The loop runs to the end and overwrites match on each hit, so with duplicated uids the last
    // one wins. Because user papers come after built-in ones in listed, a user paper sharing a
    // built-in uid is preferred.
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (listed[i] == *stored)
            match = i;
    }
    return match;
}

PrintPaper resolveCurrentPaper(const QList<PrintPaper>& builtIn, const QList<PrintPaper>& userDefined,
                               const std::optional<PrintPaper>& stored)
{
    const QList<PrintPaper> listed = builtIn + userDefined;
    if (const qsizetype match = matchingPaperIndex(listed, stored); match >= 0)
        return listed[match];
    if (!builtIn.isEmpty())
        return builtIn.first();
    // Reached only when the built-in list is empty and nothing listed matches.
    return stored ? *stored : PrintPaper();
}

QString sizeString(const PrintPaper& paper)
{
    // For a width of 8.5 and a height of 11 this gives "8.50 x 11.00 inches". The measures are
    // printed as stored, with no orientation swap.
    return QString::asprintf("%.2f x %.2f inches", paper.width, paper.height);
}

QList<PrintPaper> papersMatching(const QString& nameOrUid, const QList<PrintPaper>& papers)
{
    for (const PrintPaper& paper : papers) {
        // The uid match is tried over the whole list first and returns at most one paper. The
        // argument is trimmed before comparing, the stored uid is not.
        if (!paper.uid.isEmpty() && paper.uid.compare(nameOrUid.trimmed(), Qt::CaseInsensitive) == 0)
            return {paper};
    }
    const QString wanted = looseName(nameOrUid);
    QList<PrintPaper> named;
    // Input that is empty once spaces are removed matches nothing, so blank input never selects
    // papers whose names are blank too.
    if (wanted.isEmpty())
        return named;
    for (const PrintPaper& paper : papers) {
        if (looseName(paper.name) == wanted)
            named.append(paper);
    }
    return named;
}

} // namespace qrv
