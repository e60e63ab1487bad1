#include "app/panel_state.h"

#include <cstring>
#include <type_traits>

namespace {
// Static storage: zero-initialised before main runs, so neither the entry nor the window's
// creation has to clear it.
tc::SharedState g_panelState;
} // namespace

tc::SharedState &PanelState() { return g_panelState; }

static_assert(std::is_trivially_copyable_v<tc::SharedState>, "cleared byte by byte");

// Every byte, padding included, as at program start.
void ResetPanelState() { std::memset(static_cast<void *>(&g_panelState), 0, sizeof g_panelState); }
