/*
 * Keeps a dialog template's controls as records keyed by id and plays the user's actions into the
 * connected page. The constructor copies the template plus any front-end additions and links an
 * auto-buddy up-down to the control listed just before it. The user actions type, click, choose
 * and step must first pass takesInput. Each then changes the record and calls the page's matching
 * notification, so the page reads the new state through the DialogView methods. For an id the
 * dialog does not hold, those methods do nothing or answer empty, false, 0 or -1.
 */
#include "ScriptedDialog.h"

#include <algorithm>
#include <cstdlib>

#include "wizard/pages/CWizardPage.h"

namespace kestrova::ui::testing {

ScriptedDialog::ScriptedDialog(int dialogId) {
    const DialogTemplate* dialog = findDialogTemplate(dialogId);
    if (!dialog) return;
    caption_ = dialog->caption;
    int previous = 0;
    // The template's controls and those a front end adds below them.
    std::vector<ControlTemplate> all = dialog->controls;
    if (const DialogAdditions* additions = findDialogAdditions(dialogId)) {
        all.insert(all.end(), additions->controls.begin(), additions->controls.end());
    }
    for (const ControlTemplate& c : all) {
        // Controls with id 0 are not stored and so cannot be addressed, and a repeated id
        // overwrites the earlier record.
        if (c.id != 0) {
            Control control;
            control.kind = c.kind;
            control.text = c.text;
            control.visible = c.visible;
            control.items = c.initialItems;
            if (c.kind == ControlKind::UpDown && (c.style & kAutoBuddy) &&
                (c.style & kSetBuddyInt)) {
                // The buddy is the control listed right before the up-down in the combined list,
                // so an addition's first up-down can pair with the template's last control; when
                // that control has id 0 the buddy stays 0, meaning none.
                control.buddy = previous;
            }
            controls_[c.id] = control;
        }
        previous = c.id;
    }
}

ScriptedDialog::Control* ScriptedDialog::find(int id) {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

const ScriptedDialog::Control* ScriptedDialog::find(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

std::string ScriptedDialog::selectedText(int id) const {
    const Control& c = controls_.at(id);
    return c.selected >= 0 ? c.items.at(static_cast<std::size_t>(c.selected)) : std::string();
}

bool ScriptedDialog::takesInput(int id) const {
    const Control* c = find(id);
    // Needs connect to have run, the control to exist and be enabled and shown, and the sheet's
    // flag to be clear at the moment of the action.
    return page_ && c && c->enabled && c->visible && !(inputBlocked_ && *inputBlocked_);
}

bool ScriptedDialog::type(int id, const std::string& text) {
    if (!takesInput(id)) return false;
    // The text is stored before the notification so the page's handler reads what was typed.
    find(id)->text = text;
    page_->onTextEdited(id);
    return true;
}

bool ScriptedDialog::click(int id) {
    if (!takesInput(id)) return false;
    focused_ = id;
    page_->onClicked(id);
    return true;
}

bool ScriptedDialog::choose(int id, const std::string& item) {
    if (!takesInput(id)) return false;
    Control& c = *find(id);
    const auto it = std::find(c.items.begin(), c.items.end(), item);
    // Only an exact item match counts; otherwise the page is not told and the selection stays as
    // it was.
    if (it == c.items.end()) return false;
    c.selected = static_cast<int>(it - c.items.begin());
    page_->onSelectionChange(id);
    return true;
}

bool ScriptedDialog::step(int id, int delta) {
    if (!takesInput(id)) return false;
    Control& c = *find(id);
    if (c.buddy != 0) {
        // The number the buddy shows is the position to step from.
        const std::string& shown = find(c.buddy)->text;
        char* end = nullptr;
        const long value = std::strtol(shown.c_str(), &end, 10);
        // Only a whole decimal number inside the range replaces the stored position: with range
        // 0..100 a buddy showing "7" makes it 7, while "", "7x" or "150" keep the previous
        // position.
        if (!shown.empty() && *end == '\0' && value >= c.low && value <= c.high) {
            c.position = static_cast<int>(value);
        }
    }
    // The page can veto the step, and then neither the position nor the buddy changes; otherwise
    // from 7 with delta +1 the position becomes 8 and the buddy shows "8".
    if (!page_->onDeltaPos(id, c.position, delta)) return false;
    setPosition(id, c.position + delta);
    return true;
}

std::string ScriptedDialog::text(int id) const {
    const Control* c = find(id);
    if (!c) return {};
    if (c->kind == ControlKind::DropDownList) {
        // A drop-down list answers with its selected item rather than its stored text, and with no
        // selection the answer is empty.
        return c->selected >= 0 ? c->items[static_cast<std::size_t>(c->selected)] : std::string();
    }
    return c->text;
}

void ScriptedDialog::setText(int id, const std::string& text) {
    if (Control* c = find(id)) c->text = text;
}

void ScriptedDialog::enable(int id, bool enabled) {
    Control* c = find(id);
    if (!c) return;
    c->enabled = enabled;
    // A disabled control loses the keyboard, and nothing else takes it.
    if (!enabled && focused_ == id) focused_ = 0;
}

bool ScriptedDialog::isEnabled(int id) const {
    const Control* c = find(id);
    return c && c->enabled;
}

void ScriptedDialog::show(int id, bool visible) {
    if (Control* c = find(id)) c->visible = visible;
}

void ScriptedDialog::clearItems(int id) {
    if (Control* c = find(id)) {
        c->items.clear();
        c->selected = -1;
    }
}

void ScriptedDialog::appendItem(int id, const std::string& text) {
    if (Control* c = find(id)) c->items.push_back(text);
}

int ScriptedDialog::itemCount(int id) const {
    const Control* c = find(id);
    return c ? static_cast<int>(c->items.size()) : 0;
}

std::string ScriptedDialog::itemText(int id, int index) const {
    const Control* c = find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
    return c->items[static_cast<std::size_t>(index)];
}

void ScriptedDialog::selectItem(int id, int index) {
    Control* c = find(id);
    if (!c) return;
    // Any index outside the items, such as -1 or itemCount, clears the selection to -1.
    c->selected = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
}

int ScriptedDialog::selectedItem(int id) const {
    const Control* c = find(id);
    return c ? c->selected : -1;
}

void ScriptedDialog::setRange(int id, int low, int high) {
    if (Control* c = find(id)) {
        // Reversed bounds are swapped: setRange(id, 10, 0) stores low 0 and high 10.
        c->low = std::min(low, high);
        c->high = std::max(low, high);
    }
}

void ScriptedDialog::setPosition(int id, int position) {
    Control* c = find(id);
    if (!c) return;
    // With range 0..10, setPosition(id, 15) stores 10 and the buddy shows "10".
    c->position = std::clamp(position, c->low, c->high);
    if (c->buddy != 0) find(c->buddy)->text = std::to_string(c->position);
}

int ScriptedDialog::position(int id) const {
    const Control* c = find(id);
    return c ? c->position : 0;
}

void ScriptedDialog::setFocus(int id) {
    const Control* c = find(id);
    // A disabled control cannot take focus; the request is ignored and the focus stays where it
    // was.
    if (c && c->enabled) focused_ = id;
}

}  // namespace kestrova::ui::testing
