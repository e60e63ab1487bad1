#pragma once
#include "monitor/shared_state.h"

// The one shared state of the panel, beside the main window: every byte zero at program start,
// alive for the whole run, touched only on the user-interface thread.
tc::SharedState &PanelState();

// Back to all zero; for tests that run several windows in one process.
void ResetPanelState();
