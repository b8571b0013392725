// Importing into the library: which paths the walk reaches at each depth,
// which files are images, a big folder arriving in batches, the prompt for
// iPhone-compressed PNG files, a request made while an import runs, and the
// library kept for the next run.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "ScriptedAlertController.h"
#include "SignalLog.h"
#include "TestSupport.h"
#include "imaging/PNGNormalizer.h"
#include "library/ImageFileCheck.h"
#include "library/LibraryImporter.h"
#include "library/LibraryModel.h"
#include "library/LibraryPreferences.h"
#include "platform/PreferencesStore.h"

using namespace qrv;
using qrvtest::ScriptedAlertController;

namespace {

// Writes a small solid-colour image, creating its folders first. An ASSERT inside a void helper
// only leaves the helper, so the calling test carries on after a failed save.
void writeImage(const QString& path, const char* format, QSize size = QSize(8, 6))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// Writes plain text for files that must not be taken as images. Passing an empty array gives a
// zero-length file.
void writeText(const QString& path, const QByteArray& text = "not a picture")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Returns the hash of the whole file, or an empty array when the file cannot be opened.
QByteArray md5(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
}

// Each test gets a fresh in-memory store, a scripted alert controller installed globally, an empty
// model, and an importer bound to the model and the store. Every importApplied report is collected
// in reports.
class LibraryImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferencesStore>();
        alerts = std::make_shared<ScriptedAlertController>(store.get());
        AlertController::setController(alerts);
        model = std::make_unique<LibraryModel>();
        importer = std::make_unique<LibraryImporter>(*model, store);
        connect();
    }
    void TearDown() override
    {
        // The importer holds a reference to the model, so it is destroyed first. The global
        // controller is cleared last.
        importer.reset();
        model.reset();
        AlertController::setController(nullptr);
    }
    void connect()
    {
        // Only importApplied is recorded here. Tests that need the batch signals connect them
        // themselves.
        QObject::connect(importer.get(), &LibraryImporter::importApplied,
                         [this](const ImportReport& r) { reports << r; });
    }

    QString file(const QString& rel) const { return dir.filePath(rel); }
    QStringList relative(const QStringList& paths) const
    {
        QStringList out;
        for (const QString& p : paths)
            out << QDir(dir.path()).relativeFilePath(p);
        return out;
    }
    QStringList library() const { return relative(model->paths()); }
    // The paths of the last message listing files that were not imported.
    QStringList listedErrors() const
    {
        // Searches from the newest prompt backwards, so a list from an earlier import in the same
        // test cannot hide the latest one. Returns an empty list when no such message was shown.
        for (auto it = alerts->prompts().crbegin(); it != alerts->prompts().crend(); ++it)
            if (it->kind == AlertPrompt::Kind::MessageWithFiles)
                return relative(it->files);
        return {};
    }
    // Counts prompts by exact title. The PNG tests use it to see how many times the question was
    // asked.
    int promptsOfTitle(const QString& title) const
    {
        int n = 0;
        for (const AlertPrompt& p : alerts->prompts())
            n += p.title == title;
        return n;
    }

    // Runs the event loop until every import asked for has been applied.
    void import(const QStringList& paths)
    {
        importer->addFiles(paths);
        waitUntilIdle();
    }
    // Returns at once if nothing is running. Otherwise it runs a local loop until busyChanged
    // reports false. A two-minute timer records a failure and quits, so a stuck import cannot hang
    // the test run.
    void waitUntilIdle()
    {
        if (!importer->isBusy())
            return;
        QEventLoop loop;
        QObject::connect(importer.get(), &LibraryImporter::busyChanged, &loop, [&](bool busy) {
            if (!busy)
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, [&] {
            ADD_FAILURE() << "the import did not finish";
            loop.quit();
        });
        loop.exec();
    }
    // Sets the two preferences that decide depth: whether sub-folders are searched, and how many
    // levels.
    void setDepth(bool search, int level)
    {
        store->setValue(QLatin1String(LibraryPreferences::kSearchSubFolders), search);
        store->setValue(QLatin1String(LibraryPreferences::kRecursiveLevel), level);
    }
    // An iPhone-compressed PNG from the corpus, copied under `name`.
    QString cgbiCopy(const QString& name)
    {
        const QString target = file(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(qrvtest::corpusFile(QStringLiteral("cgbi/an3park_cgbi.png")), target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> store;
    std::shared_ptr<ScriptedAlertController> alerts;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<LibraryImporter> importer;
    QList<ImportReport> reports;
};

// Title of the question about iPhone-compressed PNG files. Tests find that prompt by this title.
const QString kBadPng = QStringLiteral("Bad PNG Format!");

} // namespace

// Each depth starts from a cleared model and report list, and runs one import of root. That import
// must give exactly one report, whose error files match the message shown. wasEmpty is true every
// time because the model was cleared. The hidden .index is not an image, so it is always listed.
// sub is listed only when it is not searched.
TEST_F(LibraryImport, DepthDecidesWhichFoldersAreSearchedAndWhatIsListed)
{
    // root/ a.png .index  sub/ b.jpg  sub/deeper/ c.jpg
    writeImage(file(QStringLiteral("root/a.png")), "png");
    writeText(file(QStringLiteral("root/.index")));
    writeImage(file(QStringLiteral("root/sub/b.jpg")), "jpg");
    writeImage(file(QStringLiteral("root/sub/deeper/c.jpg")), "jpg");
    const struct {
        bool search;
        int level;
        QStringList imported;
        QStringList errors;
    } cases[] = {
        // Sub-folder search off: the folder and the hidden index are listed as not imported.
        {false, 3, {"root/a.png"}, {"root/.index", "root/sub"}},
        {true, 0, {"root/a.png"}, {"root/.index", "root/sub"}},
        // One level: sub/ is searched, sub/deeper/ neither searched nor listed.
        {true, 1, {"root/a.png", "root/sub/b.jpg"}, {"root/.index"}},
        {true, 2, {"root/a.png", "root/sub/b.jpg", "root/sub/deeper/c.jpg"}, {"root/.index"}},
    };
    for (const auto& c : cases) {
        model->clear();
        reports.clear();
        setDepth(c.search, c.level);
        import({file(QStringLiteral("root"))});
        EXPECT_EQ(library(), c.imported) << c.level;
        EXPECT_EQ(listedErrors(), c.errors) << c.level;
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(relative(reports.at(0).errorFiles), c.errors);
        EXPECT_EQ(reports.at(0).added, c.imported.size());
        EXPECT_TRUE(reports.at(0).wasEmpty);
    }
    // After the loop, the last prompt is the error list from the final case.
    EXPECT_EQ(alerts->prompts().last().title, LibraryImporter::errorFilesTitle());
    EXPECT_EQ(alerts->prompts().last().buttons, QStringList{QStringLiteral("Okay")});
}

// Extensions match in any letter case, and the text file is the only error.
TEST_F(LibraryImport, NamesMatchInAnyLetterCase)
{
    writeImage(file(QStringLiteral("mixed/A.Png")), "png");
    writeImage(file(QStringLiteral("mixed/B.JPG")), "jpg");
    writeImage(file(QStringLiteral("mixed/C.JpEg")), "jpg");
    writeImage(file(QStringLiteral("mixed/D.TiF")), "tif");
    writeText(file(QStringLiteral("mixed/notes.TXT")));
    setDepth(true, 1);
    import({file(QStringLiteral("mixed"))});
    EXPECT_EQ(library(), (QStringList{"mixed/A.Png", "mixed/B.JPG", "mixed/C.JpEg", "mixed/D.TiF"}));
    EXPECT_EQ(listedErrors(), QStringList{"mixed/notes.TXT"});
    // Only the first nine characters, "4 photos ", are compared, so the rest of the status text is
    // not checked.
    EXPECT_EQ(model->statusText().left(9), QStringLiteral("4 photos "));
}

// Different spellings of the same file count as that file: f/../f/b.png, and b reached again
// through f/, are both b. a.png is already present, so it is neither added again nor reported as
// an error, and no prompt appears.
TEST_F(LibraryImport, AFileIsAddedOnceHoweverOftenItIsReached)
{
    writeImage(file(QStringLiteral("f/a.png")), "png");
    writeImage(file(QStringLiteral("f/b.png")), "png");
    setDepth(true, 1);
    import({file(QStringLiteral("f/a.png"))});
    EXPECT_EQ(library(), QStringList{"f/a.png"});
    // Already in the library; b named twice, once spelt another way, and
    // reached again through its folder.
    import({file(QStringLiteral("f/a.png")), file(QStringLiteral("f/b.png")), file(QStringLiteral("f/../f/b.png")),
            file(QStringLiteral("f/"))});
    EXPECT_EQ(library(), (QStringList{"f/a.png", "f/b.png"}));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(1).added, 1);
    EXPECT_FALSE(reports.at(1).wasEmpty);
    EXPECT_TRUE(reports.at(1).errorFiles.isEmpty());
    // A duplicate row would make this total larger than the two files' sizes on disk.
    EXPECT_EQ(model->totalSize(), quint64(QFileInfo(file("f/a.png")).size() + QFileInfo(file("f/b.png")).size()));
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

// Ninety images in one folder must arrive as several batchApplied signals before importApplied.
// Each batch records the library at that moment, so the test can check that rows appear in walk
// order with no gaps.
TEST_F(LibraryImport, ABigFolderArrivesInBatchesInWalkOrderWhileTheImportRuns)
{
    // 90 photos, PNG and JPEG, and a text file among them.
    QStringList all;
    for (int i = 0; i < 90; ++i) {
        // Files whose number divides by 3 are JPEG and the rest are PNG, so 000 is JPEG and 001 is
        // PNG.
        const char* format = i % 3 ? "png" : "jpg";
        // Names are zero-padded to three digits so name order matches number order: 7 becomes
        // big/007.png.
        all << QStringLiteral("big/%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(QLatin1String(format));
        writeImage(file(all.last()), format);
    }
    // 045.txt sorts right after 045.jpg, in the middle of the walk. The error found there must
    // still appear only in the final list.
    writeText(file(QStringLiteral("big/045.txt")));
    setDepth(true, 1);

    struct Batch {
        int first;
        int count;
        bool wasEmpty;
        QStringList library; // when the batch was announced
        bool reported;       // the import's report had come before it
    };
    QList<Batch> batches;
    // Records each batch together with a snapshot of the library and whether a report had already
    // arrived.
    QObject::connect(importer.get(), &LibraryImporter::batchApplied, [&](int first, int count, bool wasEmpty) {
        batches << Batch{first, count, wasEmpty, library(), !reports.isEmpty()};
    });
    const struct {
        const char* name;
        QStringList before; // already in the library
    } cases[] = {
        {"into the empty library", {}},
        {"one of them already there", {"big/060.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->clear();
        // In the second case, 060.jpg is imported alone first. The big import must then skip it
        // and leave it at row 0.
        for (const QString& path : c.before)
            import({file(path)});
        batches.clear();
        reports.clear();
        const int promptsBefore = int(alerts->prompts().size());
        // The folder, and one of its files named again: each file once.
        import({file(QStringLiteral("big")), file(QStringLiteral("big/089.png"))});

        // Files already present come first, followed by the rest of the folder in walk order.
        QStringList expected = c.before;
        for (const QString& path : all)
            if (!c.before.contains(path))
                expected << path;
        EXPECT_EQ(library(), expected);
        // The first batch came with most of the folder still to check; each
        // one carried on where the one before ended, before the report.
        ASSERT_GE(batches.size(), 2);
        // A first batch under 45 rows shows that results are applied before the walk is complete.
        EXPECT_LT(batches.first().count, all.size() / 2);
        // Counting starts after the rows already present, so in the second case the first batch
        // must begin at row 1.
        qsizetype rows = c.before.size();
        for (const Batch& b : batches) {
            EXPECT_EQ(b.first, rows);
            EXPECT_GT(b.count, 0);
            rows += b.count;
            EXPECT_EQ(b.library, expected.mid(0, rows));
            // wasEmpty is true only on the first batch of an import into an empty library.
            EXPECT_EQ(b.wasEmpty, c.before.isEmpty() && &b == &batches.first());
            EXPECT_FALSE(b.reported);
        }
        EXPECT_EQ(rows, expected.size());
        // The report is the whole import's; the text file is listed once, at the end.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.at(0).added, expected.size() - c.before.size());
        EXPECT_EQ(reports.at(0).wasEmpty, c.before.isEmpty());
        EXPECT_EQ(relative(reports.at(0).errorFiles), QStringList{"big/045.txt"});
        // Exactly one new prompt appears: the error list, not one per batch.
        EXPECT_EQ(alerts->prompts().size(), promptsBefore + 1);
        EXPECT_EQ(listedErrors(), QStringList{"big/045.txt"});
        EXPECT_EQ(model->statusText().left(10), QStringLiteral("90 photos "));
    }
}

// The first import stops at the PNG prompt. The prompt callback uses that pause to make a second
// addFiles request and a drop on the model. Both must wait, then run in order, each with its own
// report.
TEST_F(LibraryImport, ARequestMadeDuringAnImportRunsAfterIt)
{
    QRV_REQUIRE_CORPUS();
    // The first import waits on the PNG prompt; meanwhile two more requests
    // arrive, one through the browser's drop.
    cgbiCopy(QStringLiteral("first/icon.png"));
    writeImage(file(QStringLiteral("first/z.png")), "png");
    writeImage(file(QStringLiteral("second/a.jpg")), "jpg");
    writeImage(file(QStringLiteral("third/b.jpg")), "jpg");
    setDepth(true, 1);
    qrvtest::SignalLog busy(importer.get(), &LibraryImporter::busyChanged);
    // Stays -1 if the prompt callback never ran.
    int queuedDuringPrompt = -1;
    alerts->onPrompt = [&](const AlertPrompt& p) {
        if (p.title != kBadPng)
            return;
        // first/z.png belongs to the import still running, so this request adds only second/a.jpg.
        importer->addFiles({file(QStringLiteral("second")), file(QStringLiteral("first/z.png"))});
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(file(QStringLiteral("third")))});
        // The drop of a folder URL reaches the importer as another request, which makes two
        // queued.
        model->dropMimeData(&drop, Qt::CopyAction, -1, -1, {});
        queuedDuringPrompt = importer->queuedCount();
    };
    // The default button is Fix It, so icon.png is repaired and imported.
    alerts->answer(AlertController::kDefaultReturn);
    import({file(QStringLiteral("first"))});

    EXPECT_EQ(queuedDuringPrompt, 2);
    EXPECT_EQ(library(), (QStringList{"first/icon.png", "first/z.png", "second/a.jpg", "third/b.jpg"}));
    ASSERT_EQ(reports.size(), 3);
    // requested keeps the paths as they were given, in the same order.
    EXPECT_EQ(relative(reports.at(1).requested), (QStringList{"second", "first/z.png"}));
    EXPECT_EQ(reports.at(1).added, 1);
    // Busy once for the whole chain of requests.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(std::get<0>(busy.at(0)));
    EXPECT_FALSE(std::get<0>(busy.at(1)));
}

// Two requests are queued, then the importer is destroyed at once. Its pending work must be
// dropped without touching the model, sending reports or prompting.
TEST_F(LibraryImport, GoingAwayDuringAnImportStopsItAndAppliesNothing)
{
    for (int i = 0; i < 60; ++i)
        writeImage(file(QStringLiteral("many/%1.png").arg(i)), "png");
    importer->addFiles({file(QStringLiteral("many"))});
    importer->addFiles({file(QStringLiteral("many/0.png"))});
    EXPECT_TRUE(importer->isBusy());
    EXPECT_EQ(importer->queuedCount(), 1);
    // The worker is walking or waiting to hand over; the main thread never
    // gave it the chance.
    importer.reset();
    // Delivers events already posted, so a late handover from the worker would show up as rows or
    // reports.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

// Each case clears the model, the reports and the stored preference, and makes a new alert
// controller. That way an earlier answer cannot carry over into the next case.
TEST_F(LibraryImport, PngPromptRepairsSkipsOrRemembers)
{
    QRV_REQUIRE_CORPUS();
    const struct {
        const char* name;
        int answer;
        bool always;
        bool imported;
        bool remembered;
    } cases[] = {
        {"skip", AlertController::kAlternateReturn, false, false, false},
        {"skip-ticked", AlertController::kAlternateReturn, true, false, false},
        {"fix", AlertController::kDefaultReturn, false, true, false},
        {"fix-always", AlertController::kDefaultReturn, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->clear();
        reports.clear();
        store->remove(QLatin1String(LibraryPreferences::kFixPNGImages));
        // The new controller starts with no prompts or answers, and replaces the one installed in
        // SetUp.
        alerts = std::make_shared<ScriptedAlertController>(store.get());
        AlertController::setController(alerts);
        const QString folder = QLatin1String(c.name);
        // Mixed-case names are PNG files too.
        const QString one = cgbiCopy(folder + QStringLiteral("/one.Png"));
        const QString two = cgbiCopy(folder + QStringLiteral("/two.png"));
        const QByteArray original = md5(one);
        // Two answers are queued, one for each file. Only the first can tick the box. When Fix It
        // is chosen with the box ticked, the preference is stored and the second file is not asked
        // about, so the second answer goes unused.
        alerts->answer(c.answer, c.always);
        alerts->answer(c.answer, false);
        import({file(folder)});

        // "Always" with "Fix It" covers the second file: it is not asked about.
        ASSERT_EQ(promptsOfTitle(kBadPng), c.remembered ? 1 : 2);
        const AlertPrompt& prompt = alerts->prompts().first();
        EXPECT_EQ(prompt.title, kBadPng);
        EXPECT_EQ(prompt.message,
                  QStringLiteral("This file seems to be an iPhone compressed png file, which can not be recognized by "
                                 "system.\n\nWould you like to fix these kind of png format files automatically?"));
        EXPECT_EQ(prompt.buttons, (QStringList{QStringLiteral("Fix It"), QStringLiteral("Skip")}));
        EXPECT_EQ(prompt.checkboxTitle, QStringLiteral("Always fix png files?"));
        // Skip with the box ticked stores nothing. Only fix-always leaves the preference set.
        EXPECT_EQ(LibraryPreferences::fixPNGImages(*store), c.remembered);
        ASSERT_EQ(reports.size(), 1);
        if (c.imported) {
            EXPECT_EQ(library(), (QStringList{folder + "/one.Png", folder + "/two.png"}));
            EXPECT_TRUE(PNGNormalizer::isGoodPNGFile(one));
            EXPECT_TRUE(PNGNormalizer::isGoodPNGFile(two));
            EXPECT_EQ(md5(one + QStringLiteral(".bak")), original); // the original is kept beside it
            EXPECT_TRUE(reports.at(0).errorFiles.isEmpty());
        } else {
            EXPECT_TRUE(library().isEmpty());
            EXPECT_EQ(md5(one), original); // untouched
            EXPECT_FALSE(QFile::exists(one + QStringLiteral(".bak")));
            EXPECT_EQ(listedErrors(), (QStringList{folder + "/one.Png", folder + "/two.png"}));
        }
    }
}

// When the preference is already set, the repair runs without asking anything.
TEST_F(LibraryImport, RememberedRepairAsksNothing)
{
    QRV_REQUIRE_CORPUS();
    store->setValue(QLatin1String(LibraryPreferences::kFixPNGImages), true);
    const QString icon = cgbiCopy(QStringLiteral("auto/icon.png"));
    import({icon});
    EXPECT_EQ(library(), QStringList{"auto/icon.png"});
    EXPECT_TRUE(PNGNormalizer::isGoodPNGFile(icon));
    EXPECT_TRUE(alerts->prompts().isEmpty());
}

// isImageFile needs both an image extension and a file the decoder can read. Content in another
// image format still passes. Image data under a text name or with no extension fails, and so do
// text named as an image, an empty file, a folder and a missing path.
TEST(ImageFileCheck, TypeFromTheNameThenTheDecoderMustFindAnImage)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path("real.png"), "png"));
    ASSERT_TRUE(image.save(path("Mixed.PnG"), "png"));
    ASSERT_TRUE(image.save(path("photo.jpg"), "jpg"));
    ASSERT_TRUE(image.save(path("jpeg-named.png"), "jpg"));
    ASSERT_TRUE(image.save(path("png-named.txt"), "png"));
    ASSERT_TRUE(image.save(path("noextension"), "png"));
    writeText(path("fake.jpg"));
    writeText(path("empty.png"), "");
    QDir().mkpath(path("folder.jpg"));
    const struct {
        const char* name;
        bool image;
    } cases[] = {
        {"real.png", true},       {"Mixed.PnG", true},    {"photo.jpg", true}, {"jpeg-named.png", true},
        {"png-named.txt", false}, {"noextension", false}, {"fake.jpg", false}, {"empty.png", false},
        {"folder.jpg", false},    {"missing.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isImageFile(path(c.name)), c.image) << c.name;
    // The types of the everyday formats are among those decoded.
    const QStringList types = decodableMimeTypes();
    for (const char* t : {"image/jpeg", "image/png", "image/tiff", "image/gif", "image/heif", "image/x-canon-cr2"})
        EXPECT_TRUE(types.contains(QLatin1String(t))) << t;
    EXPECT_FALSE(types.contains(QStringLiteral("text/plain")));
}

// Each case fills a model through one store, saves a reordered session, and closes the store. A
// new store, model and importer then read the same file back. Restoring is on when the key is true
// or absent, and off when it is false.
TEST(LibrarySession, TheLibraryComesBackInItsOrderThroughThePreferencesFile)
{
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("prefs.conf"));
    QStringList files;
    // The name with a comma must come back whole, not split in two.
    for (const char* name : {"c.png", "a, with comma.png", "b.png"}) {
        files << dir.filePath(QLatin1String(name));
        writeImage(files.last(), "png");
    }
    auto alerts = std::make_shared<ScriptedAlertController>();
    AlertController::setController(alerts);
    // The signal is connected before start, but the loop runs only if the import is still busy
    // afterwards. An import that finished inside start already sent busyChanged(false) before the
    // loop was running.
    const auto importAll = [](LibraryImporter& importer, const std::function<void()>& start) {
        QEventLoop loop;
        QObject::connect(&importer, &LibraryImporter::busyChanged, &loop, [&](bool busy) {
            if (!busy)
                loop.quit();
        });
        start();
        if (importer.isBusy())
            loop.exec();
    };
    const struct {
        QVariant restore; // invalid: the key is absent (the defaults resource says YES)
        bool kept;
    } cases[] = {{true, true}, {QVariant(), true}, {false, false}};
    for (const auto& c : cases) {
        QFile::remove(prefs);
        {
            auto store = std::make_shared<FilePreferencesStore>(prefs);
            if (c.restore.isValid())
                store->setValue(QLatin1String(LibraryPreferences::kRestoreLastSession), c.restore);
            LibraryModel model;
            LibraryImporter importer(model, store);
            importAll(importer, [&] { importer.addFiles(files); });
            ASSERT_EQ(model.paths(), files);
            // Moving index 0 to 3 puts c.png last, which gives the expected order of files 1, 2
            // and then 0.
            model.moveItems({0}, 3); // the user's order
            LibraryPreferences::saveSession(*store, model.paths());
        }
        auto store = std::make_shared<FilePreferencesStore>(prefs);
        // When restoring is off, lastSessionFiles returns nothing and the new model stays empty.
        const QStringList expected = c.kept ? QStringList{files.at(1), files.at(2), files.at(0)} : QStringList();
        EXPECT_EQ(LibraryPreferences::lastSessionFiles(*store), expected);
        LibraryModel model;
        LibraryImporter importer(model, store);
        importAll(importer, [&] { importer.restoreLastSession(); });
        EXPECT_EQ(model.paths(), expected);
    }
    EXPECT_TRUE(alerts->prompts().isEmpty());
    AlertController::setController(nullptr);
}

// thumbnailZoomRatio returns 0.4 for a missing value and stores it. A stored 0 also gives 0.4, and
// any other stored value is returned as it is.
TEST(LibrarySession, ThumbnailZoomIsWrittenWhenAbsentOrZero)
{
    MemoryPreferencesStore store;
    EXPECT_FLOAT_EQ(LibraryPreferences::thumbnailZoomRatio(store), 0.4f);
    EXPECT_TRUE(store.contains(QLatin1String(LibraryPreferences::kThumbnailZoomRatio)));
    LibraryPreferences::setThumbnailZoomRatio(store, 0.0f);
    EXPECT_FLOAT_EQ(LibraryPreferences::thumbnailZoomRatio(store), 0.4f);
    LibraryPreferences::setThumbnailZoomRatio(store, 0.75f);
    EXPECT_FLOAT_EQ(LibraryPreferences::thumbnailZoomRatio(store), 0.75f);
}
