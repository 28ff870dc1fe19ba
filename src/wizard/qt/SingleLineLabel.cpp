/*
 * Shows a label on one line, cutting overlong text at the right with an ellipsis and offering the
 * whole text as a tooltip. The widget keeps itself at least one text line tall whenever its font,
 * style or size changes.
 */
#include "wizard/qt/SingleLineLabel.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kestrova::ui {

SingleLineLabel::SingleLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(false);
}

QString SingleLineLabel::shownText() const {
    // The cut depends on the contents width, so it changes as the label is resized.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void SingleLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    // Only the shortened text is drawn, in place of QLabel's own painting of the full text.
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

void SingleLineLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitHeight();
}

void SingleLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fitHeight();
}

bool SingleLineLabel::event(QEvent* event) {
    // The whole text when the control shows only its beginning.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void SingleLineLabel::fitHeight() {
    // The frame is whatever the height spends outside the contents.
    const int frame = height() - contentsRect().height();
    const int needed = fontMetrics().height() + frame;
    // The height only grows to fit a line of text and is never shrunk.
    if (height() < needed) resize(width(), needed);
}

}  // namespace kestrova::ui
