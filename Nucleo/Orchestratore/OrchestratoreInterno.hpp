#pragma once
// What the orchestrator's source files share and nobody else sees: the types one
// dictation carries from the key to the delivery, and the small helpers they use.
#include "Nucleo/Orchestratore/Orchestratore.hpp"

#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"

namespace nucleo {

using cervello::ContestoDettatura;
using cervello::ModoDettatura;
using fondamenta::Compito;
using fondamenta::Durata;
using fondamenta::Istante;
using fondamenta::Maniglia;
using fondamenta::tr;

namespace orchestrazione {

inline const fondamenta::Registro& registro() {
  static const fondamenta::Registro r("dettatura");
  return r;
}

inline double secondiTra(Istante da, Istante a) { return fondamenta::secondi(a - da); }

inline std::string rifila(const std::string& s) {
  const char* bianchi = " \t\n\r\f\v";
  auto a = s.find_first_not_of(bianchi);
  if (a == std::string::npos) return {};
  auto b = s.find_last_not_of(bianchi);
  return s.substr(a, b - a + 1);
}

// The formatting chain overran its budget and the grace after it.
struct TempoScaduto : std::exception {
  const char* what() const noexcept override { return "tempo scaduto"; }
};

inline std::string unisci(const std::vector<std::string>& righe) {
  std::string r;
  for (const auto& x : righe) r += (r.empty() ? "" : " · ") + x;
  return r;
}

}  // namespace orchestrazione

using fondamenta::descrizioneDi;
using orchestrazione::registro;
using orchestrazione::rifila;
using orchestrazione::secondiTra;
using orchestrazione::TempoScaduto;
using orchestrazione::unisci;

// The paste target, probed while the transcript is being made so the delivery
// need not wait for the accessibility reads; taken again at the delivery when
// older than `freschezza` (the user may have moved to another field by then).
struct SondaAnticipata {
  static constexpr Durata freschezza = std::chrono::seconds(1);
  Maniglia<std::pair<DoveIncollare, IndiziCampo>> esito;
  Istante avvio;
};

// One recording; the event handling, its tasks and its processing share it.
struct Orchestratore::Sessione {
  fondamenta::Uuid id = fondamenta::Uuid::casuale();
  std::chrono::system_clock::time_point data = fondamenta::orologioParete().adesso();
  Istante inizio;
  bool maniLibere = false;
  Maniglia<std::shared_ptr<FlussoAudio>> avvioAudio;
  Maniglia<std::pair<ContestoDettatura, double>> contesto;
  Maniglia<std::shared_ptr<SessioneTrascrizione>> trascrizione;
  Maniglia<> alimenta;
  double secondiAvvioAudio = 0;
  Maniglia<> limite;
  bool comando = false;
  ModoDettatura modo = ModoDettatura::normale;
  Maniglia<std::optional<std::string>> selezione;
  std::optional<std::int32_t> pid;
  std::optional<PropostaAttiva> proposta;
};

// What one processing carries from the transcript to the delivery.
struct Orchestratore::Lavoro {
  std::chrono::system_clock::time_point data;
  std::vector<float> audio;
  ContestoDettatura contesto;
  TempiDettatura tempi;
  Trascrizione trascritto;
  std::string grezzo;  // the trimmed transcript, send command included
  std::string testo;   // without the send command
  bool poiInvio = false;
  Istante fine;  // when the recording stopped
  std::optional<std::int32_t> pid;
  SondaAnticipata destinazione;
};

// What a dictation is to become.
struct Orchestratore::Decisione {
  struct Dettatura {
    std::optional<StatoPillola> avviso;
  };
  struct Prompt {
    cervello::LunghezzaPrompt lunghezza;
    bool creami = false;
  };
  struct Selezione {
    std::string testo;
    cervello::LunghezzaPrompt lunghezza;
    std::shared_ptr<ScriviPrompt> scrittore;
    std::shared_ptr<LettoreSelezione> lettore;
  };
  struct Proposta {
    PropostaAttiva proposta;
    cervello::LunghezzaPrompt lunghezza;
    std::shared_ptr<ScriviPrompt> scrittore;
  };
  struct Niente {
    StatoPillola stato;
  };
  std::variant<Dettatura, Prompt, Selezione, Proposta, Niente> valore;
};

// The finished output of one dictation or prompt, ready to be delivered.
struct Orchestratore::Uscita {
  std::string finale;
  cervello::DaIncollare contenuto;
  std::string grezzo;
  std::string motore;
  std::vector<std::string> ripieghi;
  std::vector<std::string> note;
  ModoDettatura modo = ModoDettatura::normale;
  std::string detto;
  bool osserva = false;
  std::optional<StatoPillola> avviso;
  bool avvisoCreami = false;
  std::function<Compito<bool>()> ancoraLi;
  bool conta = true;
  SondaAnticipata destinazione;  // empty: probed at the delivery
};

// The outcome of writing the prompt of a proposal.
struct Orchestratore::Scritto {
  std::optional<ScriviPrompt::Esito> fatto;
  std::optional<std::vector<std::string>> nonRiuscito;  // neither: cancelled
};

// Runs an operation on the recorder behind every earlier one, so that start, stop
// and cancel reach it in the order they were asked.
template <class F>
auto Orchestratore::inCodaAudio(F operazione) {
  using T = typename std::invoke_result_t<F&>::TipoValore;
  auto precedente = codaAudio_;
  auto compito = fondamenta::avvia(
      fondamenta::principale(),
      [precedente, operazione = std::move(operazione)]() mutable -> Compito<T> {
        if (precedente) co_await precedente.fine();
        if constexpr (std::is_void_v<T>) {
          co_await operazione();
        } else {
          co_return co_await operazione();
        }
      },
      "registratore");
  codaAudio_ = fondamenta::avvia(
      fondamenta::principale(), [compito]() -> Compito<> { co_await compito.fine(); }, "coda del registratore");
  return compito;
}

}  // namespace nucleo
