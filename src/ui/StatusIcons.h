// The status pictures of the conversion's progress list, drawn in code so
// they follow the palette and stay sharp at any device pixel ratio: a
// turning circle of dots while a file is converted (several frames shown in
// turn), then a check mark (converted), a curved arrow (replaced), a skip
// sign (skipped) or a cross (failed).
//
// Threading: main thread only (the pictures are made once and shared).
#pragma once

#include <QPixmap>

namespace qrv::ui {

// Frames of the turning picture of status 0.
inline constexpr int kStatusSpinnerFrames = 8;

// The picture of a per-file status code (0 converting, 1 converted,
// 2 replaced, 3 skipped, 4 failed); a null pixmap for any other code.
// `frame` chooses the turning picture's frame (taken modulo the count).
QPixmap statusIcon(int code, int frame = 0, int size = 16, qreal devicePixelRatio = 1.0);

} // namespace qrv::ui
