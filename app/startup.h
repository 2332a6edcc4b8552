#pragma once

class QApplication;

// The program's title, set once at start. No display name is set: the
// window system would add it to every caption (" — Ривен Портал").
void setUpApplication(QApplication &app);

// The program's ways out that do not pass through its windows: a desktop
// logout (SIGTERM) rolls back, closes the connection and ends the program
// normally; when the display goes away, the window system library ends the
// program with exit(), on which the connection is rolled back and closed too.
void setUpShutdown();
