/*
 * Holds two option dialogs that edit the Settings object directly. The JPEG sheet writes the
 * quality on every slider change and needs no OK. The TIFF sheet maps the stored option codes onto
 * combo rows when it opens and writes a new dictionary only in OnOK, so Cancel leaves the settings
 * untouched.
 */
#include "app/FormatOptionsSheets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "convert/Settings.h"

namespace qrv::app {

JPEGOptionsSheet::JPEGOptionsSheet(Settings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("JPEGOptionWindow"));
    setWindowTitle(QStringLiteral("JPEG Options"));
    setWindowModality(Qt::WindowModal);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(1, 100);
    m_slider->setAccessibleName(QStringLiteral("JPEG quality"));
    m_slider->setToolTip(QStringLiteral("Higher quality gives better pictures and larger files"));
    m_spin = new QSpinBox(this);
    m_spin->setRange(1, 100);
    m_spin->setSuffix(QStringLiteral(" %"));
    m_spin->setAccessibleName(QStringLiteral("JPEG quality"));
    // The stored quality is read as a fraction and rounded to a whole percent, e.g. 0.856 → 85.6 +
    // 0.5 → 86.
    const int quality = int(settings.jpegQuality() * 100.0 + 0.5);
    // Both controls get their values before the connections below exist, so showing the stored
    // value writes nothing back.
    m_slider->setValue(quality);
    m_spin->setValue(quality);
    // A two-way link between slider and spin box; it stops after one round because neither control
    // emits when set to the value it already has.
    connect(m_slider, &QSlider::valueChanged, m_spin, &QSpinBox::setValue);
    connect(m_spin, &QSpinBox::valueChanged, m_slider, &QSlider::setValue);
    // Only the slider writes the setting; spin box edits reach it through the slider link above.
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { m_settings.setJPEGQualityPercent(float(v)); });

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Smaller"), this));
    row->addWidget(m_slider, 1);
    row->addWidget(new QLabel(QStringLiteral("Better"), this));
    row->addWidget(m_spin);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, but it ends the dialog as accepted; the quality is
    // already stored either way.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Quality of the JPEG files:"), this));
    layout->addLayout(row);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

TIFFOptionsController::TIFFOptionsController(Settings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("TIFFOptionsController"));
    setWindowTitle(QStringLiteral("TIFF Options"));
    setWindowModality(Qt::WindowModal);

    m_bits = new QComboBox(this);
    m_bits->addItems({QStringLiteral("8 bits per sample"), QStringLiteral("16 bits per sample"),
                      QStringLiteral("32-bit floating point")});
    m_bits->setAccessibleName(QStringLiteral("TIFF sample depth"));
    m_compression = new QComboBox(this);
    m_compression->addItems({QStringLiteral("None"), QStringLiteral("LZW"), QStringLiteral("PackBits")});
    m_compression->setAccessibleName(QStringLiteral("TIFF compression"));
    m_byteOrder = new QComboBox(this);
    // A third row for the writer's own order, so that a stored "default" is
    // shown as such and kept by OK instead of turning into big-endian.
    m_byteOrder->addItems(
        {QStringLiteral("Little-endian (Intel)"), QStringLiteral("Big-endian (Motorola)"), QStringLiteral("Default")});
    m_byteOrder->setAccessibleName(QStringLiteral("TIFF byte order"));

    const QVariantMap options = settings.TIFFOptions();
    const int bits = options.value(QLatin1String(kTIFFBitsKey)).toInt();
    // 8 selects row 0, 16 row 1, and any other value, including a missing key (0), the
    // floating-point row.
    m_bits->setCurrentIndex(bits == 8 ? 0 : bits == 16 ? 1 : 2);
    // The stored compression codes 1, 5 and 32773 select the rows in list order; any other code
    // leaves the first row, "None", current.
    switch (options.value(QLatin1String(kTIFFCompressionKey)).toInt()) {
    case 1:
        m_compression->setCurrentIndex(0);
        break;
    case 5:
        m_compression->setCurrentIndex(1);
        break;
    case 32773:
        m_compression->setCurrentIndex(2);
        break;
    default:
        break;
    }
    const int order = options.value(QLatin1String(kTIFFByteOrderKey)).toInt();
    // 8192 selects row 0 and 0 (also a missing key) the "Default" row; any other value shows as
    // big-endian.
    m_byteOrder->setCurrentIndex(order == 8192 ? 0 : order == 0 ? 2 : 1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sample depth:"), m_bits);
    form->addRow(QStringLiteral("Compression:"), m_compression);
    form->addRow(QStringLiteral("Byte order:"), m_byteOrder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TIFFOptionsController::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TIFFOptionsController::OnOK()
{
    static const int kBits[] = {8, 16, 32};
    static const int kCompression[] = {1, 5, 32773};
    // Out-of-range indices, such as -1 from an empty combo, fall back to the first table entry.
    const int b = m_bits->currentIndex();
    const int c = m_compression->currentIndex();
    const int o = m_byteOrder->currentIndex();
    // Row 2 of the byte order writes 0, the value the constructor reads back as "Default", so
    // reopening and pressing OK keeps that choice.
    QVariantMap options{{QLatin1String(kTIFFBitsKey), kBits[b < 0 || b > 2 ? 0 : b]},
                        {QLatin1String(kTIFFCompressionKey), kCompression[c < 0 || c > 2 ? 0 : c]},
                        {QLatin1String(kTIFFByteOrderKey), o == 0   ? 8192
                                                           : o == 1 ? 16384
                                                                    : 0}};
    // The whole dictionary is replaced, with exactly the three keys.
    m_settings.setTIFFOptions(options);
    accept();
}

} // namespace qrv::app
