#pragma once

class QWidget;

namespace norvak::ui {

// A press on a button (`AppButton`) takes the keyboard from the field being typed in: the button lets the
// field go before its action runs, and on a page that holds the focus itself Qt has already handed the
// press to the page around the button, which takes no keyboard of its own. A dialog that the press opens,
// at once or when a reply comes (保存 → "案例已删除"), gives the keyboard back to that field when it closes.
// The watcher that follows the keyboard for this is asked for by every button and installed once.
void watchKeyboardTakenByButtons();

// A button is about to let the keyboard of `focused` go.
void noteKeyboardLetGoByButton(QWidget* focused);

// The widget that had the keyboard of `window` before a button's press took it, while nothing has taken
// the keyboard since (or only the page around the button did, by that press); null otherwise.
QWidget* keyboardBeforeButton(const QWidget* window);

}  // namespace norvak::ui
