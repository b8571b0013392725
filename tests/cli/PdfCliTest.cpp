// qrv-convert pdf, run as a user would: pages and options read back from the
// written document, exit codes, the password sources, JSON events, --save.
#include <QJsonDocument>
#include <QJsonObject>

#include "ConvertFixture.h"
#include "pdf/PdfReadBack.h"

using qrvtest::PdfReadBack;
using qrvtest::Result;

namespace {

// Fixture for the pdf command, using the base fixture's private home, preferences file and helpers
// for paths, images and raw bytes.
class PdfCli : public qrvtest::ConvertCliFixture {
protected:
    // Runs "qrv-convert pdf ARGS" with the fixture's private home and
    // preferences file.
    Result pdf(QStringList args, const QByteArray& input = {})
    {
        args.prepend(QStringLiteral("pdf"));
        // --config is added only when the test did not pass it, so a test can point the command at
        // another preferences file.
        if (!args.contains(QStringLiteral("--config")))
            args << QStringLiteral("--config") << config();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME points at the private folder and XDG_CONFIG_HOME is removed, so the child cannot
        // read the real user's settings.
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        p.setProcessEnvironment(env);
        // With merged channels, output holds stdout and stderr interleaved, which is why the JSON
        // test skips lines that are not objects.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QRV_CONVERT_BIN), args);
        Result result;
        if (!p.waitForStarted())
            return result;
        // The input is written and the write channel then closed, so a command reading standard
        // input sees end of file.
        p.write(input);
        p.closeWriteChannel();
        // The codes stay apart: a timeout kills the child and gives -2, a crash gives -3, and a
        // failed start keeps Result's default.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            result.code = -2;
        } else {
            result.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
        }
        result.output = p.readAll();
        return result;
    }

    // Reads /Width from the page's image. A page without an image stream, such as an empty page,
    // gives 0.
    int imageWidth(PdfReadBack& back, int page)
    {
        QPDFObjectHandle image = back.image(page);
        return image.isStream() ? int(image.getDict().getKey("/Width").getIntValue()) : 0;
    }
};

} // namespace

TEST_F(PdfCli, WritesOnePagePerInputWithTheGivenPaperAndInformation)
{
    // The widths 41, 42 and 43 tell which source landed on which page.
    const QString first = image(QStringLiteral("first.png"), QSize(41, 30));
    image(QStringLiteral("folder/a.png"), QSize(42, 30));
    image(QStringLiteral("folder/deeper/b.png"), QSize(43, 30));
    // A file in the folder that is not an image must not become a page, so the count stays three.
    writeBytes(path(QStringLiteral("folder/notes.txt")), "not an image name");
    const QString out = path(QStringLiteral("album"));
    // Recursion depth 1 still reaches folder/deeper/b.png.
    const Result r = pdf({first, path(QStringLiteral("folder")), QStringLiteral("--recursive"), QStringLiteral("1"),
                          QStringLiteral("--paper"), QStringLiteral("a5"), QStringLiteral("--landscape"),
                          QStringLiteral("--title"), QStringLiteral("Sommer in Köln"), QStringLiteral("-o"), out});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();

    PdfReadBack back(out + QStringLiteral(".pdf")); // the extension is added like the save panel does
    ASSERT_EQ(back.pages.size(), 3u);
    const int widths[] = {41, 42, 43}; // the file named first, then the folder in walk order
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imageWidth(back, i), widths[i]) << i;
        const QRectF media = back.box(i, "/MediaBox");
        EXPECT_GT(media.width(), media.height()) << "landscape";
        // PDF units are 72 points per inch, so the short side of A5, 5.83 in, gives a landscape
        // height of about 419.76 points.
        EXPECT_NEAR(media.height(), 5.83 * 72, 0.01) << "A5";
    }
    EXPECT_EQ(back.info("/Title"), QStringLiteral("Sommer in Köln"));
}

