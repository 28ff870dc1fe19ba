#pragma once

#include <QMessageBox>
#include <functional>

#include "platform/MessageBoxes.h"

class QWidget;

namespace kestrova::ui {

// Message boxes as QMessageBox, each owned by the window that the request's owner names.
class QtMessageBoxes final : public platform::MessageBoxes {
  public:
    using OwnerResolver = std::function<QWidget*(platform::Owner)>;

    void setOwnerResolver(OwnerResolver resolver) { resolveOwner_ = std::move(resolver); }
    platform::Answer show(const platform::MessageBoxRequest& request) override;

    // Builds the box a request shows, unexecuted, at least as wide as its caption needs.
    static void prepare(QMessageBox& box, const platform::MessageBoxRequest& request);
    // The width a window needs to show this caption whole in its title bar.
    static int captionWidth(const QString& caption);
    // The answer of a box closed with `clicked`; a box closed without a button answers as
    // its safest button does (Cancel, No, or OK for a box that has only OK).
    static platform::Answer answerOf(QMessageBox::StandardButton clicked,
                                     platform::Buttons buttons);

  private:
    OwnerResolver resolveOwner_;
};

}  // namespace kestrova::ui
