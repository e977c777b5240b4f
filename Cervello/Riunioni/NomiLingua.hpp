#pragma once
// How the report and question prompts name the language to write in.
#include <string>
#include <string_view>

namespace cervello::NomiLingua {

// The English name from the language table, or the code as it is.
std::string inglese(std::string_view codice);
// The Italian name in lower case (the code upper-cased, then lowered, when unknown).
std::string italianoMinuscolo(std::string_view codice);
// English name (native name), or Italian name in lower case (native name).
std::string conNativo(std::string_view codice, bool italiano);

}  // namespace cervello::NomiLingua
