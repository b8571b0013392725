// qrv-convert convert with inputs that are not the plain case: FIFOs and
// devices, links to folders, names in odd letter case or with newlines, lists
// of names, and the reason given for every file that fails.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "TestSupport.h"
#include "cli/ConvertFixture.h"

namespace {

using qrvtest::Result;
using ConvertInputs = qrvtest::ConvertCliFixture;

// JPEG bytes with their frame header patched: width and height as given.
QByteArray jpegClaiming(int width, int height)
{
    // Encodes a real 16×16 JPEG first, so every byte outside the patched size fields comes from a
    // valid file and the claimed size is the only thing a decoder can object to.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    // Finds the first baseline start-of-frame marker. In the JPEG layout it is followed by a
    // two-byte segment length and a one-byte sample precision, so the height sits at offsets 5 and
    // 6 and the width at 7 and 8.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    // Without the marker there is nothing to patch, so the caller gets an empty array, which
    // writeBytes stores as an empty file.
    if (sof < 0)
        return {};
    // Values are stored big-endian: 30000 is 0x7530, so 0x75 goes first and 0x30 second, and a
    // width of 0 gives two zero bytes.
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

} // namespace

TEST_F(ConvertInputs, AnythingButARegularFileIsSetAsideAtOnce)
{
    const QString good = image(QStringLiteral("in/good.png"));
    // The FIFO carries an image extension, so its name alone would let it through; only its file
    // type can set it aside, and opening it for reading would block until a writer appears.
    const QString fifo = path(QStringLiteral("in/pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString walked = path(QStringLiteral("folder"));
    image(QStringLiteral("folder/inside.png"));
    // A second FIFO sits inside the walked folder, so rejection is checked both for named inputs
    // and for files found by walking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("folder/fifo.png"))).constData(), 0600), 0);

    const Result r = run({QStringLiteral("--yes"), QStringLiteral("-o"), path(QStringLiteral("out")), fifo,
                          QStringLiteral("/dev/null"), good, walked});
    // A hang shows as -2 only after the fixture's 60-second guard kills the child. Asserting here
    // keeps the checks below from running on partial output.
    ASSERT_NE(r.code, -2) << "the run waited on a FIFO";
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    const QString text = QString::fromUtf8(r.output);
    for (const QString& special : {fifo, QStringLiteral("/dev/null"), path(QStringLiteral("folder/fifo.png"))})
        EXPECT_TRUE(text.contains(QStringLiteral("skipped    %1 (not a regular file)").arg(special)))
            << special.toStdString() << "\n"
            << r.output.toStdString();
    // The special files exist, so none of them may be reported as missing.
    EXPECT_FALSE(text.contains(QStringLiteral("no such file")));
    // The two converted files are good.png and folder/inside.png; the three skipped are the two
    // FIFOs and /dev/null.
    EXPECT_TRUE(text.contains(QStringLiteral("2 converted, 3 skipped, 0 failed"))) << r.output.toStdString();

    // The first run already wrote out/good.jpg, so replace keeps the second run from stopping at a
    // duplicate.
    const Result json = run({QStringLiteral("--json"), QStringLiteral("--yes"), QStringLiteral("--on-duplicate"),
                             QStringLiteral("replace"), QStringLiteral("-o"), path(QStringLiteral("out")), fifo, good});
    ASSERT_NE(json.code, -2);
    // statuses drops events whose status is 0, so only files with a nonzero status can be looked
    // up here.
    const auto events = statuses(json.output);
    EXPECT_EQ(events.value(fifo).value(QStringLiteral("reason")).toString(), QStringLiteral("not a regular file"));
    // In the JSON events, 3 is the status these checks expect for a skipped file and 1 the status
    // for a converted one.
    EXPECT_EQ(events.value(fifo).value(QStringLiteral("status")).toInt(), 3) << json.output.toStdString();
    EXPECT_EQ(events.value(good).value(QStringLiteral("status")).toInt(), 1);
}

TEST_F(ConvertInputs, LinkedFoldersAreWalkedAndExtensionsMatchInAnyCase)
{
    // The four extensions differ only in letter case, so a case-sensitive match would drop some of
    // these images.
    for (const char* name : {"A.Png", "b.JPG", "c.jPeG", "d.png"})
        image(QStringLiteral("real/") + QLatin1String(name));
    // The upper-case extension is not an image one, so this file must produce no output.
    writeBytes(path(QStringLiteral("real/notes.TXT")), "text");
    const QString link = path(QStringLiteral("link"));
    // The only input given is a symbolic link to the folder, so the walk must follow it to find
    // any file at all.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real")), link));

    const Result r = run({QStringLiteral("--yes"), QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("-o"),
                          path(QStringLiteral("out")), link});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    // Output names keep the base name's case (A) but take the lower-case extension given with -f,
    // and notes.TXT adds nothing to the sorted list.
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("A.png"), QStringLiteral("b.png"), QStringLiteral("c.png"),
                           QStringLiteral("d.png")}))
        << r.output.toStdString();
}