TEST_F(PdfCli, UndecodableFileKeepsItsPageNamedOnStderrExitOne)
{
    const QString a = image(QStringLiteral("a.png"));
    const QString broken = path(QStringLiteral("broken.jpg"));
    // The bytes start like a real image header but stop after a few characters of text, so the
    // file is found but cannot be decoded.
    writeBytes(broken, QByteArray("\xFF\xD8\xFF\xE0 truncated", 13));
    const QString c = image(QStringLiteral("c.png"));
    const QString out = path(QStringLiteral("out.pdf"));
    const Result r = pdf({a, broken, c, QStringLiteral("-o"), out});
    // Exit 1 means the document was still written, with the failed file's page left empty in its
    // place.
    EXPECT_EQ(r.code, 1) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("empty page 2: " + broken.toUtf8())) << r.output.toStdString();
    PdfReadBack back(out);
    ASSERT_EQ(back.pages.size(), 3u);
    // Page index 1 has no image, while page index 2 still holds c.png, so later files keep their
    // positions.
    EXPECT_TRUE(back.image(1).isNull());
    EXPECT_TRUE(back.image(2).isStream());
}

TEST_F(PdfCli, PasswordComesFromAFileOrStandardInputAndIsNeverBlank)
{
    const QString a = image(QStringLiteral("a.png"));
    // Only the first line is used, with its spaces kept, so the expected password is "  two words
    // ".
    writeBytes(path(QStringLiteral("pw.txt")), "  two words \nsecond line ignored\n");
    writeBytes(path(QStringLiteral("blank.txt")), " \t\n");
    struct Case {
        const char* what;
        QStringList args;
        QByteArray input;
        int code;
        QByteArray password; // empty: no document
    } cases[] = {
        {"no password anywhere", {QStringLiteral("--encrypt")}, {}, 2, {}},
        {"blank file",
         {QStringLiteral("--encrypt"), QStringLiteral("--password-file"), path(QStringLiteral("blank.txt"))},
         {},
         2,
         {}},
        {"blank standard input", {QStringLiteral("--encrypt"), QStringLiteral("--password-stdin")}, " \n", 2, {}},
        {"file",
         {QStringLiteral("--encrypt"), QStringLiteral("--password-file"), path(QStringLiteral("pw.txt"))},
         {},
         0,
         "  two words "},
        {"standard input",
         {QStringLiteral("--encrypt"), QStringLiteral("--password-stdin")},
         "s\xC3\xA9same\r\n",
         0,
         "s\xC3\xA9same"},
    };
    for (const Case& c : cases) {
        const QString out = path(QStringLiteral("locked.pdf"));
        QFile::remove(out);
        QStringList args = c.args;
        args << a << QStringLiteral("-o") << out;
        // The standard input case checks that a trailing CR LF is dropped while the UTF-8 bytes
        // pass through unchanged.
        const Result r = pdf(args, c.input);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.output.toStdString();
        // An empty expected password marks a case that must be refused with "Invalid Password!"
        // and no file written.
        if (c.password.isEmpty()) {
            EXPECT_TRUE(r.output.contains("Invalid Password!")) << c.what;
            EXPECT_FALSE(QFileInfo::exists(out)) << c.what;
            continue;
        }
        // Opening without the password must throw, which proves the document is encrypted.
        EXPECT_THROW(PdfReadBack{out}, std::exception) << c.what;
        PdfReadBack back(out, c.password);
        int R = 0;
        int P = 0;
        EXPECT_TRUE(back.pdf.isEncrypted(R, P)) << c.what;
        // R 6 is the security handler revision used for AES-256 encryption.
        EXPECT_EQ(R, 6) << c.what;
    }
}

