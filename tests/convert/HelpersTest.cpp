// The shared string and file helpers, and the data-file reader and writer
// with their two messages.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "convert/DataFile.h"
#include "convert/StringHelpers.h"

using namespace qrv;

namespace {
// Writes `content` into a new or truncated file. The default is the one byte "x", so the file is
// never empty. ASSERT_TRUE inside a void helper only returns from the helper, so the calling test
// goes on even if the open failed.
void touch(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

// The cases walk each unit boundary. Zero prints a bare "0", and 1 takes the singular "byte". From
// 1024 up the count is shown with two decimals, so 1536 gives "1.50 KB". 1048575, one byte short
// of a MB, stays in KB as "1024.00 KB".
TEST(Helpers, CapacityString)
{
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0"},
                 {1, "1 byte"},
                 {2, "2 bytes"},
                 {1023, "1023 bytes"},
                 {1024, "1.00 KB"},
                 {1536, "1.50 KB"},
                 {1048575, "1024.00 KB"},
                 {1048576, "1.00 MB"},
                 {1073741823, "1024.00 MB"},
                 {1073741824, "1.00 GB"},
                 {5368709120ull, "5.00 GB"}};
    // The byte count is printed on failure so that the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(CapacityString(c.bytes), QLatin1String(c.text)) << c.bytes;
}

TEST(Helpers, Strings)
{
    // A null string and a string of only spaces, tabs and newlines both count as empty. Any other
    // character makes the string non-empty.
    EXPECT_TRUE(IsEmpty(QString()));
    EXPECT_TRUE(IsEmpty(QStringLiteral(" \t\n")));
    EXPECT_FALSE(IsEmpty(QStringLiteral(" a ")));
    // safeString turns a null string into a non-null one and passes other text through unchanged.
    EXPECT_FALSE(safeString(QString()).isNull());
    EXPECT_EQ(safeString(QStringLiteral("x")), QStringLiteral("x"));
    // Two calls must give different values, each in the uppercase hex 8-4-4-4-12 form.
    const QString a = guid(), b = guid();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(a)
                    .hasMatch())
        << a.toStdString();
}

TEST(Helpers, FilesAndFolders)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    touch(file, QByteArray(1234, 'z'));
    const QString link = dir.filePath(QStringLiteral("link"));
    // The symbolic link lets the test check that a link to a folder is not taken for a folder.
    ASSERT_TRUE(QFile::link(folder, link));

    EXPECT_TRUE(IsFolderAtPath(folder));
    EXPECT_FALSE(IsFolderAtPath(link)) << "a link to a folder is not followed";
    EXPECT_FALSE(IsFolderAtPath(file));
    EXPECT_TRUE(fileExistsAtPath(file));
    EXPECT_FALSE(fileExistsAtPath(folder));
    EXPECT_FALSE(fileExistsAtPath(dir.filePath(QStringLiteral("none"))));
    // A missing file reports size 0 rather than failing.
    EXPECT_EQ(fileSizeAtPath(file), 1234);
    EXPECT_EQ(fileSizeAtPath(dir.filePath(QStringLiteral("none"))), 0);

    const QString deep = dir.filePath(QStringLiteral("x/y/z/b.jpg"));
    // The folders x/y/z do not exist yet, so the copy must create them before writing b.jpg.
    EXPECT_TRUE(copyFile(file, deep));
    EXPECT_EQ(fileSizeAtPath(deep), 1234);
    QString error;
    // Copying from a missing source fails and fills the optional error text.
    EXPECT_FALSE(copyFile(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("c.jpg")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Helpers, IncrementedNames)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    // A free path comes back unchanged.
    EXPECT_EQ(incramentFilePathIfExists(a), a);
    touch(a);
    touch(dir.filePath(QStringLiteral("a (1).jpg")));
    touch(dir.filePath(QStringLiteral("a (2).jpg")));
    // The number goes before the extension and skips every number already on disk. With a.jpg, a
    // (1).jpg and a (2).jpg present, the result is a (3).jpg.
    EXPECT_EQ(incramentFilePathIfExists(a), dir.filePath(QStringLiteral("a (3).jpg")));
    const QString bare = dir.filePath(QStringLiteral("scan"));
    touch(bare);
    // A name without an extension gets the number appended at the end. A null path gives a null
    // result.
    EXPECT_EQ(incramentFilePathIfExists(bare), dir.filePath(QStringLiteral("scan (1)")));
    EXPECT_TRUE(incramentFilePathIfExists(QString()).isNull());
}

TEST(Helpers, DataFilesReportTheirFailures)
{
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    AlertController::setController(alerts);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("def.wrk"));

    // A successful write and read back round-trip the bytes and raise no prompt.
    ASSERT_TRUE(writeToFile(QByteArray("payload"), path));
    EXPECT_EQ(dataFromFile(path).value_or(QByteArray()), QByteArray("payload"));
    EXPECT_TRUE(alerts->prompts().isEmpty());

    const QString missing = dir.filePath(QStringLiteral("missing.wrk"));
    EXPECT_FALSE(dataFromFile(missing).has_value());
    // A failed read raises exactly one prompt, titled with the path and offering only "OK".
    ASSERT_EQ(alerts->prompts().size(), 1);
    EXPECT_EQ(alerts->prompts().last().title, QStringLiteral("Error to read '%1'").arg(missing));
    EXPECT_FALSE(alerts->prompts().last().message.isEmpty());
    EXPECT_EQ(alerts->prompts().last().buttons, QStringList{QStringLiteral("OK")});

    // Writing into a folder that does not exist fails, reports, and says false.
    const QString impossible = dir.filePath(QStringLiteral("no/such/folder/def.wrk"));
    EXPECT_FALSE(writeToFile(QByteArray("x"), impossible));
    // A failed write raises a second prompt whose title names the write and the path.
    ASSERT_EQ(alerts->prompts().size(), 2);
    EXPECT_EQ(alerts->prompts().last().title, QStringLiteral("Error to write '%1'").arg(impossible));
    // A failed write over an existing file leaves it as it was.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool refused = !writeToFile(QByteArray("new"), path);
    // Write permission is restored at once so that QTemporaryDir can delete the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (refused) { // root ignores folder permissions
        EXPECT_EQ(dataFromFile(path).value_or(QByteArray()), QByteArray("payload"));
    }
    // The controller is cleared so that later tests do not prompt into this one.
    AlertController::setController(nullptr);
}
