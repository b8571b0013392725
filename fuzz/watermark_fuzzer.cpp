// fuzz-watermark: WatermarkWrapper::fromData on arbitrary bytes, in both the
// current and the older layout.
//
// Each input is read as it is and again with a fresh digest, so mutations
// reach the fields behind the checksum. A definition that reads must write a
// file that reads again and writes the same bytes.
#include "FuzzSupport.h"
#include "watermark/StorageEncoding.h"
#include "watermark/Watermark.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(qrvfuzz::quiet);
    qrvfuzz::startApplication(); // fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qrvfuzz::bytesOf(data, size);
    {
        qrv::WatermarkWrapper definition;
        definition.fromData(input);
    }
    QByteArray fixed = input.left(std::max<qsizetype>(0, input.size() - 16));
    fixed.append(qrv::md5Hash(fixed));
    qrv::WatermarkWrapper definition;
    if (!definition.fromData(fixed))
        return 0;
    const QByteArray written = definition.toData();
    qrv::WatermarkWrapper again;
    if (!again.fromData(written))
        qrvfuzz::broken("a definition that was read does not read back after writing");
    if (again.toData() != written)
        qrvfuzz::broken("writing a definition read back gives other bytes");
    return 0;
}
