#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <map>

#include "wizard/pages/DialogTemplate.h"

class QWidget;

namespace kestrova::ui {

// The dialog base units of a font: the average width of its letters and its height, in
// pixels. One horizontal dialog unit is a quarter of the width, one vertical unit an eighth
// of the height.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;

    static DialogBaseUnits of(const QFont& font);
    QRect toPixels(int x, int y, int width, int height) const;
    QSize toPixels(int width, int height) const;
};

// The font a template names, as close as this machine has it.
QFont dialogFont(const DialogTemplate& dialog);

// The controls made from one template, reached by their numeric ids.
class DialogControls {
  public:
    QWidget* find(int id) const;
    // The id of this control, or 0 when it is none of them.
    int idOf(const QWidget* widget) const;
    template <class T>
    T* get(int id) const {
        return static_cast<T*>(find(id));
    }
    void add(int id, QWidget* widget) { byId_[id] = widget; }

  private:
    std::map<int, QWidget*> byId_;
};

// Gives `dialog` the template's font and size and creates the template's controls as its
// children, in template order, at the template's positions converted from dialog units.
// Controls created without the visible style start hidden.
DialogControls buildDialog(const DialogTemplate& dialogTemplate, QWidget* dialog);

// Adds the dialog's additions (if it has any) below the controls of its template: the dialog
// grows, and the new controls join `controls`.
void buildAdditions(const DialogTemplate& dialogTemplate, QWidget* dialog,
                    DialogControls& controls);

}  // namespace kestrova::ui
