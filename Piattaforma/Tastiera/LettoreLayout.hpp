#pragma once
// Reading the layout over a connection the caller already holds (the key thread's).
#include <optional>
#include <string>

#include "Piattaforma/Tastiera/LayoutTastiera.hpp"

struct xcb_connection_t;

namespace piattaforma {

std::optional<LayoutTastiera> leggiLayout(xcb_connection_t* c, std::string* errore);

}  // namespace piattaforma