TEST_F(PdfCli, JsonEventsFollowThePages)
{
    const QString a = image(QStringLiteral("a.png"));
    const QString broken = path(QStringLiteral("b.png"));
    writeBytes(broken, "no picture");
    const QString out = path(QStringLiteral("out.pdf"));
    const Result r = pdf({QStringLiteral("--json"), a, broken, QStringLiteral("-o"), out});
    EXPECT_EQ(r.code, 1);
    QList<QJsonObject> pages;
    QJsonObject summary;
    for (const QByteArray& line : r.output.split('\n')) {
        if (!line.startsWith('{'))
            continue; // the empty page is also named on stderr
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        // Only page and summary events are collected. Any other event kind is ignored.
        if (o.value(QStringLiteral("event")) == QStringLiteral("page"))
            pages << o;
        else if (o.value(QStringLiteral("event")) == QStringLiteral("summary"))
            summary = o;
    }
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].value(QStringLiteral("file")).toString(), a);
    EXPECT_FALSE(pages[0].value(QStringLiteral("empty")).toBool());
    // Page numbers start at 1, so the second file is page 2.
    EXPECT_EQ(pages[1].value(QStringLiteral("page")).toInt(), 2);
    EXPECT_TRUE(pages[1].value(QStringLiteral("empty")).toBool());
    EXPECT_FALSE(pages[1].value(QStringLiteral("reason")).toString().isEmpty());
    // written stays true even though a page is empty, which matches exit 1 with a document on
    // disk.
    EXPECT_TRUE(summary.value(QStringLiteral("written")).toBool());
    EXPECT_EQ(summary.value(QStringLiteral("pages")).toInt(), 2);
    EXPECT_EQ(summary.value(QStringLiteral("empty")).toInt(), 1);
    qrvtest::expectValidPdf(out);
}

TEST_F(PdfCli, SaveStoresTheOptionsForTheNextRunOthersLeaveThePreferencesAlone)
{
    const QString a = image(QStringLiteral("a.png"), QSize(60, 30));
    const QString once = path(QStringLiteral("once.pdf"));
    ASSERT_EQ(pdf({QStringLiteral("--landscape"), QStringLiteral("--paper"), QStringLiteral("A5"), a,
                   QStringLiteral("-o"), once})
                  .code,
              0);
    const QString plain = path(QStringLiteral("plain.pdf"));
    ASSERT_EQ(pdf({a, QStringLiteral("-o"), plain}).code, 0);
    // The different media boxes prove that options given without --save are not remembered.
    EXPECT_NE(PdfReadBack(plain).box(0, "/MediaBox"), PdfReadBack(once).box(0, "/MediaBox"));

    // With --save and no inputs or -o, the run only stores the options and still exits 0.
    const Result saved = pdf({QStringLiteral("--save"), QStringLiteral("--landscape"), QStringLiteral("--paper"),
                              QStringLiteral("A5"), QStringLiteral("--author"), QStringLiteral("Ann")});
    ASSERT_EQ(saved.code, 0) << saved.output.toStdString();
    const QString later = path(QStringLiteral("later.pdf"));
    ASSERT_EQ(pdf({a, QStringLiteral("-o"), later}).code, 0);
    PdfReadBack back(later);
    // A later run with no options gets the saved A5 landscape box and the stored author.
    EXPECT_EQ(back.box(0, "/MediaBox"), PdfReadBack(once).box(0, "/MediaBox"));
    EXPECT_EQ(back.info("/Author"), QStringLiteral("Ann"));
}

TEST_F(PdfCli, UnusableOptionsAreRefusedWithStatusTwo)
{
    const QString a = image(QStringLiteral("a.png"));
    const QString out = path(QStringLiteral("out.pdf"));
    // In order: an unknown paper, --fit with --fill, both orientations, no -o, no input, a missing
    // input file, and a negative recursion depth.
    const QList<QStringList> cases = {
        {a, QStringLiteral("--paper"), QStringLiteral("Napkin"), QStringLiteral("-o"), out},
        {a, QStringLiteral("--fit"), QStringLiteral("--fill"), QStringLiteral("-o"), out},
        {a, QStringLiteral("--portrait"), QStringLiteral("--landscape"), QStringLiteral("-o"), out},
        {a},
        {QStringLiteral("-o"), out},
        {path(QStringLiteral("missing.png")), QStringLiteral("-o"), out},
        {a, QStringLiteral("--recursive"), QStringLiteral("-1"), QStringLiteral("-o"), out},
    };
    for (const QStringList& args : cases) {
        const Result r = pdf(args);
        EXPECT_EQ(r.code, 2) << args.join(QLatin1Char(' ')).toStdString() << "\n" << r.output.toStdString();
        // None of the refused runs may leave a file behind.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}
