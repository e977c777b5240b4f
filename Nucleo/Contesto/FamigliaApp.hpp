#pragma once
// The family of an application, for waking its accessibility tree.
#include <optional>
#include <string_view>

namespace nucleo {

enum class FamigliaApp { electron, chromium, altra };
std::string_view nome(FamigliaApp);
std::optional<FamigliaApp> famigliaDa(std::string_view);

}  // namespace nucleo
