#pragma once

#include "grid/memorygrid.h"

#include <QString>

#include <functional>

// The reference dictionaries: copies of seven small tables of the server,
// loaded once at login and read-only afterwards. Each has a sorted index on
// its "id" column, so IndexFind answers by key; Locate finds by name.
rp::grid::TMemoryGrid &DatabaseDict();     // id (int64), cod, name
rp::grid::TMemoryGrid &EngineerDict();     // id, name
rp::grid::TMemoryGrid &ReasonDict();       // id, name, ptype (text: "1" execution, "2" non-execution)
rp::grid::TMemoryGrid &ManufacturerDict(); // id, name, kn
rp::grid::TMemoryGrid &SellerFirmDict();   // id, name, adres, town, telefon
rp::grid::TMemoryGrid &ModelDict();        // id, name, model_cod (the manufacturer's id)
rp::grid::TMemoryGrid &DeviceTypeDict();   // id, name

// How the load goes: the status text of the dictionary being loaded, and
// the rows loaded of its total (position 0 … total − 1). Called once before
// each dictionary and then per chunk of rows, so a window can show it and
// let events through without slowing the load down.
using DictionaryProgress = std::function<void(const QString &status, int position, int total)>;

// Loads all seven, in order, and finds DB_COD of the user context. A failing
// statement throws DbError.
void loadDictionaries(const DictionaryProgress &progress = {});
