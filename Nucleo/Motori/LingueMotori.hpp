#pragma once
// Which dictation languages the installed speech engines serve, and what the user
// is told about it: the local speech service serves the languages of its model's
// token table, the system recogniser those of its installed models.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/LinguaDettatura.hpp"

namespace nucleo {

// The header of a speech model's token table ("velanto-vocabolario 1", then
// "nome …", "lingue …", "primo-speciale …").
struct TabellaToken {
  std::string nome;
  std::vector<std::string> lingue;

  // Nothing when the file is missing, is not a token table or names no language.
  static std::optional<TabellaToken> leggi(const std::filesystem::path& file);
  // The token table that goes with a model file: "vocabolario.txt" beside it.
  static std::filesystem::path di(const std::filesystem::path& modello);
  bool operator==(const TabellaToken&) const = default;
};

struct LingueMotori {
  // The speech service's model: none while it is not installed (not known yet).
  std::optional<TabellaToken> servizio;
  // Whether there is a speech service at all.
  bool conServizio = false;
  // The system recogniser's languages (ISO 639 codes); empty when it cannot stand in.
  std::vector<std::string> riserva;

  // The engines' names as the user knows them that transcribe `lingua`.
  std::vector<std::string> motoriPer(cervello::LinguaDettatura lingua) const;
  // Every engine's languages are known (none are without an engine to ask).
  bool note() const;
  // True only when every engine is known and none transcribes `lingua`.
  bool nonServita(cervello::LinguaDettatura lingua) const;
  // The first dictation language some engine transcribes; none when the engines
  // are not all known yet or serve none.
  std::optional<cervello::LinguaDettatura> servita() const;
  bool operator==(const LingueMotori&) const = default;
};

// "l'italiano", "l'inglese".
std::string nomeLingua(cervello::LinguaDettatura lingua);
// "Italiano", "English" as the language picker names them.
std::string etichettaLingua(cervello::LinguaDettatura lingua);
// The picker's row: "English · Whisper, PocketSphinx", "Italiano · nessun motore installato".
std::string rigaLingua(const LingueMotori& lingue, cervello::LinguaDettatura lingua);
// "Nessun motore installato trascrive l'italiano", when that is so.
std::optional<std::string> avvisoLingua(const LingueMotori& lingue, cervello::LinguaDettatura lingua);
// The start notice: the warning and where to change it.
std::optional<std::string> avvisoLinguaAllAvvio(const LingueMotori& lingue, cervello::LinguaDettatura lingua);
// The first start's notice when the language was chosen for the engines.
std::string avvisoLinguaScelta(cervello::LinguaDettatura scelta, cervello::LinguaDettatura predefinita);
// "Qui la dettatura trascrive solo l'inglese", when the engines are known and
// serve exactly one of the dictation languages.
std::optional<std::string> avvisoSoloLingua(const LingueMotori& lingue);
// The same for the engines that take a dictation now: while the speech service's
// model is not known yet (on a first start, while it installs) the system
// recogniser alone does, so its languages are the ones transcribed.
std::optional<std::string> avvisoSoloLinguaOra(const LingueMotori& lingue);
// A dictation whose transcript came back empty though the recording held clear
// speech: the language may be one no engine here transcribes.
std::string avvisoVuotoConVoce(const LingueMotori& lingue);
// Whether 16 kHz samples hold clear speech: at least 0.3 s of 20 ms frames louder
// than a quiet room (RMS above 0.02), so silence and hum stay "nothing heard".
bool conVoceChiara(const std::vector<float>& campioni);
// The language code of a BCP-47 identifier: "en-US" → "en".
std::string codiceLingua(std::string_view bcp47);

// The system recogniser's name for the user, and the speech service's.
inline constexpr const char* nomeRiconoscitoreVisibile = "PocketSphinx";
inline constexpr const char* nomeServizioVisibile = "Whisper";
// The name the user knows for a stored engine label: "apple-…" → "PocketSphinx",
// "mlx-whisper" and "parakeet" → "Whisper"; anything else as it is.
std::string nomeMotoreVisibile(std::string_view etichetta);
// The done notice of a dictation the fallback engine wrote ("Scritto da
// PocketSphinx al posto di Whisper"); none when the main engine wrote it.
std::optional<std::string> avvisoRiserva(const std::string& motore, const std::vector<std::string>& note);

}  // namespace nucleo
