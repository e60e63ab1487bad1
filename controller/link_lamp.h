#pragma once

namespace tc {

// What the link lamp should do after an event.
enum class LinkLamp { Unchanged, Lit, Dark };

} // namespace tc
