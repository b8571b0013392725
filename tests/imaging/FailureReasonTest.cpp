// Why a file could not be converted, in words for the user: the decoder's
// own message, the pixel limit with the claimed size, the system's reason
// for a failed write.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageWrapper.h"

using namespace qrv;

namespace {

// Encodes a real 16 × 16 JPEG, then rewrites the height and width of its baseline frame header, so
// the file claims the given size while holding only 16 × 16 pixels of data. It relies on Qt's JPEG
// writer emitting an FF C0 marker.
QByteArray jpegWithFrameSize(int width, int height)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    // After the two marker bytes come a 2-byte length and a 1-byte precision, so height sits at
    // +5..+6 and width at +7..+8, both big-endian. For example, 30000 = 0x7530 is written as 0x75,
    // 0x30.
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

// A PNG whose header claims `width` × `height` (with a correct checksum) and
// holds no pixels.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        // Big-endian writes: i = 0 shifts by 24 to take the top byte. For example, 70000 becomes
        // 00 01 11 70. Offset 16 is the 8-byte signature plus the 4-byte length plus the 4-byte
        // "IHDR"; height follows 4 bytes later.
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    // The chunk checksum covers the type and the data.
    quint32 crc = 0xFFFFFFFFu;
    // Bitwise CRC-32 over bytes 12..28: the 4-byte type plus the 13 bytes of IHDR data. The mask 0
    // - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= uchar(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion completes the standard CRC. The result is stored big-endian at 29, just
    // past the 13 data bytes, replacing the checksum Qt wrote, so the decoder does not reject the
    // chunk before reaching the size check.
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

} // namespace

// Each case is written to its own file and loaded through ImageWrapper. For 65001 × 2 the area is
// only 130002 pixels, so the expected reason means one side that is too long is refused on its
// own.
TEST(FailureReasons, DecodingFailuresNameTheirCause)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected; // the whole reason, or its start when it ends with ": "
    } cases[] = {
        {"empty.jpg", {}, QStringLiteral("cannot decode: the file is empty")},
        {"huge.jpg", jpegWithFrameSize(30000, 30000), QStringLiteral("over the pixel limit: 30000 \u00d7 30000")},
        {"wide.jpg", jpegWithFrameSize(65001, 2), QStringLiteral("over the pixel limit: 65001 \u00d7 2")},
        {"huge.png", pngClaiming(70000, 70000), QStringLiteral("over the pixel limit: 70000 \u00d7 70000")},
        {"empty-frame.jpg", jpegWithFrameSize(0, 16), QStringLiteral("cannot decode: Empty JPEG image")},
        {"words.png", QByteArray("just some words"), QStringLiteral("cannot decode: ")},
        {"words.dng", QByteArray("a camera would not write this"), QStringLiteral("cannot decode: ")},
        {"words.psd", QByteArray("8BPS but nothing a layered picture needs"), QStringLiteral("cannot decode: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        ImageWrapper wrapper;
        EXPECT_FALSE(wrapper.load(path, true));
        EXPECT_TRUE(wrapper.errorString().startsWith(c.expected)) << wrapper.errorString().toStdString();
        // Never only the generic words: the decoder or the limit says more.
        EXPECT_GT(wrapper.errorString().size(), QStringLiteral("cannot decode: ").size());
    }
    // A file that is not there fails at reading, with the system's message, not at decoding.
    ImageWrapper wrapper;
    EXPECT_FALSE(wrapper.load(dir.filePath(QStringLiteral("absent.png")), true));
    EXPECT_EQ(wrapper.errorString(), QStringLiteral("cannot read: No such file or directory"));
}

// Each target cannot be written for a different system reason: a path under a regular file, a path
// under a missing folder, and a path that is itself a folder named like a JPEG. Only the word
// "directory" is required of the last reason.
TEST(FailureReasons, WriteFailuresCarryTheSystemsReason)
{
    QTemporaryDir dir;
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString src = dir.filePath(QStringLiteral("src.png"));
    ASSERT_TRUE(img.save(src));
    const QString aFolder = dir.filePath(QStringLiteral("taken.jpg"));
    ASSERT_TRUE(QDir().mkpath(aFolder));

    const struct {
        QString target;
        QString expected;
    } cases[] = {
        {src + QStringLiteral("/out.jpg"), QStringLiteral("Not a directory")},
        {dir.filePath(QStringLiteral("missing/out.jpg")), QStringLiteral("No such file or directory")},
        {aFolder, QStringLiteral("directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // A fresh wrapper per case keeps one failed save's error string from carrying into the
        // next.
        ImageWrapper wrapper;
        ASSERT_TRUE(wrapper.load(src, true));
        wrapper.resizeToWidth(10, 10, true);
        EXPECT_FALSE(wrapper.save(c.target, true, 0.8));
        EXPECT_TRUE(wrapper.errorString().startsWith(QStringLiteral("cannot write: ")))
            << wrapper.errorString().toStdString();
        EXPECT_TRUE(wrapper.errorString().contains(c.expected)) << wrapper.errorString().toStdString();
    }
}
