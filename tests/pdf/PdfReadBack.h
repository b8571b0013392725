// Reading a written PDF back for the tests: qpdf for its structure (pages,
// boxes, content operators, image dictionaries and stream bytes, the
// information dictionary, encryption) and pdftoppm for a few rendered pixels.
// Every file read back is first checked whole by `qpdf --check` (cross-reference
// table, object syntax, stream lengths, every stream decoded, page contents
// parsed): a file that libqpdf opens leniently but that is damaged fails the
// test that wrote it.
#pragma once

#include <gtest/gtest.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "TestSupport.h"

namespace qrvtest {

// What `qpdf --check` finds wrong with the file at `path` (its errors and
// warnings), or an empty string when it passes. The password opens an
// encrypted file.
inline QString pdfCheckProblems(const QString& path, const QByteArray& password = {})
{
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + QString::fromUtf8(password);
    args << path;
    QByteArray output;
    const int code = runProgram(QStringLiteral("qpdf"), args, &output);
    if (code == -1)
        return QStringLiteral("qpdf cannot be run: install the package qpdf (scripts/install-deps.sh)");
    // 0: no problem; 2: errors; 3: warnings only. Both are faults of the writer.
    if (code == 0)
        return {};
    return QStringLiteral("qpdf --check %1 exited with %2:\n%3").arg(path).arg(code).arg(QString::fromUtf8(output));
}

// A non-fatal failure of the running test when the file does not pass `qpdf --check`.
inline void expectValidPdf(const QString& path, const QByteArray& password = {})
{
    const QString problems = pdfCheckProblems(path, password);
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

struct PdfReadBack {
    // Throws QPDFExc when the file cannot be opened (a wrong password
    // included); a file that opens must also pass `qpdf --check`.
    explicit PdfReadBack(const QString& path, const QByteArray& password = {})
    {
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData(), password.isEmpty() ? nullptr : password.constData());
        expectValidPdf(path, password);
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
            pages.push_back(page.getObjectHandle());
    }

    static QByteArray bytes(const std::shared_ptr<Buffer>& buffer)
    {
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }

    QRectF box(int page, const char* key)
    {
        QPDFObjectHandle a = pages.at(size_t(page)).getKey(key);
        if (!a.isArray() || a.getArrayNItems() != 4)
            return {};
        const double x0 = a.getArrayItem(0).getNumericValue();
        const double y0 = a.getArrayItem(1).getNumericValue();
        return QRectF(x0, y0, a.getArrayItem(2).getNumericValue() - x0, a.getArrayItem(3).getNumericValue() - y0);
    }

    // The page's content stream, decoded; empty when it has none.
    QByteArray content(int page)
    {
        QPDFObjectHandle c = pages.at(size_t(page)).getKey("/Contents");
        return c.isStream() ? bytes(c.getStreamData()) : QByteArray();
    }

    // The page's image, a null handle when it has none.
    QPDFObjectHandle image(int page)
    {
        QPDFObjectHandle xobjects = pages.at(size_t(page)).getKey("/Resources").getKey("/XObject");
        return xobjects.isDictionary() ? xobjects.getKey("/Im0") : QPDFObjectHandle::newNull();
    }

    QString info(const char* key)
    {
        QPDFObjectHandle v = pdf.getTrailer().getKey("/Info").getKey(key);
        return v.isString() ? QString::fromStdString(v.getUTF8Value()) : QString();
    }

    QPDF pdf;
    std::vector<QPDFObjectHandle> pages;
};

inline bool havePdfRenderer()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Page `page` (from 1) rendered at `dpi`; a null image when it failed.
inline QImage renderPage(const QString& pdf, int page, int dpi = 20, const QString& password = {})
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QStringList args{QStringLiteral("-r"), QString::number(dpi),  QStringLiteral("-png"), QStringLiteral("-singlefile"),
                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),   QString::number(page)};
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    args << pdf << prefix;
    if (runProgram(QStringLiteral("pdftoppm"), args) != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

} // namespace qrvtest

#define QRV_REQUIRE_PDF_RENDERER()                                                                                     \
    do {                                                                                                               \
        if (!qrvtest::havePdfRenderer())                                                                               \
            GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";                                               \
    } while (0)
