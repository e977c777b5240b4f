#pragma once
// An engine whose sessions answer a given text after a given virtual delay, or
// fail; the chunks each session received and the order of the final requests are
// recorded. Texts queued in `testi` go to the sessions in opening order. With
// `sessioniIntere` the engine keeps the default whole-buffer session.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo::prova {

class SessioneProva : public SessioneTrascrizione {
 public:
  void aggiungi(std::vector<float> campioni) override;
  fondamenta::Compito<Trascrizione> concludi() override;
  void annulla() override;

  std::string testo;
  fondamenta::Durata ritardo{};
  std::optional<std::string> errore;
  std::vector<std::string>* ordine = nullptr;

  std::size_t campioni() const;
  int pezzi() const;
  bool annullata() const;
  bool conclusa = false;

 private:
  mutable std::mutex m_;
  std::size_t campioni_ = 0;
  int pezzi_ = 0;
  bool annullata_ = false;
};

class MotoreProva : public MotoreTrascrizione {
 public:
  std::string nome() const override { return "prova"; }
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;
  fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) override;

  std::string testo = "ciao mondo";
  std::deque<std::string> testi;
  fondamenta::Durata ritardo{};
  std::optional<std::string> errore;  // concludi and whole clips throw it
  bool apriFallisce = false;
  bool sessioniIntere = false;
  std::optional<std::string> errorePrepara;
  int preparazioni = 0;
  std::vector<std::string> note;
  std::optional<double> punteggio;  // the recogniser's score of whole clips

  std::vector<std::shared_ptr<SessioneProva>> sessioni;
  std::vector<std::optional<cervello::ContestoDettatura>> contesti;
  int clipIntere = 0;
  std::vector<std::vector<float>> clip;    // the samples of each whole clip
  std::vector<fondamenta::Istante> inizi;  // when each whole clip started
  std::vector<std::string> ordine;         // the text of each final request, in request order

 private:
  std::string prossimo();
};

}  // namespace nucleo::prova
