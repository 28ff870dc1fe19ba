#pragma once

#include <QLabel>

namespace kestrova::ui {

// A static of one line: it never wraps, so no word goes to a second line that its rectangle
// cannot show. Text wider than the control ends in "…" and the tool tip shows it whole; a
// font taller than the template's (a style sheet, a larger desktop font) makes the control
// taller rather than cutting the letters.
class SingleLineLabel final : public QLabel {
  public:
    explicit SingleLineLabel(const QString& text, QWidget* parent = nullptr);

    // The text as drawn: the whole text, or its beginning and "…".
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void fitHeight();
};

}  // namespace kestrova::ui
