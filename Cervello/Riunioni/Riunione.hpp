#pragma once
// The record of one meeting: identity, title, times, language, participants, the
// transcript of both channels, reports, notes, pauses, voices, synchronisation
// state, folder and origin. A plain value: built, copied, compared and encoded on
// any thread; stored by the archive as "nota.json".
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Cervello/Riunioni/Appunto.hpp"
#include "Cervello/Riunioni/Canale.hpp"
#include "Cervello/Riunioni/LinguaCanale.hpp"
#include "Cervello/Riunioni/SchemaRiunione.hpp"
#include "Cervello/Riunioni/SegmentoRiunione.hpp"
#include "Cervello/Riunioni/VoceRiunione.hpp"
#include "Fondamenta/Uuid.hpp"

namespace cervello {

struct RigaTrascrizione;
struct RigaRiunione;
namespace PassataDefinitiva {
struct Esito;
}
namespace CorrezioneFuzzy {
struct Indice;
}

struct Riunione {
  using Data = std::chrono::system_clock::time_point;

  enum class Stato { registrazione, trascrizione, riassunto, pronta };
  enum class Condivisione { privata, team };

  // The forty stored fields, in their order.
  fondamenta::Uuid id;
  std::string titolo;
  bool titoloFisso = false;
  Data inizio{};
  double durata = 0;
  std::optional<std::string> app;
  LinguaDettatura lingua = LinguaDettatura::it;
  std::vector<Partecipante> partecipanti;
  std::optional<std::string> nomeIo;
  std::optional<std::string> nomeAltri;
  std::vector<SegmentoRiunione> segmenti;  // in the order added
  std::string riassunto;
  Stato stato = Stato::registrazione;
  std::map<std::string, std::int64_t> trascrittoFino;  // per channel raw value, samples
  std::map<std::string, double> ritardo;               // per channel raw value, seconds
  Condivisione condivisione = Condivisione::privata;
  std::optional<Data> sincronizzataIl;
  std::optional<std::string> idServer;
  std::optional<std::string> link;
  std::optional<std::string> eventoCalendario;
  std::optional<std::string> nota;
  bool tieniAudio = false;
  std::optional<std::vector<Rapporto>> rapporti;
  std::optional<fondamenta::Uuid> rapportoPrincipale;
  std::optional<SchemaRiunione> schema;
  std::optional<std::vector<TrattoSchermo>> schermo;
  std::optional<std::vector<Appunto>> appunti;
  std::optional<std::vector<Pausa>> pause;
  std::optional<std::int64_t> versioneTrascrizione;
  std::optional<ImpostazioniTraduzione> traduzione;
  std::optional<std::map<std::string, LinguaCanale>> lingueCanali;
  std::optional<std::vector<DomandaRiunione>> domande;
  std::optional<std::map<std::string, std::int64_t>> rifinitoFino;
  std::optional<std::vector<VoceRiunione>> voci;
  std::optional<bool> vociDalVivo;
  std::optional<std::string> luogo;
  std::optional<std::string> azienda;
  std::optional<fondamenta::Uuid> cartella;
  std::optional<std::string> origine;
  std::optional<std::string> fileOrigine;

  bool operator==(const Riunione&) const = default;

  static constexpr const char* origineImportata = "importata";
  static constexpr std::size_t massimoFileOrigine = 255;
  static constexpr int campioniAlSecondo = 16000;

  // A recorded meeting: `stato` registrazione, `rifinitoFino` an empty map when
  // the meeting gets the final pass.
  static Riunione registrata(fondamenta::Uuid id, std::string titolo, Data inizio, LinguaDettatura lingua,
                             std::optional<std::string> app, std::vector<Partecipante> partecipanti, bool titoloFisso,
                             Condivisione condivisione, bool tieniAudio, bool rifinitura);
  // A meeting made from an imported file: `stato` trascrizione, `origine` "importata".
  static Riunione importataDa(fondamenta::Uuid id, std::string titolo, Data inizio,
                              const std::optional<std::string>& file, double durata, LinguaDettatura lingua,
                              bool tieniAudio, std::optional<std::string> nomeIo,
                              std::optional<fondamenta::Uuid> cartella);

  bool importata() const;
  // Share of channel io transcribed, 0 to 1.
  double avanzamentoTrascrizione() const;
  // Whether the transcript is final: riassunto, pronta, or trascrizione without a final pass to come.
  bool trascrizioneDefinitiva() const;

  // Speaker names; the fixed labels follow `lingua`.
  std::string nomeCanale(Canale c) const;
  std::string nomeVoce(int indice) const;
  std::string nomeMio() const;
  std::string nomeParlante(const SegmentoRiunione& s) const;
  // "Persona N" / "Speaker N".
  static std::string etichettaPersona(int n, LinguaDettatura lingua);
  // The cleaned last path component of an imported file, at most 255 characters.
  static std::optional<std::string> nomeFileOrigine(std::string_view testo);

