#pragma once

#include "grid/memorygrid.h"

class QLabel;
class QProgressBar;

// The reference dictionaries: copies of seven small tables of the server,
// loaded once at login and read-only afterwards. Each has a sorted index on
// its "id" column, so IndexFind answers by key; Locate finds by name.
rp::grid::TMemoryGrid &DatabaseDict();   // id (int64), cod, name
rp::grid::TMemoryGrid &EngineerDict();   // id, name
rp::grid::TMemoryGrid &ReasonDict();     // id, name, ptype (text: "1" execution, "2" non-execution)
rp::grid::TMemoryGrid &ManufacturerDict(); // id, name, kn
rp::grid::TMemoryGrid &SellerFirmDict(); // id, name, adres, town, telefon
rp::grid::TMemoryGrid &ModelDict();      // id, name, model_cod (the manufacturer's id)
rp::grid::TMemoryGrid &DeviceTypeDict(); // id, name

// Loads all seven, showing each one's name in the status line and its
// progress in the bar, and finds DB_COD of the user context.
void loadDictionaries(QLabel *status, QProgressBar *gauge);
