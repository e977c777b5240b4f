#pragma once
// A meeting's card schema: a one-page visual summary a language model writes from
// the transcript (a title, key figures and up to eight cards on a three-column
// grid), its request, the tolerant reading of the model's answer held against the
// transcript, and its HTML page. Also the questions asked about a meeting.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/LLM/RichiestaLLM.hpp"
#include "Fondamenta/Uuid.hpp"

namespace cervello {

struct Riunione;

struct SchemaRiunione {
  using Data = std::chrono::system_clock::time_point;

  enum class Icona { argomento, persone, soldi, calendario, documento, attivita, idea, rischio, legale, tecnica, luogo, consegna };
  enum class Colore { azzurro, verde, giallo, rosso, viola, grigio };
  enum class Tema { chiaro, scuro };

  struct Numero {
    std::string valore;
    std::optional<std::string> didascalia;
    bool operator==(const Numero&) const = default;
    std::string html() const;
    // "valore" (at most 24 characters, holding a number character) and "didascalia" (100).
    static std::optional<Numero> daRisposta(const nlohmann::json& o);
  };
  struct Riquadro {
    std::string titolo;
    std::string testo;
    bool operator==(const Riquadro&) const = default;
  };
  struct Attivita {
    std::string chi;
    std::vector<std::string> cose;
    bool operator==(const Attivita&) const = default;
  };
  struct Scheda {
    std::string titolo;
    Icona icona = Icona::argomento;
    Colore colore = Colore::grigio;
    int larghezza = 1;  // columns, 1 to 3
    std::optional<std::string> stato;
    std::optional<std::string> testo;
    std::optional<Numero> numero;
    std::optional<std::vector<Riquadro>> riquadri;
    std::optional<std::vector<std::string>> punti;
    std::optional<std::string> citazione;
    std::optional<std::vector<Attivita>> attivita;
    std::optional<double> da;  // seconds into the recording
    bool operator==(const Scheda&) const = default;

    std::string html(bool conLink) const;
    // Nothing to show but the title (and the status).
    bool vuota() const;
    static std::optional<Scheda> daRisposta(const nlohmann::json& o, double durata);
  };

  std::optional<std::string> etichetta;
  std::string titolo;
  std::optional<std::string> sottotitolo;
  std::optional<std::vector<Numero>> numeri;
  std::vector<Scheda> schede;
  Data creatoIl{};
  std::int64_t versioneTrascrizione = 0;
  std::optional<std::int64_t> tolti;
  bool operator==(const SchemaRiunione&) const = default;

  static constexpr std::size_t massimoSchede = 8;
  static constexpr std::size_t massimoNumeri = 4;
  static constexpr std::size_t massimoPunti = 6;
  static constexpr std::size_t massimoRiquadri = 3;

  // ---- request ----
  // `lingua`: the language of the schema's texts; none: the meeting's own.
  static RichiestaLLM richiesta(const Riunione& r, const std::optional<std::string>& lingua);

  // ---- page ----
  static std::vector<std::string> dettagli(const Riunione& r);
  std::string paginaHTML(LinguaDettatura lingua, bool perImmagine, std::optional<Tema> tema,
                         const std::vector<std::string>& dettagli) const;

  // ---- answer ----
  // None when the answer holds no readable schema with at least one card.
  static std::optional<SchemaRiunione> daRisposta(std::string_view risposta, const Riunione& r, Data creatoIl,
                                                  std::int64_t versione);
  static std::optional<std::string> testoPulito(const nlohmann::json* v, std::size_t lunghezza);
  static std::optional<std::vector<std::string>> elencoPulito(const nlohmann::json* v, std::size_t massimo,
                                                              std::size_t lunghezza);
  static std::optional<double> secondiDaOra(std::string_view testo);
  // Removes what the transcript does not bear out and counts it in `tolti`.
  void verifica(std::string_view trascrizione);
  static std::vector<std::string> cifre(std::string_view testo);
  static std::vector<std::string> frasi(std::string_view testo);
  using Numeri = std::unordered_set<std::string>;
  static bool cifraDetta(std::string_view token, const Numeri& numeri);
  static bool valoreDetto(std::string_view valore, const Numeri& numeri);
  static std::optional<std::string> testoVerificato(const std::optional<std::string>& testo, const Numeri& numeri,
                                                    std::int64_t& tolti);
  static std::optional<std::vector<std::string>> elencoVerificato(const std::optional<std::vector<std::string>>& elenco,
                                                                  const Numeri& numeri, std::int64_t& tolti);
  // Cards with things to do last; every grid row filled by widening cards.
  void disponi();
};

std::string_view nome(SchemaRiunione::Icona i);
std::string_view nome(SchemaRiunione::Colore c);
std::string_view nome(SchemaRiunione::Tema t);
template <>
std::optional<SchemaRiunione::Icona> da<SchemaRiunione::Icona>(std::string_view nome);
template <>
std::optional<SchemaRiunione::Colore> da<SchemaRiunione::Colore>(std::string_view nome);
template <>
std::optional<SchemaRiunione::Tema> da<SchemaRiunione::Tema>(std::string_view nome);
std::vector<SchemaRiunione::Icona> tutteIcone();
std::vector<SchemaRiunione::Colore> tuttiColori();
// The icon's shapes inside a 24-unit SVG box.
std::string_view svg(SchemaRiunione::Icona i);

// Stored form: strict; optional keys left out when absent.
void to_json(nlohmann::json& j, const SchemaRiunione::Numero& v);
void from_json(const nlohmann::json& j, SchemaRiunione::Numero& v);
void to_json(nlohmann::json& j, const SchemaRiunione::Riquadro& v);
void from_json(const nlohmann::json& j, SchemaRiunione::Riquadro& v);
void to_json(nlohmann::json& j, const SchemaRiunione::Attivita& v);
void from_json(const nlohmann::json& j, SchemaRiunione::Attivita& v);
void to_json(nlohmann::json& j, const SchemaRiunione::Scheda& v);
void from_json(const nlohmann::json& j, SchemaRiunione::Scheda& v);

struct DomandaRiunione {
  fondamenta::Uuid id;
  std::string domanda;
  std::string risposta;
  std::chrono::system_clock::time_point creataIl{};
  bool operator==(const DomandaRiunione&) const = default;
};

// A question on its own, as the meeting record stores it: for the trash.
void to_json(nlohmann::json& j, const DomandaRiunione& d);
void from_json(const nlohmann::json& j, DomandaRiunione& d);

}  // namespace cervello
