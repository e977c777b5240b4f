#pragma once
// The pill's observable model, on the main thread only: the phase meant and the
// phase drawn, the closures of its buttons, the mode badge and signature switches,
// and the countdown bar under the recovery and learnt-correction notices.
// The bar measures wall-clock time (the views draw from the frame's date).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/PannelloPillola/FasePillola.hpp"

namespace nucleo {

class ModelloPillola : public fondamenta::OggettoOsservabile {
 public:
  using Data = std::chrono::system_clock::time_point;
  using Azione = std::function<void()>;

  ModelloPillola();

  fondamenta::Osservabile<FasePillola> fase;
  fondamenta::Osservabile<FasePillola> faseMostrata;
  fondamenta::Osservabile<bool> firma;
  fondamenta::Osservabile<cervello::ModoDettatura> modo{cervello::ModoDettatura::normale};
  fondamenta::Osservabile<fondamenta::Durata> durataBarra{std::chrono::seconds(8)};
  fondamenta::Osservabile<fondamenta::Durata> trascorsoBarra;
  fondamenta::Osservabile<std::optional<Data>> ripresaBarra;

  // The closures: every write notifies, even of the same closure.
  const Azione& suFine() const { return suFine_; }
  const Azione& suAnnulla() const { return suAnnulla_; }
  const Azione& suTocco() const { return suTocco_; }
  const Azione& suRiposo() const { return suRiposo_; }
  const std::function<void(cervello::LunghezzaPrompt)>& suProposta() const { return suProposta_; }
  const Azione& suChiudiProposta() const { return suChiudiProposta_; }
  const Azione& suCopiaRecupero() const { return suCopiaRecupero_; }
  const Azione& suChiudiRecupero() const { return suChiudiRecupero_; }
  const std::function<void(bool)>& suPausaRecupero() const { return suPausaRecupero_; }
  const Azione& suAnnullaImparato() const { return suAnnullaImparato_; }

  void impostaSuFine(Azione a) { scriviChiusura(suFine_, std::move(a), "suFine"); }
  void impostaSuAnnulla(Azione a) { scriviChiusura(suAnnulla_, std::move(a), "suAnnulla"); }
  void impostaSuTocco(Azione a) { scriviChiusura(suTocco_, std::move(a), "suTocco"); }
  void impostaSuRiposo(Azione a) { scriviChiusura(suRiposo_, std::move(a), "suRiposo"); }
  void impostaSuProposta(std::function<void(cervello::LunghezzaPrompt)> a) {
    scriviChiusura(suProposta_, std::move(a), "suProposta");
  }
  void impostaSuChiudiProposta(Azione a) { scriviChiusura(suChiudiProposta_, std::move(a), "suChiudiProposta"); }
  void impostaSuCopiaRecupero(Azione a) { scriviChiusura(suCopiaRecupero_, std::move(a), "suCopiaRecupero"); }
  void impostaSuChiudiRecupero(Azione a) { scriviChiusura(suChiudiRecupero_, std::move(a), "suChiudiRecupero"); }
  void impostaSuPausaRecupero(std::function<void(bool)> a) {
    scriviChiusura(suPausaRecupero_, std::move(a), "suPausaRecupero");
  }
  void impostaSuAnnullaImparato(Azione a) { scriviChiusura(suAnnullaImparato_, std::move(a), "suAnnullaImparato"); }

  // Starts the countdown bar from full.
  void avviaBarra(fondamenta::Durata durata);
  // true pauses the bar keeping the time elapsed; false resumes it.
  void pausaBarra(bool pausa);
  // The remaining fraction of the bar at a date, from 0 to 1.
  double restoBarra(Data data) const;

 private:
  template <class F>
  void scriviChiusura(F& campo, F nuova, const char* nome) {
    campo = std::move(nuova);
    notificaCambio(nome);
  }

  template <class T>
  void collegaCampo(const char* nome, fondamenta::Osservabile<T>& o) {
    legami_.push_back(o.osserva([this, n = std::string(nome)](const T&) { notificaCambio(n); }));
  }

  std::vector<fondamenta::Sottoscrizione> legami_;
  Azione suFine_, suAnnulla_, suTocco_, suRiposo_;
  std::function<void(cervello::LunghezzaPrompt)> suProposta_;
  Azione suChiudiProposta_, suCopiaRecupero_, suChiudiRecupero_;
  std::function<void(bool)> suPausaRecupero_;
  Azione suAnnullaImparato_;
};

}  // namespace nucleo
