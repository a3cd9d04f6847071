// The form layer's hooks for tests: what a user would do (a click, a right-click, a key), and a
// look at message boxes and menus as they open. Tests only: the program's units use ui.h alone.
// Everything here is GUI-thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace ui {

// A click as the user would make it: a check box toggles (and raises its handler), a button
// raises its handler. A hidden or disabled one does nothing.
void click(CheckBox& box);
void click(Button& button);

// A right-click on the control, as the user would make it. The control's own menu opens, or
// where it has none (labels, group boxes), its form's context menu.
void rightClick(Control& control);

// Called once a box is open, with its title, text and whether it is the error box; the handler
// may close it with closeOpenMessageBox().
struct MessageBoxInfo {
    std::string title;
    std::string text;
    bool error = false;
};
void setMessageBoxObserver(std::function<void(const MessageBoxInfo&)> observer);
void closeOpenMessageBox();

// Called once a menu is open, with its items' captions; the handler may choose an item with
// chooseMenuItem(index), or close the menu with -1.
void setMenuObserver(std::function<void(const std::vector<std::string>& captions)> observer);
void chooseMenuItem(int index);

// A key pressed as the user would, while `form` is the active window, at its control that has
// the focus (the form itself when none has): "Enter", "Escape", "Space", "Tab", "Up", "Down", or
// one of these or a letter or digit after "Shift+", "Ctrl+", "Alt+" or several of them ("Alt+U"
// for a mnemonic, "Ctrl+O" for a shortcut, "Ctrl+Shift+Tab").
void pressKey(Form& form, const std::string& key);

}  // namespace ui
