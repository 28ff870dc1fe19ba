#include "wizard/qt/QtMessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace kestrova::ui {

void QtMessageBoxes::prepare(QMessageBox& box, const platform::MessageBoxRequest& request) {
    // Plain text always: a path or an instrument's reply holding "<b>" or "&lt;" would
    // otherwise be taken for markup and shown altered.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.text));
    box.setWindowTitle(QString::fromStdString(request.caption));
    switch (request.icon) {
        case platform::Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case platform::Icon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case platform::Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case platform::Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    switch (request.buttons) {
        case platform::Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case platform::Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case platform::Buttons::YesNo:
            // No Cancel here: Escape and the close box answer No, the safe answer.
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    // A box sizes itself to its text; a caption wider than that would be cut in the title
    // bar. The layout gets a row as wide as the caption needs (set last: the box rebuilds
    // its layout when its icon or buttons change).
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(captionWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

int QtMessageBoxes::captionWidth(const QString& caption) {
    // Title bars draw their caption in a bold face, beside the window's icon and its
    // buttons: room for four title-bar glyphs of 28 pixels, plus a fifth of the text.
    QFont font = QApplication::font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(caption);
    return text + text / 5 + 4 * 28;
}

platform::Answer QtMessageBoxes::answerOf(QMessageBox::StandardButton clicked,
                                          platform::Buttons buttons) {
    switch (clicked) {
        case QMessageBox::Ok:
            return platform::Answer::Ok;
        case QMessageBox::Cancel:
            return platform::Answer::Cancel;
        case QMessageBox::Yes:
            return platform::Answer::Yes;
        case QMessageBox::No:
            return platform::Answer::No;
        default:
            break;
    }
    switch (buttons) {
        case platform::Buttons::Ok:
            return platform::Answer::Ok;
        case platform::Buttons::OkCancel:
            return platform::Answer::Cancel;
        case platform::Buttons::YesNo:
            return platform::Answer::No;
    }
    return platform::Answer::Cancel;
}

platform::Answer QtMessageBoxes::show(const platform::MessageBoxRequest& request) {
    QWidget* owner = resolveOwner_ ? resolveOwner_(request.owner) : nullptr;
    QMessageBox box(owner);
    prepare(box, request);
    box.exec();
    return answerOf(box.standardButton(box.clickedButton()), request.buttons);
}

}  // namespace kestrova::ui
