/*
 * Implements the page logic's DialogView over the widgets that DialogControls holds by id. Each
 * method finds the widget for an id, then tries the widget classes that dialog building creates,
 * one after another, and acts on the one that matches. An unknown id, or a control of a class a
 * method does not handle, changes nothing and reads as empty text, 0 or -1. Item and selection
 * changes run under a QSignalBlocker, so the widgets' own change signals stay silent while the
 * program edits them.
 */
#include "wizard/qt/QtDialogView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "wizard/qt/UpDownControl.h"

namespace kestrova::ui {
namespace {

QString toQt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Reads line edits, labels, plain-text edits, the current text of a combo box, and push buttons. A
// list box or an unknown id gives an empty string.
std::string QtDialogView::text(int id) const {
    QWidget* widget = controls_.find(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        return edit->toPlainText().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
    return {};
}

// Combo boxes and list boxes are left unchanged here; their contents go through the item methods.
void QtDialogView::setText(int id, const std::string& text) {
    QWidget* widget = controls_.find(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(toQt(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(toQt(text));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->setPlainText(toQt(text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(toQt(text));
    }
}

void QtDialogView::enable(int id, bool enabled) {
    if (QWidget* widget = controls_.find(id)) widget->setEnabled(enabled);
}

bool QtDialogView::isEnabled(int id) const {
    QWidget* widget = controls_.find(id);
    return widget && widget->isEnabled();
}

void QtDialogView::show(int id, bool visible) {
    if (QWidget* widget = controls_.find(id)) widget->setVisible(visible);
}

void QtDialogView::clearItems(int id) {
    QWidget* widget = controls_.find(id);
    // The blocker lifts at the end of the scope, so signals are back on once the items are gone.
    const QSignalBlocker quiet(widget);
    if (auto* list = qobject_cast<QListWidget*>(widget)) list->clear();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->clear();
}

// Items are added at the end, so the index of each item follows the order of the calls.
void QtDialogView::appendItem(int id, const std::string& text) {
    QWidget* widget = controls_.find(id);
    const QSignalBlocker quiet(widget);
    if (auto* list = qobject_cast<QListWidget*>(widget)) list->addItem(toQt(text));
    if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->addItem(toQt(text));
}

int QtDialogView::itemCount(int id) const {
    QWidget* widget = controls_.find(id);
    if (auto* list = qobject_cast<QListWidget*>(widget)) return list->count();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->count();
    return 0;
}

// An index out of range gives an empty string: QListWidget::item returns null for it, and combo
// boxes check the range here.
std::string QtDialogView::itemText(int id, int index) const {
    QWidget* widget = controls_.find(id);
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        const QListWidgetItem* item = list->item(index);
        return item ? item->text().toStdString() : std::string();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return index >= 0 && index < combo->count() ? combo->itemText(index).toStdString()
                                                    : std::string();
    }
    return {};
}

// An index out of range clears the selection. For example, -1 on a list of three rows removes both
// the selection and the current row, and a combo box shows no item.
void QtDialogView::selectItem(int id, int index) {
    QWidget* widget = controls_.find(id);
    const QSignalBlocker quiet(widget);
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (index >= 0 && index < list->count()) {
            list->setCurrentRow(index);
        } else {
            list->clearSelection();
            list->setCurrentRow(-1);
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

// A list's current row counts only while it is also selected, so a row that is current but
// unselected reads as -1.
int QtDialogView::selectedItem(int id) const {
    QWidget* widget = controls_.find(id);
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        const QListWidgetItem* item = list->currentItem();
        return item && item->isSelected() ? list->row(item) : -1;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentIndex();
    return -1;
}

// Up-down controls are matched with dynamic_cast and progress bars with qobject_cast; other
// controls ignore the range.
void QtDialogView::setRange(int id, int low, int high) {
    QWidget* widget = controls_.find(id);
    if (auto* upDown = dynamic_cast<UpDownControl*>(widget)) upDown->setRange(low, high);
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) bar->setRange(low, high);
}

void QtDialogView::setPosition(int id, int position) {
    QWidget* widget = controls_.find(id);
    if (auto* upDown = dynamic_cast<UpDownControl*>(widget)) upDown->setPosition(position);
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) bar->setValue(position);
}

// Gives 0 for any control that is neither an up-down nor a progress bar.
int QtDialogView::position(int id) const {
    QWidget* widget = controls_.find(id);
    if (auto* upDown = dynamic_cast<UpDownControl*>(widget)) return upDown->position();
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) return bar->value();
    return 0;
}

void QtDialogView::setFocus(int id) {
    // As from the keyboard, so that the control shows that it has the focus.
    if (QWidget* widget = controls_.find(id)) widget->setFocus(Qt::TabFocusReason);
}

// Gives 0 when nothing has the focus, when the focus is outside this dialog, or when the focused
// widget has no registered id.
int QtDialogView::focusedControl() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && dialog_.isAncestorOf(focus) ? controls_.idOf(focus) : 0;
}

void QtDialogView::setCaption(const std::string& caption) {
    dialog_.setWindowTitle(toQt(caption));
}

void QtDialogView::showDialog() {
    dialog_.show();
}

}  // namespace kestrova::ui
