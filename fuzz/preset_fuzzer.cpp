// fuzz-preset: loadPresentsFromData on arbitrary bytes. Presets embed whole
// frame and watermark files, so this reaches both readers through a third.
//
// Each input is read as it is and again with a fresh digest. A preset that
// reads must save to a file that loads the same number of actions.
#include <QTemporaryDir>

#include "FuzzSupport.h"
#include "watermark/ActionList.h"
#include "watermark/StorageEncoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(qrvfuzz::quiet);
    qrvfuzz::startApplication(); // fonts of the embedded watermarks
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qrvfuzz::bytesOf(data, size);
    QList<std::shared_ptr<qrv::Action>> actions;
    qrv::loadPresentsFromData(input, actions);
    actions.clear();

    QByteArray fixed = input.left(std::max<qsizetype>(0, input.size() - 16));
    fixed.append(qrv::md5Hash(fixed));
    if (!qrv::loadPresentsFromData(fixed, actions))
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.acp"));
    if (!qrv::savePresentsTo(actions, path))
        qrvfuzz::broken("a preset that was read cannot be saved");
    QList<std::shared_ptr<qrv::Action>> again;
    if (!qrv::loadPresents(path, again) || again.size() != actions.size())
        qrvfuzz::broken("a saved preset does not load the same actions");
    return 0;
}