TEST_F(ConvertInputs, EachFailedFileSaysWhy)
{
    const QString empty = path(QStringLiteral("in/empty.jpg"));
    writeBytes(empty, {});
    const QString text = path(QStringLiteral("in/letter.png"));
    writeBytes(text, "Dear reader, this is not a picture.");
    const QString huge = path(QStringLiteral("in/huge.jpg"));
    // 30000 × 30000 is 900,000,000 pixels, which the expected reason names as over the limit, even
    // though the file itself is tiny.
    writeBytes(huge, jpegClaiming(30000, 30000));
    const QString damaged = path(QStringLiteral("in/damaged.jpg"));
    // A zero width makes the decoder give up with its own message, which the reason quotes after
    // "cannot decode: ".
    writeBytes(damaged, jpegClaiming(0, 16));
    // A folder where the output file should go: the write fails as the system says.
    const QString blocked = image(QStringLiteral("in/blocked.png"));
    // A folder takes the name that converting blocked.png produces by default, so decoding
    // succeeds and only the write fails.
    QDir().mkpath(path(QStringLiteral("out/blocked.jpg")));

    const struct {
        QString file;
        QString reason; // the start of the reason
    } cases[] = {
        {empty, QStringLiteral("cannot decode: the file is empty")},
        {text, QStringLiteral("cannot decode: ")},
        {huge, QStringLiteral("over the pixel limit: 30000 \u00d7 30000")},
        {damaged, QStringLiteral("cannot decode: Empty JPEG image")},
        {blocked, QStringLiteral("cannot write: ")},
    };
    // With replace, the existing out/blocked.jpg does not settle the file as a duplicate, so the
    // expected "cannot write" reason can arise.
    QStringList args{QStringLiteral("--on-duplicate"), QStringLiteral("replace"), QStringLiteral("-o"),
                     path(QStringLiteral("out"))};
    for (const auto& c : cases)
        args << c.file;

    const Result plain = run(args);
    // Exit code 1 is expected whenever at least one file failed.
    EXPECT_EQ(plain.code, 1);
    // The same files are run again in JSON mode, so each reason can be compared across both
    // outputs.
    const Result json = run(QStringList{QStringLiteral("--json")} + args);
    EXPECT_EQ(json.code, 1);
    const auto events = statuses(json.output);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString reason = events.value(c.file).value(QStringLiteral("reason")).toString();
        EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
        // Each reason must be longer than the 15 characters of "cannot decode: ", so a bare prefix
        // with nothing after the colon fails.
        EXPECT_GT(reason.size(), QStringLiteral("cannot decode: ").size()) << "no decoder's word";
        // The plain line must carry exactly the reason text from the JSON event, so both modes
        // report the same words.
        EXPECT_TRUE(QString::fromUtf8(plain.output).contains(QStringLiteral("failed     %1 (%2)").arg(c.file, reason)))
            << plain.output.toStdString();
    }
    // The write error for a folder in the way is the system's message, which names a directory.
    EXPECT_TRUE(events.value(blocked).value(QStringLiteral("reason")).toString().contains(QStringLiteral("directory")))
        << json.output.toStdString();
}

