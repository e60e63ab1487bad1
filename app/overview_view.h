#pragma once

class QAction;
class TForm1;

// The station overview behind the tools menu's 总览. Its poller is made here, at the panel's
// start, from the settings, so that the other stations are read (and their events logged)
// whether or not the window was ever opened; the window is built at the first press.
void AttachOverview(TForm1 &form, QAction *action);

// The overview's station list was changed in the settings elsewhere (the wizard's 加入总览):
// the poller and the window take it.
void ReloadOverviewStations(TForm1 &form);
