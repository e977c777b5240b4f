#pragma once
// Live translation of a meeting's sentences into its translation columns by the
// language model acting as interpreter. Each scheduling takes at most one batch
// of untranslated sentences and starts one job for it; per meeting it keeps the
// sentences in flight, the jobs running, the attempts that came back without a
// translation, the failures in a row with their back-off, and the last status
// text. No on-device translator exists here: without a model nothing is
// scheduled and the status says so. Main executor only; the jobs write through
// the archive's serial queue.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Cervello/LLM/ClienteLLM.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Uuid.hpp"

namespace nucleo {

class ArchivioRiunioni;

class TraduttoreRiunione : public std::enable_shared_from_this<TraduttoreRiunione> {
 public:
  using Uuid = fondamenta::Uuid;
  using Data = std::chrono::system_clock::time_point;
  using Cliente = std::function<std::shared_ptr<cervello::ClienteLLM>()>;
  using Termini = std::function<std::vector<std::string>()>;
  using Adesso = std::function<Data()>;

  static constexpr std::size_t frasiPerLotto = 12;
  static constexpr int tentativiMassimi = 3;
  static constexpr int lavoriMassimi = 3;
  static constexpr const char* nessunModello = "nessun modello";

  static std::shared_ptr<TraduttoreRiunione> crea(std::shared_ptr<ArchivioRiunioni> archivio, Cliente cliente,
                                                  Termini termini, Adesso adesso);

  // Starts one batch for the meeting; the number of sentences in it, 0 when none.
  fondamenta::Compito<int> avvia(Uuid id);
  std::optional<std::string> erroreDi(const Uuid& id) const;
  // Awaits the jobs started so far; jobs started meanwhile stay for the next call.
  fondamenta::Compito<void> attendiLavori();
  // Forgets the meeting's bookkeeping; its running jobs go on.
  void dimentica(const Uuid& id);

  // ---- state, for the views and the tests ----
  std::set<int> inVolo(const Uuid& id) const;
  int richiesteInVolo(const Uuid& id) const;
  int tentativi(const Uuid& id, int indice) const;
  int errori(const Uuid& id) const;
  std::optional<Data> prossimaDopo(const Uuid& id) const;

  // The pause after the n-th AI job that failed in a row.
  static std::chrono::seconds attesaDopo(int n);

 private:
  TraduttoreRiunione(std::shared_ptr<ArchivioRiunioni> archivio, Cliente cliente, Termini termini, Adesso adesso);
  static fondamenta::Compito<void> traduciSegmenti(std::weak_ptr<TraduttoreRiunione> debole,
                                                   std::shared_ptr<ArchivioRiunioni> archivio, Uuid id,
                                                   cervello::RichiestaLLM richiesta, std::vector<int> lotto,
                                                   cervello::Riunione riunione,
                                                   std::shared_ptr<cervello::ClienteLLM> cliente);
  void concludi(const Uuid& id, const std::vector<int>& lotto);

  std::shared_ptr<ArchivioRiunioni> archivio_;
  Cliente cliente_;
  Termini termini_;
  Adesso adesso_;
  std::map<Uuid, std::set<int>> inVolo_;
  std::map<Uuid, int> richiesteInVolo_;
  std::map<Uuid, std::map<int, int>> tentativi_;
  std::map<Uuid, int> errori_;
  std::map<Uuid, Data> prossimaDopo_;
  std::map<Uuid, std::string> ultimoErrore_;
  std::vector<fondamenta::Maniglia<void>> lavori_;
};

}  // namespace nucleo
