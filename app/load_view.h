#pragma once
#include <cstdint>

class QAction;
class TForm1;
namespace tc {
class OverviewWindow;
}

// The loads behind the tools menu's 炉次. The load manager is made here at the panel's start,
// beside the record (its files in the record's folder, under "loads"): it takes every stored
// reading of the panel's station and of the overview's stations, and the event log's lines,
// and takes up the loads a crash left open, whether or not the window was ever opened. With the
// record switched off at the start the entry is greyed out.
void AttachLoads(TForm1 &form, QAction *action);

// The overview window's row menu 开始炉次 opens the load window for that row's station.
void ConnectLoadStart(TForm1 &form, tc::OverviewWindow &overview);

// Opens (or raises) the load window with the start form on station (0: as it was).
void OpenLoads(TForm1 &form, uint8_t station = 0);
