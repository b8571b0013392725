// The folders of src/ form layers: a folder may include its own headers and
// those of the layers below it, never one above, and nothing of the core
// includes Qt Widgets (the desktop application is the only widget user).
// The rules are written out in docs/OVERVIEW.md; this test keeps them true.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

const QString kSourceDir = QStringLiteral(QRV_SOURCE_DIR "/src");

// Folder → layer. Equal layers may include each other (frames and
// watermarks share their storage encoding and shadow model).
const QMap<QString, int>& layers()
{
    static const QMap<QString, int> table{
        {QStringLiteral("platform"), 0}, {QStringLiteral("imaging"), 1},   {QStringLiteral("convert"), 2},
        {QStringLiteral("frames"), 3},   {QStringLiteral("watermark"), 3}, {QStringLiteral("library"), 3},
        {QStringLiteral("pdf"), 3},      {QStringLiteral("cli"), 4},       {QStringLiteral("tools"), 4},
        {QStringLiteral("ui"), 4},       {QStringLiteral("app"), 5},
    };
    return table;
}

// The folders that make up the core library.
const QSet<QString>& coreFolders()
{
    static const QSet<QString> folders{
        QStringLiteral("platform"),  QStringLiteral("imaging"), QStringLiteral("convert"), QStringLiteral("frames"),
        QStringLiteral("watermark"), QStringLiteral("library"), QStringLiteral("pdf")};
    return folders;
}

struct Include {
    QString file;   // relative to src/
    QString target; // what is included
    bool angled;
};

QList<Include> includesOf(const QString& relative, const QByteArray& text)
{
    static const QRegularExpression line(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"),
                                         QRegularExpression::MultilineOption);
    QList<Include> found;
    for (auto it = line.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({relative, m.captured(2), m.captured(1) == QLatin1String("<")});
    }
    return found;
}

QList<Include> allIncludes()
{
    QList<Include> all;
    QDirIterator it(kSourceDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        all += includesOf(path.mid(kSourceDir.size() + 1), f.readAll());
    }
    return all;
}

QString folderOf(const QString& relative)
{
    return relative.section(QLatin1Char('/'), 0, 0);
}

// True when `header` (as written in an angled include) belongs to Qt Widgets.
bool isWidgetsHeader(const QString& header)
{
    if (header.startsWith(QLatin1String("QtWidgets/")) || header == QLatin1String("QtWidgets"))
        return true;
    return QFileInfo::exists(QStringLiteral(QRV_QT_HEADERS_DIR "/QtWidgets/") + header);
}

TEST(Layering, EveryFolderOfTheSourceTreeHasALayer)
{
    const QStringList folders = QDir(kSourceDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders)
        EXPECT_TRUE(layers().contains(folder)) << "src/" << folder.toStdString() << " needs a layer";
}

TEST(Layering, NoFolderIncludesAHigherLayer)
{
    const QList<Include> includes = allIncludes();
    ASSERT_GT(includes.size(), 100);
    for (const Include& inc : includes) {
        if (inc.angled || !inc.target.contains(QLatin1Char('/')))
            continue;
        const QString from = folderOf(inc.file);
        const QString to = folderOf(inc.target);
        if (!layers().contains(from) || !layers().contains(to))
            continue;
        EXPECT_LE(layers().value(to), layers().value(from))
            << inc.file.toStdString() << " includes " << inc.target.toStdString() << " from a higher layer";
    }
}

TEST(Layering, TheCoreNeverIncludesQtWidgets)
{
    // The check itself must recognise a widgets header.
    ASSERT_TRUE(isWidgetsHeader(QStringLiteral("QWidget")));
    ASSERT_TRUE(isWidgetsHeader(QStringLiteral("QtWidgets/QMessageBox")));
    ASSERT_FALSE(isWidgetsHeader(QStringLiteral("QImage")));
    for (const Include& inc : allIncludes()) {
        if (inc.angled && coreFolders().contains(folderOf(inc.file)))
            EXPECT_FALSE(isWidgetsHeader(inc.target))
                << inc.file.toStdString() << " includes the widgets header " << inc.target.toStdString();
    }
}

} // namespace
