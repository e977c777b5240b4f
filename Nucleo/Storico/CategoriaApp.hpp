#pragma once
// The category of a target application, for the daily counts and the styles.
#include <optional>
#include <string>
#include <string_view>

namespace nucleo {

enum class CategoriaApp { prompt, messaggi, lavoro, email, documenti, altro };

std::string_view nome(CategoriaApp);
// From fixed lists of identifiers and, for browsers, words of the window title.
CategoriaApp classifica(const std::optional<std::string>& bundleID, const std::optional<std::string>& titoloFinestra);

}  // namespace nucleo
