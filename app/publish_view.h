#pragma once

class QAction;
class TForm1;

// The tools menu's "发布" over the panel's publisher (TForm1::Services), which listens to the
// core and the event log from the start with the settings kept by the settings window (off
// unless the operator turned it on): it gives the publisher the window's station box and opens
// the settings window ("PublishWindow"), made at the first use.
void AttachPublish(TForm1 &form, QAction *action);
