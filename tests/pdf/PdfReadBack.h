// Reading a written PDF back for the tests: qpdf for its structure (pages,
// boxes, content operators, image dictionaries and stream bytes, the
// information dictionary, encryption) and pdftoppm for a few rendered pixels.
#pragma once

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

struct PdfReadBack {
    // Throws QPDFExc when the file cannot be opened (a wrong password included).
    explicit PdfReadBack(const QString& path, const QByteArray& password = {})
    {
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData(), password.isEmpty() ? nullptr : password.constData());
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
