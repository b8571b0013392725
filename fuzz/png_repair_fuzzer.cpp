// fuzz-png_repair: the conversion of CgBI data into a standard PNG, on the
// input as it is and with its chunk checksums recomputed. What it returns for
// CgBI data is a standard PNG that libpng, with no transformation, decodes
// to exactly the picture of the in-memory decoder, and that converts again
// to itself.
#include "CgbiFuzzSupport.h"
#include "FuzzSupport.h"
#include "imaging/PNGNormalizer.h"

namespace {

using qrv::PNGNormalizer;

void check(const QByteArray& bytes)
{
    QString error;
    const std::optional<QByteArray> converted = PNGNormalizer::dataFromPNGData(bytes, &error);
    if (!converted) {
        if (error.isEmpty())
            qrvfuzz::broken("a refusal without a reason");
        return;
    }
    if (!PNGNormalizer::isCgbiHeader(bytes)) {
        if (*converted != bytes)
            qrvfuzz::broken("a standard PNG was changed");
        return;
    }
    if (!PNGNormalizer::isGoodPNGData(*converted))
        qrvfuzz::broken("the converted data is still CgBI");
    const QImage straight = PNGNormalizer::decodeCgbi(bytes);
    if (straight.isNull())
        qrvfuzz::broken("converted data the decoder refuses");
    if (qrvfuzz::decodeWithLibpng(*converted) != straight)
        qrvfuzz::broken("the converted PNG does not read as the decoded picture");
    const std::optional<QByteArray> again = PNGNormalizer::dataFromPNGData(*converted);
    if (!again || *again != *converted)
        qrvfuzz::broken("the converted PNG does not convert to itself");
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
