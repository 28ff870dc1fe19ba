#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace kestrova::ui {

// An up-down control: two arrow buttons beside a buddy edit that step an integer position
// within a range. Before each move it asks deltaPos (current position, step); returning
// false refuses the move. Without deltaPos a move stops at the ends of the range.
class UpDownControl final : public QWidget {
  public:
    explicit UpDownControl(QWidget* parent = nullptr);

    void setRange(int low, int high);
    int low() const { return low_; }
    int high() const { return high_; }
    int position() const { return position_; }
    // Sets the position, held within the range, and writes it into the buddy if asked to.
    void setPosition(int position);

    void setBuddy(QLineEdit* buddy, bool setsBuddyInt, bool arrowKeys);
    QLineEdit* buddy() const { return buddy_; }

    // One click of the up (+1) or down (-1) arrow.
    void step(int delta);

    std::function<bool(int position, int delta)> deltaPos;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* buddy_ = nullptr;
    bool setsBuddyInt_ = false;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

}  // namespace kestrova::ui
