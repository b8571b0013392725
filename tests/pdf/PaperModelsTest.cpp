// What the PDF dialogs show, without their widgets: the paper menu (items,
// separators, the selected item, the size text, the current paper written
// when a paper is chosen), the paper editor's working list, and the password
// rule of the settings dialog's confirmation.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "pdf/PaperEditorModel.h"
#include "pdf/PaperLists.h"
#include "pdf/PaperMenuModel.h"
#include "pdf/PdfPreferences.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

namespace {

PrintPaper makePaper(const QString& name, double width, double height)
{
    // Only the name and size are set; the uid and margins are left as PrintPaper constructs them.
    PrintPaper paper;
    paper.name = name;
    paper.width = width;
    paper.height = height;
    return paper;
}

// The menu as a line of text: paper names, "-" for a separator, "+" for
// "Custom Sizes...", the selected item in brackets.
QString layout(const PaperMenuModel& menu)
{
    QStringList items;
    for (qsizetype i = 0; i < menu.entries().size(); ++i) {
        const PaperMenuEntry& e = menu.entries()[i];
        // Separators and the Custom Sizes entry are shown by their kind, paper items by their
        // title.
        QString item = e.kind == PaperMenuEntry::Kind::Separator     ? QStringLiteral("-")
                       : e.kind == PaperMenuEntry::Kind::CustomSizes ? QStringLiteral("+")
                                                                     : e.title;
        // The selected index comes from the model, so a menu with nothing selected shows no
        // brackets.
        if (i == menu.selectedIndex())
            item = QLatin1Char('[') + item + QLatin1Char(']');
        items << item;
    }
    return items.join(QLatin1Char(' '));
}

QString storedCurrentUid(const PreferencesStore& store)
{
    // Gives an empty string when no current paper is stored.
    const std::optional<PrintPaper> current = storedCurrentPaper(store);
    return current ? current->uid : QString();
}

const PrintPaper kLetter = makePaper(QStringLiteral("Letter"), 8.5, 11);
const PrintPaper kA4 = makePaper(QStringLiteral("A4"), 8.27, 11.69);
const PrintPaper kCard = makePaper(QStringLiteral("Card"), 3, 5);
const PrintPaper kPoster = makePaper(QStringLiteral("Poster"), 24, 36);

} // namespace

