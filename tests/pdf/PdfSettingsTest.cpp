// The PDF export's stored choices: the built-in papers and their fixed uids,
// every key's default, the current paper found again by uid (or replaced by
// the first built-in paper), and a round trip through the user's INI file.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "pdf/PaperLists.h"
#include "pdf/PdfPreferences.h"
#include "pdf/PdfSettings.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

namespace {

// Both must match the rows of the built-in list test below, since a stored current paper is
// matched against the built-in papers by uid alone.
const QString kLetterUid = QStringLiteral("452CB072-DD00-4A01-821C-8194624310E2");
const QString kA4Uid = QStringLiteral("864593BC-0007-4496-9A05-4690C92A1309");

// Only name and size are set, so the uid and margins are whatever a default PrintPaper gives: a
// fresh uid each call, so two papers made here never compare equal.
PrintPaper makePaper(const QString& name, double width, double height)
{
    PrintPaper paper;
    paper.name = name;
    paper.width = width;
    paper.height = height;
    return paper;
}

} // namespace

TEST(PdfPapers, BuiltInListHasRealSizesAndFixedUids)
{
    // One expected row per built-in paper, in the order builtInPapers() must return them; index i
    // pairs each paper with its row, so reordering either side fails every later comparison.
    struct Row {
        const char* name;
        const char* uid;
        double width, height;
    };
    const Row rows[] = {
        {"US Letter", "452CB072-DD00-4A01-821C-8194624310E2", 8.5, 11},
        {"US Legal", "E6255159-65C9-4BA6-9DA8-8302D52019DB", 8.5, 14},
        {"Tabloid", "D4E05369-3B3E-4C0D-BC90-F552DBB2E84F", 11, 17},
        {"A3", "26AE9BEC-22DC-4F5D-A9A9-D91EF380315F", 11.69, 16.54},
        {"A4", "864593BC-0007-4496-9A05-4690C92A1309", 8.27, 11.69},
        {"A5", "51EA4417-0B8A-46A5-8D9B-D0AF6016B89C", 5.83, 8.27},
        {"A6", "8907DC96-5C85-4C4D-84DD-C38136440ABF", 4.13, 5.83},
        {"B5", "5D6C7E9D-04DE-4A88-8212-DE45FD02795F", 6.93, 9.84},
        {"4 × 6 in", "9D6484F6-D967-4A43-8F82-E9D4DB9A4C86", 4, 6},
        {"5 × 7 in", "9CBF7387-4F4D-4FBF-8C54-81C60CCD93F6", 5, 7},
        {"8 × 10 in", "829A7183-7186-48EF-B110-391DAB31147A", 8, 10},
    };
    const QList<PrintPaper> papers = builtInPapers();
    // ASSERT rather than EXPECT ends the test on a count mismatch, so the loop never reads past
    // the end of rows.
    ASSERT_EQ(papers.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < papers.size(); ++i) {
        const PrintPaper& p = papers[i];
        SCOPED_TRACE(rows[i].name);
        // The literals are UTF-8 bytes, so fromUtf8 is needed for the "×" in the last three names;
        // the ASCII uids can be compared through QLatin1String.
        EXPECT_EQ(p.name, QString::fromUtf8(rows[i].name));
        EXPECT_EQ(p.uid, QLatin1String(rows[i].uid));
        // Sizes are held at single precision, so 11.69 is expected as double(float(11.69)), while
        // exact values such as 8.5 pass through unchanged.
        EXPECT_EQ(p.width, double(float(rows[i].width)));
        EXPECT_EQ(p.height, double(float(rows[i].height)));
        for (double margin : {p.left, p.top, p.right, p.bottom})
            EXPECT_EQ(margin, 0.25);
    }
}

TEST(PdfPapers, UnreadableListGivesNoPapers)
{
    QTemporaryDir dir;
    // A path that doesn't exist gives an empty list rather than an error.
    EXPECT_TRUE(papersFromPropertyList(dir.filePath(QStringLiteral("missing.plist"))).isEmpty());
    // A well-formed property list whose root is a dictionary, not a list, is rejected too.
    QFile notAList(dir.filePath(QStringLiteral("dict.plist")));
    ASSERT_TRUE(notAList.open(QIODevice::WriteOnly));
    notAList.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><real>1</real></dict></plist>");
    notAList.close();
    EXPECT_TRUE(papersFromPropertyList(notAList.fileName()).isEmpty());
}

