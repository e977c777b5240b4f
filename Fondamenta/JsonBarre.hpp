#pragma once
// JSON text with every "/" written as "\/", the form some of the system's files keep.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace fondamenta {

std::string scriviJsonConBarre(const nlohmann::json& valore, int rientro = -1);

}  // namespace fondamenta
