// fuzz-frameset: PhotoFrame::fromData on arbitrary bytes.
//
// Each input is read twice: as it is (mostly refused by the digest check),
// and with its last 16 bytes replaced by the digest of the rest, so the
// mutations reach the fields behind the check. A frame that reads must write
// a file that reads again and writes the same bytes.
#include <QCryptographicHash>

#include "FuzzSupport.h"
#include "frames/PhotoFrame.h"
#include "watermark/StorageEncoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(qrvfuzz::quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qrvfuzz::bytesOf(data, size);
    {
        qrv::PhotoFrame frame;
        frame.fromData(input);
    }

    QByteArray fixed = input.left(std::max<qsizetype>(0, input.size() - 16));
    fixed.append(qrv::md5Hash(fixed));
    qrv::PhotoFrame frame;
    qrv::SingleFrame marker;
    marker.left.margin = -12345.0f;
    frame.subFrames = {marker};
    if (!frame.fromData(fixed)) {
        if (frame.subFrames.size() != 1 || frame.subFrames.at(0).left.margin != -12345.0f)
            qrvfuzz::broken("a failed read changed the layers");
        return 0;
    }
    const QByteArray written = frame.toData();
    qrv::PhotoFrame again;
    if (!again.fromData(written))
        qrvfuzz::broken("a frame that was read does not read back after writing");
    if (again.subFrames.size() != frame.subFrames.size())
        qrvfuzz::broken("layer count changed by writing");
    if (again.toData() != written)
        qrvfuzz::broken("writing a frame read back gives other bytes");
    return 0;
}
