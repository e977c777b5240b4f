#pragma once
// What the live analysis of a meeting keeps in its record: the recognised
// voices, the translation settings and the translated sentences it hands back.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Canale.hpp"

namespace cervello {

struct VoceRiunione {
  Canale canale = Canale::io;
  bool sonoIo = false;
  std::optional<int> numero;        // person number of numbered labels
  std::optional<std::string> nome;  // given by the user
  bool operator==(const VoceRiunione&) const = default;
};

struct ImpostazioniTraduzione {
  std::vector<std::string> colonne;  // target language codes
  std::string mia;
  bool accesa = false;
  // `mia` only stands for the interface's language: the user named none. It
  // says nothing of what the microphone speaks.
  bool miaPresunta = false;
  bool operator==(const ImpostazioniTraduzione&) const = default;
};

struct FraseTradotta {
  int indice = 0;  // of its segment
  std::string testo;
  std::optional<std::string> lingua;
  std::map<std::string, std::string> traduzioni;
  bool operator==(const FraseTradotta&) const = default;
};

}  // namespace cervello
