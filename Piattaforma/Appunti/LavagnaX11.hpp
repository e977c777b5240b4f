#pragma once
// The clipboard of an X display as the program and its keepers use it: the
// selection (SelezioneX11) and, where a keeper program is given, the keepers of
// the user's items (CustodiX11). See creaLavagnaX11.
#include <memory>
#include <string>
#include <vector>

#include "Piattaforma/Appunti/CustodiX11.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Appunti/SelezioneX11.hpp"

namespace piattaforma::appunti_x11 {

class LavagnaX11 final : public Lavagna {
 public:
  // `primaria`: the primary selection, its keepers told so.
  LavagnaX11(xcb_connection_t* c, xcb_screen_t* schermo, std::vector<std::string> custode, bool primaria = false);
  ~LavagnaX11() override;

  SelezioneX11& selezione() { return *sel_; }

  fondamenta::Esecutore& esecutore() override { return sel_->filo(); }
  ElencoTipi tipi() override;
  LetturaAppunti leggi(std::size_t elemento, const std::string& tipo, std::size_t massimo,
                       std::optional<fondamenta::Istante> entro, std::uint32_t dalle) override;
  std::vector<LetturaAppunti> leggiTutti(std::size_t elemento, const std::vector<std::string>& tipi,
                                         std::size_t massimo, std::optional<fondamenta::Istante> entro,
                                         std::uint32_t dalle) override;
  std::optional<std::string> tipoRipetuto(const std::string& tipo, const std::vector<std::string>& tipi) const override;
  bool conteggioFedele() override { return sel_->eventoXfixes() != 0; }
  std::int64_t conteggio() override;
  std::int64_t scrivi(const std::vector<std::vector<TipoDati>>& elementi, bool dellUtente) override;
  std::int64_t restituisci(const std::vector<std::vector<TipoDati>>& elementi) override;
  std::optional<Custodia> custodisci() override;
  void restituisciCustodia(std::uint64_t id) override;
  void quandoCustodiaFinita(std::function<void(std::uint64_t id, const Custodia&)> f) override;
  void serbaPerBersaglio(std::uint32_t cliente, const std::vector<std::string>& promessi,
                         std::shared_ptr<FornitoreAppunti> fornitore, const std::vector<TipoDati>& fissi,
                         fondamenta::Istante fino) override;
  void incollaInviato(fondamenta::Istante dal, fondamenta::Istante fino, std::optional<std::uint32_t> cliente,
                      fondamenta::Durata quiete, std::function<void()> ripristina) override;
  bool incolloTrattenuto() override { return sel_->tastoTrattenuto(); }
  void incolloConcluso() override;
  TastiInviati premiETrattieni(const std::vector<SequenzaTasti>& strade, fondamenta::Istante fino) override;
  void lasciaITasti() override;
  void lettoAltrove(std::uint32_t cliente) override;
  std::optional<std::uint32_t> datataAl() const override { return sel_->datataAl(); }
  void datata(std::optional<std::uint32_t> tempo) override { sel_->datata(tempo); }
  std::int64_t scriviPromessa(const std::vector<std::string>& promessi, std::shared_ptr<FornitoreAppunti> fornitore,
                              const std::vector<TipoDati>& fissi) override;
  std::optional<std::string> testo(std::uint32_t perFinestra, std::size_t massimo) override;
  LetturaAppunti leggiTesto(std::uint32_t perFinestra, std::size_t massimo) override;
  void esitoLettura(std::uint32_t perFinestra, bool preso) override;
  std::optional<std::string> testoSelezione() override;
  std::string tipoTesto() const override;
  std::string tipoHTML() const override;
  std::vector<TipoDati> marcatoriSistema() const override;
  void lasciaAllUscita() override;

 private:
  void consegnaAllaFine();
  // The paste's target reads as anybody else from now on.
  void fineBersaglio(bool tieniAnticipata = false);
  // The user's paste keys are heard until `fino`.
  void ascolta(fondamenta::Istante fino);
  // The paste's restore, asked by the paste's window (a key of the user's
  // waiting for it), once.
  void ripristinoOra();
  // With no keeper, the program serves the target's late reads itself: once
  // it has read, the target reads as anybody else, and the user's copy is
  // taken anew (a browser that keeps what it read sees the clipboard change)
  // once the target's paste has settled, or at once for a key of the user's
  // waiting for it.
  void riprendiDopoIlBersaglio();
  void nonRiprendere();

  std::unique_ptr<SelezioneX11> sel_;
  CustodiX11 custodi_;
  // At the end a keeper still reading the user's items was told to put them
  // back over our own paste: that paste is not handed on.
  bool rimessiDopo_ = false;
  std::optional<fondamenta::FiloConCiclo::Id> scadenzaBersaglio_;
  std::optional<fondamenta::FiloConCiclo::Id> riprendi_;
  // The user pasted by themselves since the program's last shortcut.
  bool incollatoDallUtente_ = false;
  std::function<void()> ripristino_;
  // The paste's window stays the program's for the target's late reads.
  bool finestraSuBersaglio_ = false;
  // The paste whose target a keeper serves now, and that target: the reads it
  // tells of count as the paste's.
  std::weak_ptr<FornitoreAppunti> fornitoreAlCustode_;
  std::uint32_t clienteAlCustode_ = 0;
};

}  // namespace piattaforma::appunti_x11