TEST(PdfSettings, AbsentKeysGiveTheirDefaults)
{
    // An empty in-memory store, so every key read below is absent.
    MemoryPreferencesStore store;
    const PdfSettings s = PdfSettings::fromPreferences(store);
    EXPECT_EQ(s.paper.uid, kLetterUid); // the first built-in paper
    EXPECT_TRUE(s.portrait);
    // Scale mode 1 is the default and fitToPage() reports true for it; the round trip below shows
    // mode 0 gives false.
    EXPECT_EQ(s.scaleMode, 1);
    EXPECT_TRUE(s.fitToPage());
    EXPECT_TRUE(s.autoRotate);
    EXPECT_TRUE(s.title.isEmpty());
    // The author default is computed by defaultAuthor() and must not be empty.
    EXPECT_EQ(s.author, defaultAuthor());
    EXPECT_FALSE(s.author.isEmpty());
    EXPECT_TRUE(s.subject.isEmpty());
    EXPECT_TRUE(s.keywords.isEmpty());
    EXPECT_FALSE(s.encrypted);
    EXPECT_TRUE(s.password.isEmpty());
    // Reading writes nothing.
    EXPECT_FALSE(store.contains(QLatin1String(kPdfMetaAuthorKey)));
    // The fallback paper is not stored either: fromPreferences only reads.
    EXPECT_FALSE(store.contains(QLatin1String(kPdfCurrentPaperKey)));
}

TEST(PdfSettings, CurrentPaperIsFoundAgainByUid)
{
    MemoryPreferencesStore store;
    // own sits second in the user list, so the uid lookup has to search past the first entry.
    PrintPaper own = makePaper(QStringLiteral("Postcard"), 4.1, 5.8);
    setUserDefinedPapers(store, {makePaper(QStringLiteral("Other"), 1, 2), own});

    // A stale copy of the user's paper: the listed one, with its present size, is used.
    PrintPaper staleCopy = own;
    // Only the width differs; since PrintPaper equality is the uid alone, the stale copy still
    // names the listed paper.
    staleCopy.width = 99;
    setCurrentPaper(store, staleCopy);
    PdfSettings s = PdfSettings::fromPreferences(store);
    EXPECT_EQ(s.paper.uid, own.uid);
    // The user list keeps sizes at single precision, so 4.1 comes back as double(4.1f), not the
    // stale 99.
    EXPECT_EQ(s.paper.width, double(4.1f));

    // A built-in paper by its uid alone.
    PrintPaper a4;
    // Name and size keep their defaults ("Unknown", 0); the resolved paper takes both from the
    // built-in list.
    a4.uid = kA4Uid;
    setCurrentPaper(store, a4);
    s = PdfSettings::fromPreferences(store);
    EXPECT_EQ(s.paper.name, QStringLiteral("A4"));
    EXPECT_EQ(s.paper.width, double(8.27f));

    // A uid that matches nothing: the first built-in paper.
    setCurrentPaper(store, makePaper(QStringLiteral("Gone"), 3, 3));
    s = PdfSettings::fromPreferences(store);
    EXPECT_EQ(s.paper.uid, kLetterUid);
    // 8.5 and 11 are exact in float, so they compare equal without a cast.
    EXPECT_EQ(s.paper.width, 8.5);
    EXPECT_EQ(s.paper.height, 11.0);
}

TEST(PdfSettings, CurrentPaperWithoutBuiltInList)
{
    // The built-in list passed below is empty, so only the user papers or the stored copy can
    // supply the result.
    const PrintPaper stored = makePaper(QStringLiteral("Kept"), 3, 4);
    // Matched among the user's papers, last match winning.
    PrintPaper twin = stored;
    // twin keeps stored's uid, being a copy; only its width tells which match came back, and 7
    // means the later one.
    twin.width = 7;
    EXPECT_EQ(resolveCurrentPaper({}, {stored, twin}, stored).width, 7);
    // Nothing listed: the stored copy, else a new paper.
    EXPECT_EQ(resolveCurrentPaper({}, {}, stored).width, 3);
    // std::nullopt means no stored paper at all, so a default PrintPaper, named "Unknown", is
    // returned.
    EXPECT_EQ(resolveCurrentPaper({}, {}, std::nullopt).name, QStringLiteral("Unknown"));
}

