// The job on several threads: what the interface sees stays in file order
// (starts, counts, final statuses, prompts), a cancel stops the starting and
// lets started files finish, the job draws with its own copies of the
// actions and writes what its own settings say.
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "JobFixture.h"

using namespace qrv;
using qrvtest::FakeAction;
using qrvtest::RecordingAddOn;

TEST_F(Job, CancelStopsTheStartingAndStartedFilesFinish)
{
    const QStringList files = sources(8);
    converter->setJobs(2);
    QObject::connect(converter.get(), &Converter::fileEvent, [this](const FileEvent& e) {
        if (e.status == FileStatusConverting && e.index == 2)
            converter->setCancel(true);
    });
    ASSERT_TRUE(run(files));
    EXPECT_EQ(events, (QStringList{"status img000.png 0", "path img000.png", "status img001.png 0", "path img000.png",
                                   "status img002.png 0", "path img000.png", "count 1", "status img000.png 1",
                                   "count 2", "status img001.png 1", "count 3", "status img002.png 1", "op none"}));
    EXPECT_EQ(outputs(), (QStringList{"img000.jpg", "img001.jpg", "img002.jpg"}));
    EXPECT_EQ(converter->currentProcess(), 3);
    EXPECT_TRUE(converter->canceled());
    EXPECT_EQ(finishedSignals, 1);
    QList<int> order;
    for (const FileEvent& e : std::as_const(fileEvents))
        order << e.index;
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(Job, PromptsAreAskedInFileOrderOnTheJobsWindow)
{
    const QStringList files = sources(6);
    for (const char* name : {"img001.jpg", "img003.jpg", "img004.jpg"})
        ASSERT_TRUE(write(out(QLatin1String(name)), "existing"));
    alerts->answer(AlertController::kAlternateReturn); // img001: Skip
    alerts->answer(AlertController::kOtherReturn);     // img003: Keep Both
    alerts->answer(AlertController::kDefaultReturn);   // img004: Replace
    converter->setJobs(2);
    QObject window;
    ASSERT_TRUE(run(files, &window));
    EXPECT_EQ(events.filter(QStringLiteral("prompt")),
              (QStringList{"prompt img001.jpg", "prompt img003.jpg", "prompt img004.jpg"}));
    EXPECT_EQ(alerts->windows(), (QList<QObject*>{&window, &window, &window}));
    EXPECT_EQ(bytes(out(QStringLiteral("img001.jpg"))), QByteArray("existing"));
    EXPECT_EQ(finalEvent(QStringLiteral("img001.png")).status, FileStatusSkipped);
    EXPECT_EQ(bytes(out(QStringLiteral("img003.jpg"))), QByteArray("existing"));
    EXPECT_EQ(finalEvent(QStringLiteral("img003.png")).output, out(QStringLiteral("img003 (1).jpg")));
    EXPECT_EQ(QImageReader(out(QStringLiteral("img004.jpg"))).size(), QSize(64, 48));
    EXPECT_EQ(outputs().size(), 7);
}

TEST_F(Job, TheJobDrawsWithItsOwnCopiesOfTheActions)
{
    // The window renames the action's mark and switches it off once the job
    // has started: the job goes on drawing what was there when it started,
    // and never draws with the window's object.
    QStringList log;
    auto original = std::make_shared<RecordingAddOn>(QStringLiteral("A"), &log);
    auto action = std::make_shared<FakeAction>(QStringLiteral("A"), true, QList<std::shared_ptr<AddOn>>{original});
    converter->actions() = {action};
    converter->setJobs(2);
    QObject::connect(converter.get(), &Converter::fileEvent, [&](const FileEvent& e) {
        if (e.index == 0 && e.status == FileStatusConverting) {
            original->rename(QStringLiteral("changed"));
            action->setEnabled(false);
        }
    });
    ASSERT_TRUE(run(sources(4)));
    EXPECT_EQ(log, (QStringList{"A", "A", "A", "A"}));
    // The next job starts from the list as it is now.
    action->setEnabled(true);
    ASSERT_TRUE(run(sources(1, QStringLiteral("next"))));
    EXPECT_EQ(log.last(), QStringLiteral("changed"));
}

TEST_F(Job, TiffOptionsComeFromTheConvertersOwnSettings)
{
    const struct {
        int bits;
        int compression;
    } cases[] = {{16, 1}, {8, 32773}};
    const QString a = source(QStringLiteral("a.png"));
    settings->setImageType(1); // TIFF
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        settings->setTIFFOptions({{QLatin1String(kTIFFBitsKey), c.bits},
                                  {QLatin1String(kTIFFCompressionKey), c.compression},
                                  {QLatin1String(kTIFFByteOrderKey), 0}});
        alerts->answer(AlertController::kDefaultReturn);
        ASSERT_TRUE(run({a}));
        ASSERT_EQ(finalEvent(QStringLiteral("a.png")).status, FileStatusConverted);
        TIFF* tif = TIFFOpen(QFile::encodeName(out(QStringLiteral("a.tif"))).constData(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t bits = 0, compression = 0;
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tif);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(compression, c.compression);
    }
}