  // Screen spans. `file`: the movie of the span, when not "schermo.mov".
  void apriTrattoSchermo(double t, std::optional<std::string> file = std::nullopt);
  void chiudiTrattoSchermo(double t);
  bool schermoRegistratoA(double t) const;
  // The meeting's screen movies in the order their spans come, each with the
  // meeting time of its first span: the movie's own time zero shows that moment
  // (its first frame), and its later spans follow on its timeline as on the meeting's.
  struct FilmatoSchermo {
    std::string file;
    double da = 0;
    bool operator==(const FilmatoSchermo&) const = default;
  };
  static constexpr const char* filmatoPrincipale = "schermo.mov";
  std::vector<FilmatoSchermo> filmatiSchermo() const;

  // ---- channel language ----
  using Probabilita = std::map<std::string, double>;
  // "en" for an English meeting, else "it".
  std::string codiceLingua() const;
  // The language the microphone is taken to speak: the translation settings' own
  // language when the user chose it, else the meeting's. One merely assumed from
  // the interface must not make the user's speech count as untranscribable.
  std::string linguaMia() const;
  LinguaCanale linguaDelCanale(Canale c) const;
  LinguaCanale::Richiesta richiestaLingua(Canale c, std::optional<double> da = std::nullopt,
                                          std::optional<double> a = std::nullopt) const;
  // `servite`: the languages the speech engine transcribes, when it says so. An
  // engine that serves one language reports it for every span, so its report
  // teaches nothing unless that is the language expected; a language it does not
  // serve marks the channel as not transcribable instead of being confirmed.
  void aggiungiTrascritti(Canale c, std::vector<SegmentoRiunione> nuovi, std::optional<std::string> lingua,
                          Probabilita probabilita, std::optional<double> punteggio,
                          const std::optional<std::set<std::string>>& servite = std::nullopt);
  void aggiornaLingua(Canale c, std::optional<std::string> lingua, Probabilita probabilita,
                      std::optional<double> punteggio, bool ricontrolla,
                      const std::optional<std::set<std::string>>& servite = std::nullopt);
  void fissaLingua(Canale c, const std::optional<std::string>& lingua);
  bool altriInSovrapposizione(const std::optional<std::string>& lingua, double da, double a) const;
  std::optional<std::string> linguaDegliAltri(std::string_view codice) const;
  // Marks or clears the channel as speaking a language the engine cannot transcribe;
  // true when it can.
  bool controllaLingueServite(Canale c, const std::set<std::string>& servite);
  // Why the channel cannot be transcribed, in the user's words; none when it can.
  std::optional<std::string> motivoNonTrascrivibile(Canale c) const;

  // ---- final transcription pass ----
  std::pair<double, double> intervalloRifinitura(Canale c, std::int64_t fino) const;
  std::vector<int> indiciVivi(Canale c, double da, double a) const;
  std::vector<SegmentoRiunione> segmentiAltriOriginali() const;
  bool diafonia(Canale c, std::int64_t fino) const;
  LinguaCanale::Richiesta richiestaDefinitiva(Canale c, std::int64_t fino) const;
  std::optional<std::string> contestoDefinitivo(Canale c, std::int64_t fino) const;
  PassataDefinitiva::Esito applicaDefinitiva(Canale c, std::int64_t fino, bool conVoce,
                                             std::vector<SegmentoRiunione> nuovi, std::optional<std::string> lingua,
                                             const Probabilita& probabilita, bool saltato);
  std::optional<std::map<std::string, std::string>> traduzioniEreditate(const SegmentoRiunione& s,
                                                                        const std::vector<int>& tolti) const;
  std::vector<SegmentoRiunione> vociEreditate(std::vector<SegmentoRiunione> nuovi, const std::vector<int>& tolti) const;

  // ---- segment prompt ----
  static constexpr int limitePrompt = 420;
  std::optional<std::string> promptTrascrizione(const std::vector<VoceGlossario>& glossario) const;

  // ---- live translation ----
  void accendiTraduzione(std::vector<std::string> colonne, std::string mia, bool miaPresunta = false);
  void spegniTraduzione();
  void applicaTraduzioni(const std::vector<FraseTradotta>& frasi);

  // ---- voices ----
  std::vector<std::pair<double, double>> trattiMiei() const;
  void segnaVoceDalVivo(int voce, int primo);
  void segnaVoceSuTratti(int voce, const std::vector<std::pair<double, double>>& tratti);
  // The default voices, when the meeting has none.
  void vociDiBase();
  std::vector<int> vociInCanale(Canale c) const;
  std::optional<Canale> canalePrevalente() const;
  void nominaVoce(int indice, std::string_view nome);
  std::optional<int> assegnaVoce(const std::vector<int>& indici, std::optional<int> voce);

