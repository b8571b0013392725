// What the definition editors' tests share: a private home (so the
// definition folders are the test's own), empty libraries restored
// afterwards, a scripted alert controller, choosers answered by the test,
// and a helper that acts on the next modal window once it is up.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "ScriptedAlertController.h"
#include "TestSupport.h"
#include "frames/PhotoFrame.h"
#include "platform/DefinitionFolders.h"
#include "ui/Choosers.h"
#include "watermark/ActionLibrary.h"
#include "watermark/Watermark.h"
#include "watermark/WatermarkLibrary.h"

namespace qrvtest {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_watermarks = qrv::availableWatermarks();
        m_frames = qrv::availablePhotoFrames();
        qrv::availableWatermarks().clear();
        qrv::availablePhotoFrames().clear();
        alerts = std::make_shared<ScriptedAlertController>();
        qrv::AlertController::setController(alerts);
        m_choosers = qrv::ui::choosers();
        // A chooser the test did not answer must not open a real dialog.
        qrv::ui::choosers() = qrv::ui::Choosers{};
    }
    void TearDown() override
    {
        qrv::ui::choosers() = m_choosers;
        qrv::AlertController::setController(nullptr);
        qrv::availableWatermarks() = m_watermarks;
        qrv::availablePhotoFrames() = m_frames;
    }

    // The names of the files in a definition folder.
    static QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Runs `act` on the first visible window of type T as soon as one is
    // shown (from the event loop the editor's own exec() runs).
    template <typename T> static void whenShown(std::function<void(T*)> act)
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                    timer->stop();
                    timer->deleteLater();
                    act(t);
                    return;
                }
            }
        });
        timer->start();
    }

    PrivateHome home;
    std::shared_ptr<ScriptedAlertController> alerts;

private:
    QList<std::shared_ptr<qrv::WatermarkWrapper>> m_watermarks;
    QList<std::shared_ptr<qrv::PhotoFrame>> m_frames;
    qrv::ui::Choosers m_choosers;
};

// A w × h picture of one colour.
inline QImage plainImage(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Within a step or two of rounding per channel.
inline bool nearColor(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
}

} // namespace qrvtest
