// The common face of the entries of the action list (watermark definitions
// and photo frames): whether it is switched on and the add-ons it hands the
// pipeline, in drawing order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "imaging/AddOn.h"

namespace qrv {

class Action {
public:
    virtual ~Action() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual QString name() const = 0;
    // The class name stored in preset files ("WatermarkWrapper", "PhotoFrame").
    virtual QString className() const = 0;
    // The add-ons this action draws with, in order.
    virtual QList<std::shared_ptr<AddOn>> array() const = 0;
    // An independent copy (its add-ons too): a conversion job draws with
    // copies taken when it starts, so the window may show and edit the
    // originals meanwhile and each worker draws with objects of its own.
    virtual std::shared_ptr<Action> clone() const = 0;

    // The definition file behind the action, so the action list can be
    // remembered and stored in presets without knowing the kinds. An action
    // that has no file answers with failures and empty data.
    virtual bool readFromFile(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
    // The whole definition file's bytes (with its own checksum).
    virtual QByteArray toData() const { return {}; }
    virtual bool fromData(const QByteArray& data)
    {
        Q_UNUSED(data);
        return false;
    }
    // The file the action was read from or saved to; empty when none.
    virtual QString actionFilePath() const { return {}; }
};

} // namespace qrv
