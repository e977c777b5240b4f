#pragma once
// The input devices through which XTEST injects synthetic events: their raw
// events are someone's synthetic keys, not the user's.
#include <cstdint>
#include <set>

#include <xcb/xcb.h>

namespace piattaforma {

// Device ids whose name holds "XTEST"; empty when the query fails.
std::set<std::uint16_t> dispositiviXTest(xcb_connection_t* c);

}  // namespace piattaforma
