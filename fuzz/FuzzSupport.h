// Shared set-up of the fuzz targets: a quiet log, and a stop that libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace qrvfuzz {

// Damaged inputs make the readers and image plugins log on every run; the
// log would drown libFuzzer's own output.
inline void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Fonts need a GUI application; images and the readers do not. One is made
// once, on the offscreen platform, for the targets that need it.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "qrv-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
}

[[noreturn]] inline void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace qrvfuzz
