/*
 * Checks a print paper's identity and stored form: a new paper gets a fresh upper-case uid, a zero
 * size and quarter-inch margins, and two papers are equal only when their uids are. dictionary()
 * and fromDictionary() carry the name, size and margins at single precision. Absent keys read back
 * as zero with no uid, and writing such a paper again gives it a uid and an empty name.
 */
#include "pdf/PrintPaper.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using qrv::PrintPaper;

TEST(PrintPaper, NewPaperHasFreshUpperCaseGuidAndQuarterInchMargins)
{
    const PrintPaper a;
    const PrintPaper b;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(a.uid)
                    .hasMatch())
        << a.uid.toStdString();
    // Two default papers differ, so each construction draws a new uid.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.name, QStringLiteral("Unknown"));
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    for (double margin : {a.left, a.top, a.right, a.bottom})
        EXPECT_EQ(margin, 0.25);
}

TEST(PrintPaper, EqualityIsTheUidAlone)
{
    PrintPaper a;
    PrintPaper copy = a;
    copy.name = QStringLiteral("Renamed");
    copy.width = 99;
    EXPECT_EQ(a, copy);
}

TEST(PrintPaper, DictionaryKeepsSinglePrecision)
{
    PrintPaper paper;
    paper.name = QStringLiteral("Card");
    paper.width = 8.27;
    paper.height = 11.69;
    paper.left = 0.1;
    const PrintPaper back = PrintPaper::fromDictionary(paper.dictionary());
    EXPECT_EQ(back.uid, paper.uid);
    EXPECT_EQ(back.name, paper.name);
    EXPECT_EQ(back.left, double(0.1f));
    // The round trip narrows to float: 0.1 comes back as double(0.1f), which is not 0.1.
    EXPECT_NE(back.left, 0.1);
    EXPECT_EQ(back.width, double(8.27f));
    EXPECT_EQ(back.height, double(11.69f));
    EXPECT_EQ(back.top, 0.25);
}

TEST(PrintPaper, MissingKeysReadAsZeroAndNoIdentity)
{
    const PrintPaper read = PrintPaper::fromDictionary({{QStringLiteral("width"), 4.0}});
    EXPECT_TRUE(read.uid.isEmpty());
    EXPECT_TRUE(read.name.isEmpty());
    EXPECT_EQ(read.width, 4.0);
    EXPECT_EQ(read.left, 0);
    EXPECT_EQ(read.bottom, 0);

    // Written again, it gets an identity and an empty name.
    const QVariantMap written = read.dictionary();
    // 36 characters is the length of the uid pattern checked above: 32 hex digits and four
    // hyphens.
    EXPECT_EQ(written.value(QStringLiteral("uid")).toString().size(), 36);
    EXPECT_TRUE(written.contains(QStringLiteral("name")));
    EXPECT_TRUE(written.value(QStringLiteral("name")).toString().isEmpty());
}
