#pragma once
// Texts the pill's views derive from a phase's text.
#include <string>
#include <string_view>

namespace nucleo {

// One-line preview of a text not pasted: its non-empty lines joined by one space,
// the first 80 characters, without spaces or tabs at either end.
std::string anteprima(std::string_view testo);

// A message longer than 50 characters is drawn smaller, on up to two lines.
bool messaggioLungo(std::string_view testo);

}  // namespace nucleo