TEST_F(ConvertInputs, PermissionProblemsAreReportedInTheSystemsWords)
{
    // Root reads and writes anything; the run is made as an unprivileged user.
    QStringList prefix;
    // As root the permission bits below would not hold, so the child runs as user and group 65534
    // with no supplementary groups, and setpriv runs whatever follows "--".
    if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv is needed to run as another user";
        prefix = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral("--")};
    }
    const QString root = path(QStringLiteral("shoot"));
    image(QStringLiteral("shoot/a.png"));
    image(QStringLiteral("shoot/locked/b.png"));
    QDir().mkpath(path(QStringLiteral("readonly")));
    // The folders leading to the images get 0755 so the other user can enter them, while
    // shoot/locked gets 0 so listing it fails. The fixture folder and home become world-writable
    // so the other user can write there.
    for (const char* open : {"", "shoot", "shoot/a.png", "readonly"})
        ::chmod(QFile::encodeName(path(QLatin1String(open))).constData(), 0755);
    ::chmod(QFile::encodeName(path(QStringLiteral("shoot/a.png"))).constData(), 0644);
    ::chmod(QFile::encodeName(path(QStringLiteral("shoot/locked"))).constData(), 0);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    ::chmod(QFile::encodeName(home.path()).constData(), 0777);

    // nobody.conf lives in the now world-writable fixture folder, so the other user can create its
    // preferences. A depth of 1 lets the walk reach shoot/locked.
    const Result r =
        run({QStringLiteral("--recursive"), QStringLiteral("1"), QStringLiteral("--config"),
             path(QStringLiteral("nobody.conf")), QStringLiteral("-o"), path(QStringLiteral("readonly")), root},
            {}, prefix);
    ::chmod(QFile::encodeName(path(QStringLiteral("shoot/locked"))).constData(), 0755);
    EXPECT_EQ(r.code, 1) << r.output.toStdString();
    const QString text = QString::fromUtf8(r.output);
    // The folder that cannot be listed fails with the system's words and is not silently skipped.
    EXPECT_TRUE(text.contains(QStringLiteral("failed     %1 (cannot read the folder: Permission denied)")
                                  .arg(path(QStringLiteral("shoot/locked")))))
        << r.output.toStdString();
    // a.png itself is readable, so its failure can come only from writing into readonly.
    EXPECT_TRUE(text.contains(QStringLiteral("failed     %1 (cannot write: ").arg(path(QStringLiteral("shoot/a.png")))))
        << r.output.toStdString();
    // The end of the write reason is checked apart from its start, because the text between them
    // holds the output path.
    EXPECT_TRUE(text.contains(QStringLiteral("Permission denied)\n"))) << r.output.toStdString();
}

TEST_F(ConvertInputs, ANewlineInANameIsEscaped)
{
    // The file name holds a real newline character.
    const QString odd = image(QStringLiteral("two\nlines.png"));
    const Result r = run({QStringLiteral("--yes"), QStringLiteral("-o"), path(QStringLiteral("out")), odd});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    const QStringList got = lines(r.output);
    // The two lines are the one for the file and the summary; an unescaped newline in the name
    // would split the first line and make three.
    ASSERT_EQ(got.size(), 2) << r.output.toStdString();
    EXPECT_TRUE(got.first().contains(QStringLiteral("two\\nlines.png ->"))) << got.first().toStdString();
    // Escaping applies only to the printed line; the output file keeps the real newline in its
    // name.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/two\nlines.jpg"))));
}