TEST(PaperMenuModel, ItemsSeparatorsAndSelection)
{
    const PrintPaper stale = makePaper(QStringLiteral("Gone"), 1, 1);
    // A user paper carrying a built-in paper's uid: the later item is the match.
    PrintPaper a4Twin = kA4;
    a4Twin.name = QStringLiteral("A4 copy");
    struct Case {
        const char* what;
        QList<PrintPaper> builtIn, user;
        std::optional<PrintPaper> current;
        const char* layout;
        const char* expectedCurrentUid; // "" for nothing stored
    };
    // The menu lists the built-in papers, then a separator, then the user papers, with a second
    // separator only when there are user papers, then Custom Sizes. The stored current paper is
    // found by uid. When a stale paper is stored and there is a built-in list, the store is
    // rewritten with the first item ("letter"). With no built-in list the stale paper stays stored
    // ("gone") and nothing is selected.
    const Case cases[] = {
        {"no user papers, nothing stored", {kLetter, kA4}, {}, std::nullopt, "[Letter] A4 - +", "letter"},
        {"no user papers, A4 stored", {kLetter, kA4}, {}, kA4, "Letter [A4] - +", "a4"},
        {"user papers, one current",
         {kLetter, kA4},
         {kCard, kPoster},
         kPoster,
         "Letter A4 - Card [Poster] - +",
         "poster"},
        {"stale current paper", {kLetter, kA4}, {kCard}, stale, "[Letter] A4 - Card - +", "letter"},
        {"later match wins", {kLetter, kA4}, {a4Twin}, kA4, "Letter A4 - [A4 copy] - +", "a4"},
        {"no built-in list, stale current", {}, {kCard}, stale, "- Card - +", "gone"},
        {"no built-in list, user paper current", {}, {kCard}, kCard, "- [Card] - +", "card"},
        {"nothing at all", {}, {}, std::nullopt, "- +", ""},
    };
    // Maps the short names used in the cases to real uids; the empty key gives the empty uid
    // expected for "nothing at all".
    const QMap<QString, QString> uids{{QStringLiteral("letter"), kLetter.uid}, {QStringLiteral("a4"), kA4.uid},
                                      {QStringLiteral("poster"), kPoster.uid}, {QStringLiteral("card"), kCard.uid},
                                      {QStringLiteral("gone"), stale.uid},     {QString(), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPreferencesStore store;
        // Cases without user papers leave that preference unwritten.
        if (!c.user.isEmpty())
            setUserDefinedPapers(store, c.user);
        if (c.current)
            setCurrentPaper(store, *c.current);
        const PaperMenuModel menu(store, c.builtIn);
        EXPECT_EQ(layout(menu), QLatin1String(c.layout));
        EXPECT_EQ(storedCurrentUid(store), uids.value(QLatin1String(c.expectedCurrentUid)));
        // With nothing selected, there is no size to show.
        if (menu.selectedIndex() < 0) {
            EXPECT_TRUE(menu.sizeString().isEmpty());
        }
    }
}

TEST(PaperMenuModel, ShippedListBuildsTheMenu)
{
    MemoryPreferencesStore store;
    const PaperMenuModel menu(store);
    const QList<PrintPaper> builtIn = builtInPapers();
    // With no user papers, the menu is the built-in list plus one separator and Custom Sizes.
    ASSERT_EQ(menu.entries().size(), builtIn.size() + 2);
    EXPECT_EQ(menu.entries().last().title, QStringLiteral("Custom Sizes..."));
    // When nothing is stored, the first shipped paper is selected, and it measures 8.5 × 11
    // inches.
    EXPECT_EQ(menu.selectedIndex(), 0);
    EXPECT_EQ(menu.sizeString(), QStringLiteral("8.50 x 11.00 inches"));
}

TEST(PaperMenuModel, ChoosingStoresThePaperAndShowsItsPortraitSize)
{
    MemoryPreferencesStore store;
    store.setValue(QLatin1String(kPdfOrientationPortraitKey), false); // landscape changes nothing here
    setUserDefinedPapers(store, {kCard});
    // The menu indices are 0 Letter, 1 A4, 2 separator, 3 Card, 4 separator, 5 Custom Sizes.
    PaperMenuModel menu(store, {kLetter, kA4});
    EXPECT_EQ(menu.sizeString(), QStringLiteral("8.50 x 11.00 inches"));

    // Choosing a paper both selects it and stores it as the current paper.
    EXPECT_EQ(menu.choose(1), PaperMenuModel::Choice::PaperChosen);
    EXPECT_EQ(menu.selectedIndex(), 1);
    EXPECT_EQ(menu.sizeString(), QStringLiteral("8.27 x 11.69 inches"));
    EXPECT_EQ(storedCurrentUid(store), kA4.uid);

    // Separators and indices outside the menu choose nothing; the last
    // choice stands.
    for (int index : {2, 4, -1, 99})
        EXPECT_EQ(menu.choose(index), PaperMenuModel::Choice::Nothing) << index;
    // Custom Sizes asks for the editor but leaves both the selection and the stored paper
    // unchanged.
    EXPECT_EQ(menu.choose(5), PaperMenuModel::Choice::OpenEditor);
    EXPECT_EQ(menu.selectedIndex(), 1);
    EXPECT_EQ(storedCurrentUid(store), kA4.uid);

    // The editor changed the user's paper and made it current: the rebuilt
    // menu selects it with its new size.
    PrintPaper bigger = kCard;
    bigger.width = 4;
    setUserDefinedPapers(store, {bigger});
    // The store still holds Card at width 3 as current; rebuild matches it by uid to the 4-inch
    // user paper at index 3.
    setCurrentPaper(store, kCard);
    menu.rebuild();
    EXPECT_EQ(menu.selectedIndex(), 3);
    EXPECT_EQ(menu.sizeString(), QStringLiteral("4.00 x 5.00 inches"));
    // rebuild also rewrote the stored current paper with the measures from the user list.
    EXPECT_EQ(storedCurrentPaper(store)->width, 4);
}

TEST(PaperLists, SizeString)
{
    struct Case {
        double width, height;
        const char* text;
    };
    // Values print with two decimals: 8.27f read back as a double still shows 8.27, and 6.999
    // rounds up to 7.00.
    const Case cases[] = {
        {8.5, 11, "8.50 x 11.00 inches"},
        {double(8.27f), double(11.69f), "8.27 x 11.69 inches"},
        {0, 0, "0.00 x 0.00 inches"},
        {4.005, 6.999, "4.00 x 7.00 inches"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeString(makePaper(QString(), c.width, c.height)), QLatin1String(c.text));
}

TEST(PaperLists, PapersMatchingANameOrUid)
{
    const PrintPaper fourBySix = makePaper(QStringLiteral("4 × 6 in"), 4, 6);
    const PrintPaper usLetter = makePaper(QStringLiteral("US Letter"), 8.5, 11);
    PrintPaper mine = makePaper(QStringLiteral("Mine"), 1, 1);
    PrintPaper mineAgain = makePaper(QStringLiteral("mine"), 2, 2);
    // Two of these papers have names that differ only in case, so one query returns both, in list
    // order.
    const QList<PrintPaper> papers{fourBySix, usLetter, mine, mineAgain};
    struct Case {
        QString given;
        QStringList uids;
    };
    // Matching ignores case and spaces, treats "x" like "×", and accepts a uid given in lower
    // case. A name that matches no paper, or a string of blanks, finds nothing.
    const Case cases[] = {
        {QStringLiteral("4x6in"), {fourBySix.uid}},
        {QStringLiteral("4 × 6 IN"), {fourBySix.uid}},
        {QStringLiteral("usletter"), {usLetter.uid}},
        {usLetter.uid.toLower(), {usLetter.uid}},
        {QStringLiteral("MINE"), {mine.uid, mineAgain.uid}},
        {QStringLiteral("A4"), {}},
        {QStringLiteral("  "), {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const PrintPaper& p : papersMatching(c.given, papers))
            found << p.uid;
        EXPECT_EQ(found, c.uids) << c.given.toStdString();
    }
}

TEST(PaperEditorModel, AddCopiesTheCurrentPapersMeasures)
{
    MemoryPreferencesStore store;
    {
        // Nothing stored as current: all six measures are 0.
        PaperEditorModel editor(store);
        // With no user papers, no row is selected and paper() has nothing to edit.
        EXPECT_EQ(editor.selectedRow(), -1);
        EXPECT_EQ(editor.paper(), nullptr);
        // add works even without a stored current paper; the new paper is named Unknown.
        editor.add();
        ASSERT_NE(editor.paper(), nullptr);
        const PrintPaper& added = *editor.paper();
        EXPECT_EQ(added.name, QStringLiteral("Unknown"));
        for (double m : {added.width, added.height, added.left, added.top, added.right, added.bottom})
            EXPECT_EQ(m, 0);
    }
    PrintPaper current = makePaper(QStringLiteral("Current"), 7.5, 9.25);
    current.left = 0.1;
    current.top = 0.2;
    current.right = 0.3;
    current.bottom = 0.4;
    setCurrentPaper(store, current);
    setUserDefinedPapers(store, {kCard});
    PaperEditorModel editor(store);
    // When the store holds user papers, the first row starts selected.
    EXPECT_EQ(editor.selectedRow(), 0);
    // The new paper is appended after Card and selected, with a uid of its own and the current
    // paper's measures.
    editor.add();
    EXPECT_EQ(editor.selectedRow(), 1);
    const PrintPaper& added = *editor.paper();
    EXPECT_EQ(added.name, QStringLiteral("Unknown"));
    EXPECT_NE(added.uid, current.uid);
    EXPECT_NE(added.uid, kCard.uid);
    // 7.5 and 9.25 are exact in single precision, so they still equal the doubles that were set;
    // the margins below are not exact.
    EXPECT_EQ(added.width, 7.5);
    EXPECT_EQ(added.height, 9.25);
    // Copied from the stored dictionary, so at single precision.
    EXPECT_EQ(added.left, double(0.1f));
    EXPECT_EQ(added.top, double(0.2f));
    EXPECT_EQ(added.right, double(0.3f));
    EXPECT_EQ(added.bottom, double(0.4f));
}

TEST(PaperEditorModel, RemoveSelectsTheRowAbove)
{
    struct Case {
        int removedRow;
        int selectedAfter;
        const char* namesAfter;
    };
    // The list holds four papers a–d. Removing row 0 leaves no selection (-1) rather than moving
    // the selection down to the new first row.
    const Case cases[] = {{0, -1, "b c d"}, {1, 0, "a c d"}, {3, 2, "a b c"}};
    for (const Case& c : cases) {
        MemoryPreferencesStore store;
        setUserDefinedPapers(store, {makePaper(QStringLiteral("a"), 1, 1), makePaper(QStringLiteral("b"), 1, 1),
                                     makePaper(QStringLiteral("c"), 1, 1), makePaper(QStringLiteral("d"), 1, 1)});
        PaperEditorModel editor(store);
        editor.select(c.removedRow);
        editor.remove();
        QStringList names;
        for (const PrintPaper& p : editor.papers())
            names << p.name;
        EXPECT_EQ(names.join(QLatin1Char(' ')), QLatin1String(c.namesAfter)) << c.removedRow;
        EXPECT_EQ(editor.selectedRow(), c.selectedAfter) << c.removedRow;
    }

    // With no row selected, nothing is removed.
    MemoryPreferencesStore store;
    setUserDefinedPapers(store, {kCard});
    PaperEditorModel editor(store);
    // select(-1) clears the selection, so remove has no row to act on.
    editor.select(-1);
    editor.remove();
    EXPECT_EQ(editor.papers().size(), 1);
}

TEST(PaperEditorModel, OkWritesTheListAndTheSelectedPaperCancelDiscards)
{
    MemoryPreferencesStore store;
    setUserDefinedPapers(store, {kCard, kPoster});
    setCurrentPaper(store, kA4);
    {
        // Cancel: the model is dropped, the store keeps what it had.
        PaperEditorModel editor(store);
        // Each of these edits (rename, width change, add, remove) lives only in the model and is
        // dropped when the model goes without accept.
        editor.rename(0, QStringLiteral("Renamed"));
        editor.paper()->width = 50;
        editor.add();
        editor.select(1);
        editor.remove();
    }
    // Nothing was accepted, so the stored list still has Card at width 3 first and Poster second.
    QList<PrintPaper> stored = userDefinedPapers(store);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].name, QStringLiteral("Card"));
    EXPECT_EQ(stored[0].width, 3);
    EXPECT_EQ(stored[1].uid, kPoster.uid);
    EXPECT_EQ(storedCurrentUid(store), kA4.uid);

    PaperEditorModel editor(store);
    // Row 1 is Poster; add then appends row 2 and selects it, so paper() edits the new paper.
    editor.rename(1, QStringLiteral("Big poster"));
    editor.add();
    editor.paper()->name = QStringLiteral("Slim");
    editor.paper()->width = 2;
    editor.paper()->left = 0.1;
    // accept writes the whole list in order and makes the selected paper current.
    editor.accept();
    stored = userDefinedPapers(store);
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].uid, kCard.uid);
    EXPECT_EQ(stored[1].name, QStringLiteral("Big poster"));
    EXPECT_EQ(stored[2].name, QStringLiteral("Slim"));
    // The stored margin comes back as 0.1f, not the double 0.1 that was set.
    EXPECT_EQ(stored[2].left, double(0.1f));
    EXPECT_NE(stored[2].left, 0.1);
    const std::optional<PrintPaper> current = storedCurrentPaper(store);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->uid, stored[2].uid);
    EXPECT_EQ(current->width, 2);

    // OK with nothing selected keeps the current paper.
    PaperEditorModel second(store);
    // Removing row 0 leaves no row selected, so accept writes the two remaining papers and keeps
    // Slim as the current paper.
    second.select(0);
    second.remove();
    second.accept();
    EXPECT_EQ(userDefinedPapers(store).size(), 2);
    EXPECT_EQ(storedCurrentUid(store), stored[2].uid);
}

