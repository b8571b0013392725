// The option sheets of the output page: the JPEG sheet (quality, stored under
// "JPEGQuality") and the TIFF sheet (sample depth, compression, byte order,
// stored as the TIFF options dictionary when confirmed). Both are
// window-modal on the wizard.
//
// Threading: main thread only.
#pragma once

#include <QDialog>

class QComboBox;
class QSlider;
class QSpinBox;

namespace qrv {
class Settings;
}

namespace qrv::app {

class JPEGOptionsSheet : public QDialog {
    Q_OBJECT
public:
    JPEGOptionsSheet(Settings& settings, QWidget* parent);
    QSlider* qualitySlider() const { return m_slider; }

private:
    Settings& m_settings;
    QSlider* m_slider = nullptr;
    QSpinBox* m_spin = nullptr;
};

class TIFFOptionsController : public QDialog {
    Q_OBJECT
public:
    TIFFOptionsController(Settings& settings, QWidget* parent);

    QComboBox* bitsChoice() const { return m_bits; }
    QComboBox* compressionChoice() const { return m_compression; }
    QComboBox* byteOrderChoice() const { return m_byteOrder; }

    // Stores the choices and closes with the result true.
    void OnOK();

private:
    Settings& m_settings;
    QComboBox* m_bits = nullptr;
    QComboBox* m_compression = nullptr;
    QComboBox* m_byteOrder = nullptr;
};

} // namespace qrv::app
