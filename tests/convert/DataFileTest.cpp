// Whole definition files are read only up to a limit: a larger regular file
// is refused by its size, an endless device after one byte past the limit,
// and the user is told which file and why.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "convert/DataFile.h"

using namespace qrv;

namespace {

TEST(DataFile, FilesAreReadUpToTheLimitAndNoFurther)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto alerts = std::make_shared<qrvtest::ScriptedAlertController>();
    AlertController::setController(alerts);
    const QByteArray hundred(100, 'x');
    {
        QFile f(dir.filePath(QStringLiteral("hundred")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hundred);
    }
    struct Case {
        const char* name;
        QString path;
        qint64 limit;
        bool read;
    };
    const Case cases[] = {
        {"at the limit", dir.filePath(QStringLiteral("hundred")), 100, true},
        {"one byte over", dir.filePath(QStringLiteral("hundred")), 99, false},
        {"empty file", QStringLiteral("/dev/null"), 0, true},
        // A device that never ends: refused instead of read for ever.
        {"endless device", QStringLiteral("/dev/zero"), 1 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = alerts->prompts().size();
        const std::optional<QByteArray> data = dataFromFile(c.path, c.limit);
        ASSERT_EQ(data.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(*data, c.path.endsWith(QLatin1String("hundred")) ? hundred : QByteArray());
            EXPECT_EQ(alerts->prompts().size(), before);
        } else {
            ASSERT_EQ(alerts->prompts().size(), before + 1);
            EXPECT_EQ(alerts->prompts().last().title, QStringLiteral("Error to read '%1'").arg(c.path));
            EXPECT_TRUE(alerts->prompts().last().message.contains(QString::number(c.limit)))
                << alerts->prompts().last().message.toStdString();
        }
    }

    // A sparse file one byte over the real limit is refused without its
    // 64 MB being read (nor taking space on disk).
    QFile huge(dir.filePath(QStringLiteral("huge.frm")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kMaxDefinitionFileSize + 1));
    huge.close();
    QString error;
    EXPECT_FALSE(readBoundedFile(huge.fileName(), kMaxDefinitionFileSize, &error));
    EXPECT_TRUE(error.contains(QString::number(kMaxDefinitionFileSize))) << error.toStdString();
    EXPECT_FALSE(readBoundedFile(dir.filePath(QStringLiteral("absent")), kMaxDefinitionFileSize, &error));
    EXPECT_FALSE(error.isEmpty());
    AlertController::setController(nullptr);
}

} // namespace
