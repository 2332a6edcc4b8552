#pragma once

class QLabel;
class QProgressBar;

// Copies the seven reference tables of the server into the program's
// dictionaries and finds DB_COD, showing progress in the login window.
void loadDictionaries(QLabel *status, QProgressBar *gauge);
