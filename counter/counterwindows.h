#pragma once

// The counter's windows as the rest of the program opens them: the openers
// the main window registers in the window links at start.

#include <functional>

class QDialog;
class QWidget;

namespace rp::counter {

// "Прийом телефону", modally.
void showIntake(QWidget *parent);
// Runs a window that another counter window opens (the pickers, the
// new-product request, the edit after the duplicate question) modally.
// Tests install a handler that drives the window instead of a modal loop.
void execModal(QDialog &dialog);
void setModalHandler(std::function<void(QDialog &)> handler);

// Sets ShowIntake, ShowIntakeEdit and ShowIssue of the window links.
void registerWindows();

} // namespace rp::counter
