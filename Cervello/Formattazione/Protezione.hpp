#pragma once
// Code, web addresses and (on request) e-mail addresses taken out of a text
// while a pass runs, as placeholders U+E000 index U+E001, and put back after it.
#include <string>
#include <string_view>
#include <vector>

namespace cervello::Regole {

struct Protetto {
  std::string testo;               // with placeholders
  std::vector<std::string> pezzi;  // the saved spans, by index
};

Protetto proteggi(std::string_view testo, bool conEmail);
// A placeholder whose index names no saved span stays as it is.
std::string ripristina(std::string_view testo, const std::vector<std::string>& pezzi);

}  // namespace cervello::Regole
