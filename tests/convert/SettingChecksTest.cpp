// The checks that refuse a job before it starts: a size that cannot make an
// image and a name template that would leave the output folder.
#include <gtest/gtest.h>

#include "convert/OutputNaming.h"
#include "convert/Settings.h"
#include "platform/PreferencesStore.h"

using namespace qrv;

TEST(SettingChecks, SizesThatCannotMakeAnImage)
{
    const struct {
        int method;
        int width, height;
        float pw, ph;
        const char* problem; // nullptr: usable
    } cases[] = {
        {0, 1024, 768, 0, 0, nullptr},
        {0, 1, 65000, 0, 0, nullptr},
        {0, 0, 768, 100, 100, "width 0"},
        {0, 1024, -5, 100, 100, "height -5"},
        {0, 65001, 10, 100, 100, "width 65001"},
        {1, 0, 0, 50, 0.5f, nullptr},
        {1, 1024, 768, 0, 50, "percentWidth 0"},
        {1, 1024, 768, 50, -1, "percentHeight -1"},
        {1, 1024, 768, 50, 10001, "percentHeight 10001"},
        {2, 1024, 768, 25, 25, nullptr}, // any other method is a percentage too
    };
    for (const auto& c : cases) {
        Settings s(std::make_shared<MemoryPreferencesStore>());
        s.setResizeMethod(c.method);
        s.setWidth(c.width);
        s.setHeight(c.height);
        s.setPercentWidth(c.pw);
        s.setPercentHeight(c.ph);
        const QString problem = s.sizeProblem();
        if (!c.problem)
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.startsWith(QLatin1String(c.problem))) << c.problem << " / " << problem.toStdString();
    }
    // NaN read from a hand-edited file is no size either.
    Settings s(std::make_shared<MemoryPreferencesStore>());
    s.setResizeMethod(1);
    s.defaults().setValue(QStringLiteral("percentWidth"), QStringLiteral("nan"));
    EXPECT_FALSE(s.sizeProblem().isEmpty());
}

TEST(SettingChecks, TemplatesMustNameFilesInsideTheFolder)
{
    const struct {
        QString prefix;
        bool usable;
    } cases[] = {
        {QStringLiteral("Image"), true},
        {QString(), true},
        {QStringLiteral(".."), true}, // "..0.jpg" is an ordinary name
        {QStringLiteral("Trip 2024 – Ålesund"), true},
        {QStringLiteral("/etc/x"), false},
        {QStringLiteral("../../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("nul") + QChar(0), false},
        {QString(240, QLatin1Char('x')), true},
        {QString(241, QLatin1Char('x')), false},
        {QString(121, QChar(0x00e9)), false}, // 242 bytes in UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileTemplateProblem(c.prefix).isEmpty(), c.usable) << c.prefix.toStdString();
}
