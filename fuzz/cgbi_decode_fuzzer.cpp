// fuzz-cgbi_decode: the in-memory decoder of iPhone-optimised PNG files, on
// the input as it is and with its chunk checksums recomputed. A picture it
// returns is within the pixel limit, straight RGBA, and black wherever it is
// fully transparent.
#include "CgbiFuzzSupport.h"
#include "FuzzSupport.h"
#include "imaging/PNGNormalizer.h"
#include "imaging/PixelLimits.h"

namespace {

void check(const QByteArray& bytes)
{
    QString error;
    const QImage image = qrv::PNGNormalizer::decodeCgbi(bytes, &error);
    if (image.isNull()) {
        if (error.isEmpty())
            qrvfuzz::broken("a refusal without a reason");
        return;
    }
    if (!qrv::PNGNormalizer::isCgbiHeader(bytes))
        qrvfuzz::broken("decoded data that is not CgBI");
    if (image.format() != QImage::Format_RGBA8888 || !qrv::withinPixelLimit(image.size()))
        qrvfuzz::broken("unexpected picture format or size");
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4)
            if (p[3] == 0 && (p[0] | p[1] | p[2]))
                qrvfuzz::broken("colour under zero alpha");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(qrvfuzz::quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return qrvfuzz::checkAsGivenAndWithFreshChecksums(data, size, check);
}
