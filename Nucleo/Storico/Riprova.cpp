#include "Nucleo/Storico/Riprova.hpp"

#include "Cervello/Formattazione/ComandoInvio.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Orchestratore/Passaggi.hpp"
#include "Nucleo/Storico/CategoriaApp.hpp"
#include "Nucleo/Storico/PerStorico.hpp"

namespace nucleo::Riprova {

namespace {
const char* testoDi(Errore::Caso c) {
  switch (c) {
    case Errore::Caso::senzaAudio: return "L'audio di questa dettatura non c'è più";
    case Errore::Caso::senzaVoce: return "Non ho sentito niente";
    case Errore::Caso::senzaTesto: return "Non è rimasto niente da scrivere";
    case Errore::Caso::trascrizione: break;
  }
  return "Trascrizione non riuscita";
}
std::string rifilato(std::string_view t) { return std::string(fondamenta::testo::rifila(t)); }
}  // namespace

Errore::Errore(Caso c, std::string m)
    : fondamenta::Errore(m.empty() ? testoDi(c) : m), caso_(c), dettaglio_(std::move(m)) {}

std::string Errore::messaggio() const { return fondamenta::tr(testoDi(caso_)); }

std::vector<std::string> righePrompt(const VoceStorico& voce) {
  std::vector<std::string> r;
  for (const auto& riga : voce.ripieghi)
    if (riga.starts_with(prefissoPrompt)) r.push_back(riga);
  return r;
}

bool sePuo(const VoceStorico& voce) {
  return voce.modo != cervello::ModoDettatura::prompt || !righePrompt(voce).empty();
}

std::optional<Altro> altroMotore(const std::string& etichetta, const MotoriRiprova& motori) {
  if (etichetta.starts_with(prefissoApple)) {
    if (motori.helper) return Altro{Quale::helper, motori.helper};
    return std::nullopt;
  }
  if (motori.apple) return Altro{Quale::apple, motori.apple};
  return std::nullopt;
}

bool lunga(Quale quale, double secondi) { return quale == Quale::helper && secondi > sogliaLunga; }

fondamenta::Compito<VoceStorico> esegui(VoceStorico voce, std::optional<std::vector<float>> campioni,
                                        std::shared_ptr<MotoreTrascrizione> motore,
                                        std::shared_ptr<CatenaFormattazione> catena,
                                        std::vector<cervello::VoceGlossario> glossario,
                                        cervello::LinguaDettatura lingua, bool comandoInvio,
                                        std::map<cervello::Stile::Gruppo, cervello::Stile> stili) {
  if (!campioni || campioni->empty()) throw Errore::senzaAudio();
  cervello::ContestoDettatura contesto;
  contesto.bundleID = voce.app;
  contesto.programma = voce.programma;
  contesto.lingua = lingua;
  contesto.modo = voce.modo == cervello::ModoDettatura::prompt ? cervello::ModoDettatura::normale : voce.modo;

  Trascrizione trascritta;
  try {
    auto t = motore->trascriviConPrompt(std::move(*campioni), glossario, contesto);
    trascritta = co_await std::move(t);
  } catch (const fondamenta::Annullato&) {
    throw;
  } catch (...) {
    throw Errore::trascrizione(cervello::DescrizioneErrore::descrivi(std::current_exception()));
  }
  fondamenta::verificaAnnullamento();

  auto grezzo = rifilato(trascritta.testo);
  if (grezzo.empty()) throw Errore::senzaVoce();
  auto testo = comandoInvio ? cervello::ComandoInvio::riconosci(grezzo).first : grezzo;

  auto f = catena->formatta(testo, contesto, tempoFormattazione);
  auto formattato = co_await std::move(f);
  fondamenta::verificaAnnullamento();

  auto segni = formattato.motore == "snippet" ? cervello::SegniDettati{} : passaggi::segniDettati(testo, contesto);
  auto adattato = passaggi::adatta(formattato.testo, contesto, glossario, segni);
  auto gruppo = passaggi::gruppo(classifica(voce.app, std::nullopt));
  auto stile = stili.count(gruppo) ? stili.at(gruppo) : cervello::Stile(cervello::Stile::formale);
  auto finale = passaggi::applicaStile(adattato, glossario, segni, stile);
  if (rifilato(finale).empty()) throw Errore::senzaTesto();

  auto campi = PerStorico::campi(motore->nome(), trascritta.note, false, formattato.ripieghi);
  auto vecchio = voce.motoreTrascrizione;
  auto ripieghi = righePrompt(voce);
  ripieghi.insert(ripieghi.end(), campi.ripieghi.begin(), campi.ripieghi.end());
  voce.grezzo = grezzo;
  voce.finale = finale;
  voce.motoreTrascrizione = campi.motoreTrascrizione;
  voce.motoreFormattazione = formattato.motore;
  voce.ripieghi = std::move(ripieghi);
  voce.note = {"riprova con " + campi.motoreTrascrizione + " al posto di " + vecchio};
  voce.note.insert(voce.note.end(), campi.note.begin(), campi.note.end());
  co_return voce;
}

}  // namespace nucleo::Riprova
