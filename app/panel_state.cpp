#include "app/panel_state.h"

namespace {
// Static storage: zero-initialised before main runs, so neither the entry nor the window's
// creation has to clear it.
tc::SharedState g_panelState;
} // namespace

tc::SharedState &PanelState() { return g_panelState; }

void ResetPanelState() { g_panelState = tc::SharedState{}; }
