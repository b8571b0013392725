// The common face of the entries of the action list (watermark definitions
// and photo frames): whether it is switched on and the add-ons it hands the
// pipeline, in drawing order.
#pragma once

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
};

} // namespace qrv
