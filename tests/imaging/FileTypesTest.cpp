// Which names the library accepts as images.
#include <gtest/gtest.h>

#include "imaging/FileTypes.h"

using namespace qrv;

// The cases show how names are judged: an extension matches only in all lower or all upper case
// ("Jpg" fails), only the last suffix counts ("tar.gz" fails), a leading dot does not hide the
// suffix, and a bare name is refused except iTunesArtwork, which counts as PNG.
TEST(FileTypes, SupportAndPngChecks)
{
    const struct {
        const char* path;
        bool supported;
        bool png;
    } cases[] = {
        {"/p/a.jpg", true, false},
        {"/p/a.JPG", true, false},
        {"/p/a.Jpg", false, false},
        {"/p/a.png", true, true},
        {"/p/a.PNG", true, true},
        {"/p/a.tif", true, false},
        {"/p/a.tiff", true, false},
        {"/p/a.dng", true, false},
        {"/p/a.psd", true, false},
        {"/p/a.txt", false, false},
        {"/p/README", false, false},
        {"/p/iTunesArtwork", true, true},
        {"/p/archive.tar.gz", false, false},
        {"/p/.hidden.jpeg", true, false},
        {"/p/IMG_0001.HEIC", true, false},
        {"/p/a.heic", true, false},
        {"/p/a.heif", true, false},
        {"/p/a.hif", true, false},
        {"/p/a.avif", true, false},
        {"/p/a.AVIF", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupportFileAtPath(QLatin1String(c.path)), c.supported) << c.path;
        EXPECT_EQ(IsPNGFileAtPath(QLatin1String(c.path)), c.png) << c.path;
    }
    // The count and the first and last entries pin both the size and the order of the offered
    // list.
    EXPECT_EQ(supportedTypes().size(), 34);
    EXPECT_EQ(supportedTypes().first(), QStringLiteral("jpg"));
    EXPECT_EQ(supportedTypes().last(), QStringLiteral("xbm"));
    // Every offered extension can actually be decoded.
    for (const QString& t : supportedTypes())
        EXPECT_TRUE(imageUnfilteredFileTypes().contains(t)) << t.toStdString();
}
