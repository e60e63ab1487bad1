#pragma once

class QAction;
class TForm1;

// The publisher of the running panel, a child of the window ("Publisher"): it listens to the
// core and the event log from the start, with the settings kept by the settings window
// (off unless the operator turned it on). The action opens the settings window
// ("PublishWindow"), made at the first use.
void AttachPublish(TForm1 &form, QAction *action);
