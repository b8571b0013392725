// The histogram box of the information panel: one filled curve per colour
// channel (grey; red, green, blue; or cyan, magenta, yellow, black), drawn
// bottom first at opacity 0.6 so overlapping curves show through, inside a
// thin border. Without a histogram only the empty box is drawn.
//
// Threading: main thread only; the histogram is computed elsewhere and handed
// over as a value.
#pragma once

#include <QWidget>
#include <optional>

#include "imaging/Histogram.h"

namespace qrv::ui {

class HistogramView : public QWidget {
    Q_OBJECT
public:
    explicit HistogramView(QWidget* parent = nullptr);

    // Rebuilds the curves from `histogram`; none clears them (the last
    // histogram given is still kept).
    void setupWithHistogram(const std::optional<Histogram>& histogram);

    // The type codes of the curves drawn, bottom first (1 grey … 8 black).
    QList<int> layerTypes() const;
    const std::optional<Histogram>& histogram() const { return m_histogram; }

    QSize sizeHint() const override { return {280, 140}; }
    QSize minimumSizeHint() const override { return {120, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Histogram> m_histogram; // the last one given
    QVector<HistogramLayer> m_layers;     // what is drawn now
};

} // namespace qrv::ui
