#pragma once

#include <QCoreApplication>
#include <QLabel>

// Shows a step's text in the login window's status line and lets the window
// repaint before the step goes on.
inline void showStatus(QLabel *status, const QString &text)
{
    status->setText(text);
    status->repaint();
    QCoreApplication::processEvents();
}
