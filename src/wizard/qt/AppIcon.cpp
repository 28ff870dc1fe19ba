/*
 * Paints the application icon in code at 16, 32 and 48 pixels and bundles the sizes into one
 * QIcon, so Qt can pick the closest size for each use.
 */
#include "wizard/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrova::ui {
namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32 by 32 grid, scaled to the requested size.
    painter.scale(size / 32.0, size / 32.0);
    // A chip with pins, and an arrow into it: new firmware going into an instrument.
    painter.setPen(QPen(QColor(60, 60, 60), 1.2));
    for (int i = 0; i < 4; ++i) {
        const double y = 10 + i * 4;
        painter.drawLine(QPointF(4, y), QPointF(8, y));
        painter.drawLine(QPointF(24, y), QPointF(28, y));
    }
    painter.setBrush(QColor(40, 70, 120));
    // Drawn after the pins, so the body's outline covers their inner ends.
    painter.drawRoundedRect(QRectF(8, 6, 16, 22), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 190, 40));
    QPainterPath arrow;
    arrow.moveTo(13, 2);
    arrow.lineTo(19, 2);
    arrow.lineTo(19, 12);
    arrow.lineTo(23, 12);
    arrow.lineTo(16, 20);
    arrow.lineTo(9, 12);
    arrow.lineTo(13, 12);
    arrow.closeSubpath();
    painter.drawPath(arrow);
    return pixmap;
}

}  // namespace

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace kestrova::ui