  // JSON of "nota.json": keys sorted, no indentation, "/" escaped, absent optionals
  // left out. Throws ErroreCodifica for a number JSON cannot hold.
  std::string datiJSON() const;
  // Throws ErroreDecodifica for any shape but the record's own.
  static Riunione daJSON(std::string_view dati);

  // ---- transcript lines and rows ----
  std::vector<RigaTrascrizione> righeTrascrizione() const;
  std::vector<SegmentoRiunione> segmentiVisibili() const;
  std::vector<RigaRiunione> righe() const;
  std::size_t paroleTrascrizione() const;
  void correggiRiga(const std::vector<int>& posizioni, std::string_view testo);

  // ---- edits ----
  struct RigaFissata {
    int primo = 0;
    SegmentoRiunione prima;
    std::vector<int> nascosti;
    std::string testo;
    bool operator==(const RigaFissata&) const = default;
  };
  void aggiungiAppunto(const Appunto& appunto);
  void togliAppunto(const fondamenta::Uuid& id);
  std::vector<Rapporto> elencoRapporti() const;
  std::optional<Rapporto> rapportoMostrato() const;
  bool rapportoSuperato(const Rapporto& r) const;
  void aggiungiRapporto(const Rapporto& r, bool principale);
  void sostituisciRapporto(const fondamenta::Uuid& id, std::string testo, std::optional<std::string> titolo,
                           Data creatoIl, std::optional<std::int64_t> versione);
  void modificaRapporto(const fondamenta::Uuid& id, std::string_view testo);
  void rendiPrincipale(const fondamenta::Uuid& id);
  void togliRapporto(const fondamenta::Uuid& id);
  void ripristinaRapporto(const Rapporto& r);
  std::optional<RigaFissata> fissaRiga(const std::vector<int>& posizioni);
  void annullaRigaFissata(const RigaFissata& f);
  void nominaCanale(Canale c, std::string_view nome);

  // ---- transcript operations ----
  static std::vector<SegmentoRiunione> filtraPezzi(const std::vector<PezzoTrascritto>& pezzi, Canale canale,
                                                   std::int64_t inizio, std::int64_t fine, std::optional<double> voce,
                                                   double ritardo, const std::vector<SegmentoRiunione>& segmenti);
  static std::vector<SegmentoRiunione> segmentiDaPezzi(const std::vector<PezzoTrascritto>& pezzi, Canale canale,
                                                       std::int64_t inizio, std::int64_t fine, double ritardo);
  std::optional<std::string> contestoDelCanale(Canale canale, const std::optional<std::string>& testa) const;
  static std::optional<std::string> promptGlossario(const std::vector<VoceGlossario>& voci, LinguaDettatura lingua);
  static std::optional<std::string> altroPartecipante(const std::vector<Partecipante>& partecipanti,
                                                      const std::optional<std::string>& nomeMio);

  // ---- places and companies ----
  static std::vector<std::string> aziendeUsate(const std::vector<Riunione>& riunioni);
  void impostaLuogoEAzienda(const std::optional<std::string>& luogo, const std::optional<std::string>& azienda);

  // ---- transcript text ----
  std::string testoTrascrizione(bool conRighe) const;
  static std::string testoRiga(const RigaRiunione& riga, const Riunione& riunione);

  // Questions: appended at the end; removed by identifier (none left: absent).
  void aggiungiDomanda(const DomandaRiunione& d);
  void togliDomanda(const fondamenta::Uuid& id);
  // A question back from the trash, in the order of asking; one already there stays as is.
  void ripristinaDomanda(const DomandaRiunione& d);

  // The schema was made from an older transcript (absent version counts as 0).
  bool schemaSuperato() const;

  // versioneTrascrizione + 1 (absent counts as 0).
  void alzaVersione();
};

std::string_view nome(Riunione::Stato s);
std::string_view nome(Riunione::Condivisione c);
template <>
std::optional<Riunione::Stato> da<Riunione::Stato>(std::string_view nome);
template <>
std::optional<Riunione::Condivisione> da<Riunione::Condivisione>(std::string_view nome);

// The transcribed pieces with their texts corrected by the glossary, for Italian
// and English only; the language, when not given, is guessed from the texts.
std::vector<SegmentoRiunione> correggiPezziConGlossario(std::vector<SegmentoRiunione> pezzi,
                                                       const std::optional<std::string>& lingua,
                                                       const CorrezioneFuzzy::Indice& indice);

// "%d:%02d" below one hour, "%d:%02d:%02d" from one hour; negative or not finite as 0.
std::string etichettaTempo(double secondi);

// The text trimmed of white space and line breaks, cut to `limite` characters, none when empty.
std::optional<std::string> ripulisci(std::string_view testo, std::size_t limite);

}  // namespace cervello