TEST(PdfPassword, ConfirmationRule)
{
    struct Case {
        const char* what;
        bool encrypted;
        QString password, confirmed;
        bool accepted;
    };
    const Case cases[] = {
        {"encryption off, anything goes", false, QStringLiteral("a"), QStringLiteral("b"), true},
        {"match", true, QStringLiteral("secret"), QStringLiteral("secret"), true},
        {"mismatch", true, QStringLiteral("secret"), QStringLiteral("Secret"), false},
        {"one missing", true, QStringLiteral("secret"), QString(), false},
        {"both missing", true, QString(), QString(), false},
        {"both empty", true, QStringLiteral(""), QStringLiteral(""), false},
        {"only spaces and tabs", true, QStringLiteral(" \t "), QStringLiteral(" \t "), false},
        {"spaces around a real one", true, QStringLiteral(" pw "), QStringLiteral(" pw "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPreferencesStore store;
        // The encryption flag and an old password are stored first, so the test can see whether
        // confirmPassword replaces the password.
        store.setValue(QLatin1String(kPdfMetaEncryptedKey), c.encrypted);
        store.setValue(QLatin1String(kPdfPasswordKey), QStringLiteral("old"));
        // A rejected pair returns "Invalid Password!" and an accepted pair returns an empty
        // string. With encryption on, any mismatch (even in letter case) is rejected, as is a
        // password that is empty or only whitespace. Surrounding spaces are kept when a real
        // password is stored.
        const QString message = confirmPassword(store, c.password, c.confirmed);
        EXPECT_EQ(message, c.accepted ? QString() : QStringLiteral("Invalid Password!"));
        // Stored only when encryption is on and the password is accepted.
        const QString expected = c.accepted && c.encrypted ? c.password : QStringLiteral("old");
        EXPECT_EQ(store.value(QLatin1String(kPdfPasswordKey)).toString(), expected);
    }
}