TEST_F(ConvertInputs, NamesComeFromAListFileOrStandardInput)
{
    const QString a = image(QStringLiteral("in/a.png"));
    const QString b = image(QStringLiteral("in/b b.png"));
    const QString c = image(QStringLiteral("in/c\nc.png"));
    image(QStringLiteral("in/folder/d.png"));
    const QString listFile = path(QStringLiteral("list.txt"));
    // The list holds a CRLF line end and an empty line; the expected outputs show the carriage
    // return is dropped and the blank line ignored.
    writeBytes(listFile, (a + QStringLiteral("\r\n\n") + b + QStringLiteral("\n")).toUtf8());

    // The stdin case mixes a listed folder, walked to give d.jpg, with a name given as an
    // argument. With -0, NUL separates names, so a name holding a newline stays one entry.
    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
        QStringList expected;
    } cases[] = {
        {"file", {QStringLiteral("--files-from"), listFile}, {}, {QStringLiteral("a.jpg"), QStringLiteral("b b.jpg")}},
        {"stdin and arguments",
         {QStringLiteral("--files-from"), QStringLiteral("-"), a},
         QStringLiteral("in/folder\n").toUtf8(),
         {QStringLiteral("a.jpg"), QStringLiteral("d.jpg")}},
        {"NUL-separated",
         {QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("-0")},
         (c + QChar(0) + b + QChar(0)).toUtf8(),
         {QStringLiteral("b b.jpg"), QStringLiteral("c\nc.jpg")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty output folder, so the list compares only that case's
        // outputs.
        QDir(path(QStringLiteral("out"))).removeRecursively();
        QStringList args = c.args;
        args << QStringLiteral("--yes") << QStringLiteral("-o") << path(QStringLiteral("out"));
        const QString cwd = QDir::currentPath();
        // QProcess starts the child in the parent's working folder when none is set, so this is
        // how "in/folder" resolves inside the fixture.
        QDir::setCurrent(dir.path()); // relative listed names are taken from the current folder
        const Result r = run(args, c.input);
        QDir::setCurrent(cwd);
        EXPECT_EQ(r.code, 0) << r.output.toStdString();
        EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name), c.expected)
            << r.output.toStdString();
    }

    // A listed name that is gone fails alone; the others are converted.
    const Result r = run({QStringLiteral("--files-from"), QStringLiteral("-"), QStringLiteral("--on-duplicate"),
                          QStringLiteral("replace"), QStringLiteral("-o"), path(QStringLiteral("out"))},
                         (path(QStringLiteral("gone.png")) + QLatin1Char('\n') + a).toUtf8());
    // gone.png fails while a.png converts, so the run finishes every file and ends with code 1.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains("(cannot read: No such file or directory)")) << r.output.toStdString();
    // a.jpg already exists from the loop above; with replace it still counts as converted.
    EXPECT_TRUE(r.output.contains("1 converted, 0 skipped, 1 failed")) << r.output.toStdString();
    // An unreadable list refuses the run.
    EXPECT_EQ(run({QStringLiteral("--files-from"), path(QStringLiteral("no-list")), QStringLiteral("-o"),
                   path(QStringLiteral("out"))})
                  .code,
              2);
}

TEST_F(ConvertInputs, AFullDiskIsNamedAndLeavesNothingBehind)
{
    // A small file system of the run's own (a private mount namespace).
    const QString full = path(QStringLiteral("full"));
    QDir().mkpath(full);
    // The probe runs a harmless command in a new mount namespace. A nonzero result, including
    // unshare failing to start, means the real run could not mount its own file system either.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mounts here (unshare -m needs the right to mount)";
    const QString src = image(QStringLiteral("in/big.png"), QSize(400, 300));
    // In sh -c the first word after the script becomes $0, so the binary path and arguments the
    // fixture appends arrive as "$0" "$@". The program's status is saved before the mount is
    // listed and is then returned as the script's exit code.
    const QStringList prefix{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
                             QStringLiteral("-c"),
                             QStringLiteral("mount -t tmpfs -o size=16k tmpfs '%1' && \"$0\" \"$@\"; s=$?; "
                                            "echo 'left:'; ls -A '%1'; exit $s")
                                 .arg(full)};
    // At 100 percent, a 400 × 300 BMP is stored uncompressed and is far larger than the 16 KiB
    // tmpfs, so the write must run out of space.
    const Result r = run({QStringLiteral("--yes"), QStringLiteral("--percent"), QStringLiteral("100"),
                          QStringLiteral("-f"), QStringLiteral("bmp"), QStringLiteral("-o"), full, src},
                         {}, prefix);
    EXPECT_EQ(r.code, 1) << r.output.toStdString();
    // The reason is the system's message for a full device, prefixed like other write failures.
    EXPECT_TRUE(r.output.contains("failed     " + src.toUtf8() + " (cannot write: No space left on device)\n"))
        << r.output.toStdString();
    // What the full file system holds after the run: nothing, no partial output, no temporary file.
    EXPECT_TRUE(r.output.endsWith("left:\n")) << r.output.toStdString();
}
