// The colour model the inspection shows comes from what the file holds, not
// from the pixel format a decoder widened it to.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "imaging/ImageDecoder.h"

TEST(ColourModel, PngHeaderDecidesBetweenGreyAndRgb)
{
    QRV_REQUIRE_CORPUS();
    const struct {
        const char* file;
        const char* model;
        bool alpha;
    } cases[] = {
        {"basn0g08.png", "Gray", false}, {"basn0g16.png", "Gray", false}, {"basn4a08.png", "Gray", true},
        {"basn4a16.png", "Gray", true},  {"basn2c08.png", "RGB", false},  {"basn3p08.png", "RGB", false},
        {"basn6a08.png", "RGB", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = qrvtest::corpusFile(QStringLiteral("formats/png/pngsuite/") + QLatin1String(c.file));
        const auto probe = qrv::probeImageFile(path);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->colorModel, QLatin1String(c.model));
        EXPECT_EQ(probe->size, QSize(32, 32));
        QString error;
        const auto decoded = qrv::decodeImageFile(path, {}, &error);
        ASSERT_TRUE(decoded) << error.toStdString();
        EXPECT_EQ(decoded->colorModel, QLatin1String(c.model));
        EXPECT_EQ(decoded->image.hasAlphaChannel(), c.alpha);
    }
}
