/*
 * Turns dialog templates, whose positions and sizes are in dialog units, into Qt widgets that
 * become children of a given dialog widget. DialogBaseUnits::of measures the dialog's font, and
 * toPixels scales each template rectangle by that measure. makeControl picks a Qt widget class for
 * each ControlKind and applies the template's style bits. buildDialog has to run first: it sets
 * the font and fixed size and returns the id-to-widget map, which buildAdditions then extends
 * while it reads the font back from the dialog. An up-down control can bind to the control created
 * just before it in template order.
 */
#include "wizard/qt/DialogBuilder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "wizard/qt/AppIcon.h"
#include "wizard/qt/SingleLineLabel.h"
#include "wizard/qt/UpDownControl.h"

namespace kestrova::ui {
namespace {

// Rounds to the nearest whole result by adding half the denominator before the integer division:
// value 10, numerator 7, denominator 4 gives (70 + 2) / 4 = 18, where plain division would give
// 17.
int mulDiv(int value, int numerator, int denominator) {
    return (value * numerator + denominator / 2) / denominator;
}

// Only this widget's palette changes; it starts from the widget's current palette, so its other
// roles and all other widgets keep their colours.
void markReadOnly(QWidget* edit) {
    // Read-only edits are drawn on the dialog's background, not on the white of input fields.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

// A static of less than two lines' height holds one line.
constexpr int kTwoLines = 16;  // dialog units

// The template height picks the label class. Height 8 gives a SingleLineLabel with no wrapping;
// height 24 gives a wrapping QLabel. Plain-text format keeps the template text from being read as
// markup.
QLabel* makeStatic(const ControlTemplate& c, QWidget* parent) {
    const QString text = QString::fromStdString(c.text);
    QLabel* label =
        c.height < kTwoLines ? new SingleLineLabel(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(c.height >= kTwoLines);
    label->setAlignment(Qt::AlignTop | ((c.style & kCentre) ? Qt::AlignHCenter : Qt::AlignLeft));
    // The sunken style replaces the alignment set above with centring on both axes, whatever the
    // centre bit says.
    if (c.style & kSunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
    }
    return label;
}

QWidget* makeEdit(const ControlTemplate& c, QWidget* parent) {
    // Multi-line edits wrap at the widget's width. With kVScroll the vertical scroll bar is always
    // shown; without it, it is never shown.
    if (c.style & kMultiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(c.style & kReadOnly);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
        if (c.style & kReadOnly) {
            markReadOnly(edit);
            // A read-only text can be selected and copied from the keyboard too, as from a
            // read-only edit of the platform the templates come from.
            edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(c.style & kReadOnly);
    if (c.style & kReadOnly) {
        markReadOnly(edit);
    } else {
        // The free-text fields are narrower than many of the names typed into them: the
        // tool tip shows the whole text.
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [edit](const QString& text) { edit->setToolTip(text); });
    }
    return edit;
}

// `previous` is used only by an up-down control with kAutoBuddy. qobject_cast gives null when
// previous is null (as buildAdditions passes) or is not a QLineEdit.
QWidget* makeControl(const ControlTemplate& c, QWidget* parent, QWidget* previous) {
    switch (c.kind) {
        case ControlKind::Static:
            return makeStatic(c, parent);
        case ControlKind::GroupBox:
            return new QGroupBox(QString::fromStdString(c.text), parent);
        case ControlKind::Edit:
            return makeEdit(c, parent);
        case ControlKind::PushButton: {
            // Return on a focused push button presses it, as in the dialogs of the platform
            // the templates come from; the dialog's default button takes Return elsewhere.
            auto* button = new QPushButton(QString::fromStdString(c.text), parent);
            button->setAutoDefault(true);
            return button;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            // One row at a time can be selected. With kVScroll the scroll bar shows only when
            // needed; without it, it never shows.
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
            return list;
        }
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox(parent);
            // The template's initial items are added in template order, before the page logic can
            // add its own.
            for (const std::string& item : c.initialItems) {
                combo->addItem(QString::fromStdString(item));
            }
            return combo;
        }
        case ControlKind::Icon: {
            auto* icon = new QLabel(parent);
            // The icon is drawn at 32 by 32 pixels, the size that buildDialog gives every Icon
            // control whatever its template size.
            icon->setPixmap(appIcon().pixmap(32, 32));
            return icon;
        }
        case ControlKind::UpDown: {
            auto* upDown = new UpDownControl(parent);
            if (c.style & kAutoBuddy) {
                upDown->setBuddy(qobject_cast<QLineEdit*>(previous), c.style & kSetBuddyInt,
                                 c.style & kArrowKeys);
            }
            return upDown;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            // A 0 to 100 range with no percentage text; QtDialogView::setRange and setPosition can
            // change both later.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
    }
    // Returns null for a kind that the switch does not list.
    return nullptr;
}

}  // namespace

// The advance of the 52 letters divided by 26 is twice the average letter width; adding 1 and
// halving rounds it to the nearest pixel. An advance of 364 pixels gives 364 / 26 = 14, then (14 +
// 1) / 2 = 7. The vertical unit base is the font's line height.
DialogBaseUnits DialogBaseUnits::of(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

// Horizontal values are in quarters of x and vertical values in eighths of y. With x = 7 and y =
// 16, the rectangle (10, 20, 50, 14) becomes left 18, top 40, width 88, height 28.
QRect DialogBaseUnits::toPixels(int left, int top, int width, int height) const {
    return QRect(mulDiv(left, x, 4), mulDiv(top, y, 8), mulDiv(width, x, 4), mulDiv(height, y, 8));
}

QSize DialogBaseUnits::toPixels(int width, int height) const {
    return QSize(mulDiv(width, x, 4), mulDiv(height, y, 8));
}

QFont dialogFont(const DialogTemplate& dialog) {
    // If this machine lacks the named family, the sans-serif hint lets Qt pick a sans-serif font
    // in its place.
    QFont font(QString::fromStdString(dialog.fontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialog.fontPointSize);
    return font;
}

// Null for an id that was never added.
QWidget* DialogControls::find(int id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// A linear search over all entries. The result 0 also stands for "not found", so buildDialog never
// registers a control whose id is 0.
int DialogControls::idOf(const QWidget* widget) const {
    for (const auto& [id, control] : byId_) {
        if (control == widget) return id;
    }
    return 0;
}

// Returns without changing anything when the template's id has no additions. Otherwise it replaces
// the fixed size set by buildDialog with the template height plus extraHeight. Unlike buildDialog,
// it gives no up-down a buddy, applies no drop-down or icon size correction, and registers every
// control, id 0 included.
void buildAdditions(const DialogTemplate& dialogTemplate, QWidget* dialog,
                    DialogControls& controls) {
    const DialogAdditions* additions = findDialogAdditions(dialogTemplate.id);
    if (!additions) return;
    // The units come from the font that buildDialog set on the dialog, so additions line up with
    // the template's own controls.
    const DialogBaseUnits units = DialogBaseUnits::of(dialog->font());
    dialog->setFixedSize(
        units.toPixels(dialogTemplate.width, dialogTemplate.height + additions->extraHeight));
    for (const ControlTemplate& c : additions->controls) {
        QWidget* widget = makeControl(c, dialog, nullptr);
        widget->setGeometry(units.toPixels(c.x, c.y, c.width, c.height));
        widget->setVisible(c.visible);
        widget->setObjectName(QStringLiteral("control%1").arg(c.id));
        controls.add(c.id, widget);
    }
}

DialogControls buildDialog(const DialogTemplate& dialogTemplate, QWidget* dialog) {
    const QFont font = dialogFont(dialogTemplate);
    dialog->setFont(font);
    const DialogBaseUnits units = DialogBaseUnits::of(font);
    dialog->setFixedSize(units.toPixels(dialogTemplate.width, dialogTemplate.height));

    DialogControls controls;
    // Updated after every control, registered or not, so an up-down always binds to the control
    // directly before it.
    QWidget* previous = nullptr;
    for (const ControlTemplate& c : dialogTemplate.controls) {
        QWidget* widget = makeControl(c, dialog, previous);
        QRect rect = units.toPixels(c.x, c.y, c.width, c.height);
        // The template's rectangle is kept as it is, except for the two kinds below.
        if (c.kind == ControlKind::DropDownList) {
            // The template's height is that of the dropped list; the box itself is one line.
            rect.setHeight(widget->sizeHint().height());
        } else if (c.kind == ControlKind::Icon) {
            rect.setSize(QSize(32, 32));
        }
        widget->setGeometry(rect);
        widget->setVisible(c.visible);
        // A control with id 0 is still created, placed and shown, but the view cannot reach it by
        // id.
        if (c.id != 0) {
            // The object name is the id with a prefix: id 1012 gives "control1012".
            widget->setObjectName(QStringLiteral("control%1").arg(c.id));
            controls.add(c.id, widget);
        }
        previous = widget;
    }
    return controls;
}

}  // namespace kestrova::ui
