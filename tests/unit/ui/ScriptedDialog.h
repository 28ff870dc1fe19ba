#pragma once

#include <map>
#include <string>
#include <vector>

#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/DialogView.h"

namespace kestrova::ui {
class CWizardPage;
}

namespace kestrova::ui::testing {

// A dialog without windows: the controls of a template as plain records, in the states
// the page logic leaves them. The user's actions (typing, clicking, choosing, stepping)
// reach the page's notifications as a desktop would send them: only to a control that is
// enabled and shown, and not at all while the sheet blocks input.
class ScriptedDialog final : public DialogView {
  public:
    struct Control {
        ControlKind kind = ControlKind::Static;
        std::string text;
        bool enabled = true;
        bool visible = true;
        std::vector<std::string> items;
        int selected = -1;
        int low = 0, high = 100, position = 0;
        int buddy = 0;  // the edit an up-down writes its position into, or 0
    };

    explicit ScriptedDialog(int dialogId);

    // The page that gets the user's actions; inputBlocked is read before each one.
    void connect(CWizardPage& page, const bool& inputBlocked) {
        page_ = &page;
        inputBlocked_ = &inputBlocked;
    }

    const Control& at(int id) const { return controls_.at(id); }
    std::vector<std::string> items(int id) const { return controls_.at(id).items; }
    // The selected item's text, or empty.
    std::string selectedText(int id) const;
    bool shown(int id) const { return controls_.at(id).visible; }
    const std::string& caption() const { return caption_; }
    bool dialogShown() const { return dialogShown_; }

    // The user's actions; false when the control did not take it.
    bool type(int id, const std::string& text);
    bool click(int id);
    bool choose(int id, const std::string& item);
    // One click of an up-down's arrow: +1 up, -1 down.
    bool step(int id, int delta);
    void focus(int id) { focused_ = id; }

    // DialogView
    std::string text(int id) const override;
    void setText(int id, const std::string& text) override;
    void enable(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void show(int id, bool visible) override;
    void clearItems(int id) override;
    void appendItem(int id, const std::string& text) override;
    int itemCount(int id) const override;
    std::string itemText(int id, int index) const override;
    void selectItem(int id, int index) override;
    int selectedItem(int id) const override;
    void setRange(int id, int low, int high) override;
    void setPosition(int id, int position) override;
    int position(int id) const override;
    void setFocus(int id) override;
    int focusedControl() const override { return focused_; }
    void setCaption(const std::string& caption) override { caption_ = caption; }
    void showDialog() override { dialogShown_ = true; }

  private:
    Control* find(int id);
    const Control* find(int id) const;
    bool takesInput(int id) const;

    std::map<int, Control> controls_;
    std::string caption_;
    bool dialogShown_ = false;
    int focused_ = 0;
    CWizardPage* page_ = nullptr;
    const bool* inputBlocked_ = nullptr;
};

}  // namespace kestrova::ui::testing