TEST(PdfSettings, SaveAndReadBackThroughTheUserFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.conf"));
    // A non-ASCII name and a non-default left margin check that text and a single-precision margin
    // survive the INI file.
    PrintPaper own = makePaper(QStringLiteral("Wide Ä"), 13, 19);
    own.left = 0.1;
    {
        FilePreferencesStore store(path);
        // The paper is placed in the user list first, so fromPreferences can find it again by uid.
        setUserDefinedPapers(store, {own});
        PdfSettings s;
        s.paper = own;
        s.portrait = false;
        s.scaleMode = 0;
        s.autoRotate = false;
        s.title = QStringLiteral("Trip — Ünïcode");
        s.author = QStringLiteral("Ann");
        s.subject = QStringLiteral("Holidays");
        s.keywords = QStringLiteral("sea, sun");
        s.encrypted = true;
        s.password = QStringLiteral("p@ss word");
        s.save(store);
    }
    FilePreferencesStore store(path);
    const PdfSettings back = PdfSettings::fromPreferences(store);
    EXPECT_EQ(back.paper.uid, own.uid);
    EXPECT_EQ(back.paper.name, own.name);
    EXPECT_EQ(back.paper.width, 13);
    // Margins come back at single precision: 0.1 returns as double(0.1f).
    EXPECT_EQ(back.paper.left, double(0.1f));
    EXPECT_FALSE(back.portrait);
    EXPECT_EQ(back.scaleMode, 0);
    EXPECT_FALSE(back.fitToPage());
    EXPECT_FALSE(back.autoRotate);
    EXPECT_EQ(back.title, QStringLiteral("Trip — Ünïcode"));
    EXPECT_EQ(back.author, QStringLiteral("Ann"));
    EXPECT_EQ(back.subject, QStringLiteral("Holidays"));
    EXPECT_EQ(back.keywords, QStringLiteral("sea, sun"));
    EXPECT_TRUE(back.encrypted);
    EXPECT_EQ(back.password, QStringLiteral("p@ss word"));
    // Saving the current paper did not add it to the user list a second time.
    EXPECT_EQ(userDefinedPapers(store).size(), 1);
}

TEST(PdfSettings, UnreadableValuesFallBackToDefaults)
{
    MemoryPreferencesStore store;
    // Each value has a content its reader can't take as a real setting.
    store.setValue(QLatin1String(kPdfOrientationPortraitKey), QStringLiteral("sideways"));
    store.setValue(QLatin1String(kPdfImageScaleModeKey), QStringLiteral("lots"));
    // The string "false" is honoured as false rather than replaced by the default true.
    store.setValue(QLatin1String(kPdfImageAutoRotateKey), QStringLiteral("false"));
    store.setValue(QLatin1String(kPdfCurrentPaperKey), QStringLiteral("not a paper"));
    // A user list whose items aren't dictionaries; with the unreadable current paper as well,
    // resolution ends on the first built-in paper.
    store.setValue(QLatin1String(kUserDefinedPapersKey), QVariantList{QStringLiteral("junk"), 3});
    const PdfSettings s = PdfSettings::fromPreferences(store);
    EXPECT_TRUE(s.portrait);
    EXPECT_EQ(s.scaleMode, 1);
    EXPECT_FALSE(s.autoRotate);
    EXPECT_EQ(s.paper.uid, kLetterUid);
}

TEST(PdfSettings, AuthorIsTheFullNameElseTheLoginName)
{
    // Each case pairs an account's full-name field with the author expected for the login name
    // "ada".
    struct Case {
        const char* gecos;
        const char* expected;
    };
    // Only the text before the first comma counts, trimmed of spaces; an empty, blank or
    // comma-only field gives the login name.
    const Case cases[] = {
        {"Ada Lovelace,Room 12,555-0100,", "Ada Lovelace"},
        {"  Ada Lovelace  ", "Ada Lovelace"},
        {"Jürgen Groß", "Jürgen Groß"},
        {"", "ada"},
        {" \t ", "ada"},
        {",,,", "ada"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(authorFromAccount(QString::fromUtf8(c.gecos), QStringLiteral("ada")), QString::fromUtf8(c.expected))
            << c.gecos;
}

TEST(PdfSettings, DialogSetUpWritesOnlyAbsentDefaults)
{
    MemoryPreferencesStore store;
    // An empty string is still a present key, so it counts as the user's choice and must not be
    // filled in.
    store.setValue(QLatin1String(kPdfMetaAuthorKey), QString());
    store.setValue(QLatin1String(kPdfOrientationPortraitKey), false);
    // Writes a default only for keys absent from the store.
    writeDialogDefaults(store);
    // A cleared author and a chosen orientation stay as they were.
    EXPECT_EQ(store.value(QLatin1String(kPdfMetaAuthorKey)).toString(), QString());
    EXPECT_FALSE(store.value(QLatin1String(kPdfOrientationPortraitKey)).toBool());
    // The absent keys were filled with the same values fromPreferences uses when they are missing:
    // auto-rotate on, scale mode 1.
    EXPECT_TRUE(store.value(QLatin1String(kPdfImageAutoRotateKey)).toBool());
    EXPECT_EQ(store.value(QLatin1String(kPdfImageScaleModeKey)).toInt(), 1);

    MemoryPreferencesStore fresh;
    writeDialogDefaults(fresh);
    EXPECT_EQ(fresh.value(QLatin1String(kPdfMetaAuthorKey)).toString(), defaultAuthor());
    EXPECT_TRUE(fresh.value(QLatin1String(kPdfOrientationPortraitKey)).toBool());
    // Nothing else is written: the paper is chosen by the paper menu.
    EXPECT_FALSE(fresh.contains(QLatin1String(kPdfCurrentPaperKey)));
    EXPECT_FALSE(fresh.contains(QLatin1String(kPdfMetaTitleKey)));
}
