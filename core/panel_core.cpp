#include "core/panel_core.h"

#include <cstring>
#include <type_traits>

namespace tc {

static_assert(std::is_trivially_copyable_v<SharedState>, "cleared byte by byte");

PanelCore::PanelCore(QObject *parent) : QObject(parent) {
    std::memset(static_cast<void *>(&m_state), 0, sizeof m_state);
}

} // namespace tc
