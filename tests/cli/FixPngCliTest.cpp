// qrv-convert fix-png, run as a user would: one line a file, exit 1 when any
// file was refused, refused files left byte-identical; and convert taking a
// CgBI file as it is.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "imaging/PNGNormalizer.h"

namespace {

// When the file cannot be opened, a marker is returned instead of empty bytes, so comparing
// against real contents fails.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class FixPngCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Copies a file from the corpus's cgbi folder into the temporary folder under a new name and
    // returns the new path. A keep of zero or more keeps only that many leading bytes; for
    // example, 700 gives a truncated PNG.
    QString copy(const QString& corpusName, const QString& name, qsizetype keep = -1)
    {
        const QByteArray bytes = readAll(qrvtest::corpusFile(QStringLiteral("cgbi/") + corpusName));
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(keep < 0 ? bytes : bytes.left(keep));
        return path(name);
    }
    QTemporaryDir dir;
};

} // namespace

// Three files, one of each kind: a CGBI file to repair, a standard PNG to leave alone, and a
// truncated CGBI to refuse. The refusal alone makes the exit code 1.
TEST_F(FixPngCli, OneLineAFileAndExitOneWhenAnyIsRefused)
{
    QRV_REQUIRE_CORPUS();
    const QString cgbi = copy(QStringLiteral("an3park_cgbi2.png"), QStringLiteral("icon.png"));
    const QString standard = copy(QStringLiteral("reference/an3park_png.png"), QStringLiteral("plain.png"));
    const QString truncated = copy(QStringLiteral("an3park_cgbi.png"), QStringLiteral("cut.png"), 700);
    const QByteArray cgbiBytes = readAll(cgbi), standardBytes = readAll(standard), truncatedBytes = readAll(truncated);

    QByteArray output;
    const int code = qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN),
                                         {QStringLiteral("fix-png"), cgbi, standard, truncated}, &output);
    EXPECT_EQ(code, 1) << output.toStdString();
    const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << output.toStdString();
    // A repaired file's line names its backup, which is the original path with ".bak" added.
    EXPECT_EQ(lines[0], cgbi + QStringLiteral(": repaired \u2192 ") + cgbi + QStringLiteral(".bak"));
    EXPECT_EQ(lines[1], standard + QStringLiteral(": already standard"));
    EXPECT_TRUE(lines[2].startsWith(truncated + QStringLiteral(": refused: "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QLatin1String("truncated"))) << lines[2].toStdString();

    // After repair, the file is a standard PNG that decodes at 180×180, and the .bak holds the
    // original CGBI bytes.
    EXPECT_TRUE(qrv::PNGNormalizer::isGoodPNGFile(cgbi));
    EXPECT_EQ(readAll(cgbi + QStringLiteral(".bak")), cgbiBytes);
    EXPECT_EQ(QImage(cgbi).size(), QSize(180, 180));
    EXPECT_EQ(readAll(standard), standardBytes);
    EXPECT_EQ(readAll(truncated), truncatedBytes);
    // Exactly one backup exists: neither the already-standard file nor the refused file gets one.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bak*")}, QDir::Files).size(), 1);

    // Everything fine: exit 0.
    EXPECT_EQ(qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), {QStringLiteral("fix-png"), cgbi, standard}), 0);
    // No files at all counts as a usage error: exit 2.
    EXPECT_EQ(qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN), {QStringLiteral("fix-png")}), 2);
}

// convert reads the CGBI source directly, with its own settings file and --yes, and must neither
// repair nor change the source.
TEST_F(FixPngCli, ConvertTakesCgbiFilesAsTheyAre)
{
    QRV_REQUIRE_CORPUS();
    const QString source = copy(QStringLiteral("go-png-cgbi_AppIcon60x60@3x.png"), QStringLiteral("app.png"));
    const QByteArray before = readAll(source);
    QByteArray output;
    const int code = qrvtest::runProgram(QStringLiteral(QRV_CONVERT_BIN),
                                         {QStringLiteral("convert"), QStringLiteral("--config"), path("prefs.conf"),
                                          QStringLiteral("--yes"), QStringLiteral("-o"), path("out"), source},
                                         &output);
    ASSERT_EQ(code, 0) << output.toStdString();
    const QStringList outputs = QDir(path("out")).entryList(QDir::Files);
    ASSERT_EQ(outputs.size(), 1) << output.toStdString();
    const QImage converted(path("out/") + outputs.front());
    ASSERT_FALSE(converted.isNull());
    EXPECT_EQ(converted.width(), converted.height());
    // The picture, not black or left premultiplied: reduced to 6 × 6 blocks,
    // the output shows the decoder's straight colours on the opaque icon.
    const QImage straight = qrv::PNGNormalizer::decodeCgbi(before);
    const QImage a = converted.convertToFormat(QImage::Format_RGBA8888)
                         .scaled(6, 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = straight.scaled(6, 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    // Only the inner 4×4 of the 6×6 blocks are compared; the border blocks are skipped. Each red,
    // green and blue difference may be at most 6.
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max(
                {worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
        }
    EXPECT_LE(worst, 6);
    EXPECT_EQ(readAll(source), before);
}
