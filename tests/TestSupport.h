// Shared helpers for the test suite: the corpus folder, scratch folders and
// reading metadata back with exiftool.
#pragma once

#include <QDir>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

#include "convert/FileConversion.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qrvtest {

// Folder of real-world sample files kept beside the repository.
QString corpusDir();
// Path of a corpus file, relative to corpusDir().
QString corpusFile(const QString& relative);
// True when the corpus folder is present.
bool haveCorpus();

// Conversion parameters that fit into a w × h box (the other values default).
qrv::ConversionParameters boxParams(int w, int h);

// Reads every tag of `path` with `exiftool -json -n -G1` (numbers unformatted)
// and returns the object for that file; empty when exiftool failed.
QJsonObject exiftool(const QString& path, const QStringList& extraArgs = {});

// Runs a program and returns its exit code; output is captured into `out`.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 120000);

// Gives a test a home folder of its own, with Qt's test-mode locations under
// it, so the program's data folders are private to the test even when tests
// run in parallel processes. Restores everything when it goes.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

} // namespace qrvtest

#define QRV_REQUIRE_CORPUS()                                                                                           \
    do {                                                                                                               \
        if (!qrvtest::haveCorpus())                                                                                    \
            GTEST_SKIP() << "sample corpus not found at " << qrvtest::corpusDir().toStdString();                       \
    } while (0)
