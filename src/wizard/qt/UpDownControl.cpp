/*
 * Stacks two arrow tool buttons and feeds their clicks, and the buddy's Up and Down keys when
 * asked, into step. step starts from the buddy's number, lets deltaPos refuse the move, clamps to
 * the range and writes through setPosition. Call setRange before setPosition: the position is
 * clamped only when it is set, so a later, narrower range leaves it outside.
 */
#include "wizard/qt/UpDownControl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrova::ui {

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {up_, down_}) {
        button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
        // Holding a button repeats clicked, one step each time.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Ignored lets the two buttons split whatever height the control gets, whatever their size
        // hints say.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDownControl::setRange(int low, int high) {
    // Bounds may come in either order: setRange(10, 2) gives 2 to 10.
    low_ = std::min(low, high);
    high_ = std::max(low, high);
}

void UpDownControl::setPosition(int position) {
    position_ = std::clamp(position, low_, high_);
    if (buddy_ && setsBuddyInt_) buddy_->setText(QString::number(position_));
}

void UpDownControl::setBuddy(QLineEdit* buddy, bool setsBuddyInt, bool arrowKeys) {
    buddy_ = buddy;
    setsBuddyInt_ = setsBuddyInt;
    if (buddy_ && arrowKeys) buddy_->installEventFilter(this);
}

void UpDownControl::step(int delta) {
    if (!isEnabled()) return;
    if (buddy_ && setsBuddyInt_) {
        // The buddy's number is the position to step from, as the user sees it.
        bool ok = false;
        const int shown = buddy_->text().toInt(&ok);
        // Text that is not a number, or lies outside the range, leaves position_ as it was.
        if (ok && shown >= low_ && shown <= high_) position_ = shown;
    }
    if (deltaPos && !deltaPos(position_, delta)) return;
    const int next = std::clamp(position_ + delta, low_, high_);
    // At an end nothing is written: at 100, 100 + 1 clamps to 100, which equals the position.
    if (next != position_) setPosition(next);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrova::ui
