// Cursor drags on a shown viewer, as the mouse gives them.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "viewer/frmWaveDataView.h"

namespace viewertest {

// Drags cursor 2 of the viewer's first strip with the mouse from column `from` to column `to`: a
// press, a move with the button held and a release.
inline void DragCursor2(frmWaveDataView& v, int from, int to) {
    const int y = v.geometry().ChCenter(0);
    QTest::mousePress(v.picWaveGraph, Qt::LeftButton, {}, QPoint(from, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(to, y), v.picWaveGraph->mapToGlobal(QPointF(to, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.picWaveGraph, &move);
    QTest::mouseRelease(v.picWaveGraph, Qt::LeftButton, {}, QPoint(to, y));
}

}  // namespace viewertest
