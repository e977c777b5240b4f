/*
 * Opens the focused text field if it may be watched, then serves its selection, its text and its
 * change signals. apriCampo creates the serial queue, checks the focus on it and hands the same
 * queue to the new field, where inCoda uses it for the later reads. Results return to the awaiting
 * coroutine through a continuation, while change events pass through the main executor into a
 * stream. osservaSelezione stores the watch and the stream's producer together, and
 * smettiDiOsservare ends both.
 */
#include "Nucleo/Prompt/CampoPropostaAX.hpp"

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Contesto/FuocoDavanti.hpp"
#include "Nucleo/Glossario/Osservazione.hpp"

namespace nucleo {

using piattaforma::ElementoAX;

namespace {

constexpr auto kAttesaMessaggi = std::chrono::milliseconds(200);

bool protetto(piattaforma::Accessibilita& ax, const ElementoAX& e) { return Contesto::nonDaLeggere(ax, e); }

}  // namespace

CampoPropostaAX::CampoPropostaAX(ElementoAX elemento, Sistema sistema, std::shared_ptr<fondamenta::Seriale> coda)
    : elemento_(std::move(elemento)), sistema_(std::move(sistema)), coda_(std::move(coda)) {}

CampoPropostaAX::~CampoPropostaAX() { smettiDiOsservare(); }

template <class T, class F>
fondamenta::Compito<T> CampoPropostaAX::inCoda(const char* nome, F f) {
  // Keeps the field, and with it elemento_ and the queue, alive until the read has run. It
  // requires the field to be owned by a shared_ptr.
  auto io = shared_from_this();
  auto attesa = fondamenta::sospendi<T>(nome, [io, f = std::move(f)](fondamenta::Continuazione<T> c) mutable {
    io->coda_->accoda([io, c, f = std::move(f)]() mutable {
      // The value returned if f throws: illeggibile for a LetturaIntervallo, none for an optional,
      // null for a pointer.
      T r{};
      try {
        r = f(*io->sistema_.ax, io->elemento_);
      } catch (...) {
        // An accessibility failure reads as nothing.
      }
      // Outside the try block, so the waiting coroutine is resumed once whether the read succeeded
      // or threw; without this call it would wait forever.
      c.riprendi(std::move(r));
    });
  });
  co_return co_await std::move(attesa);
}

fondamenta::Compito<std::shared_ptr<CampoSelezione>> CampoPropostaAX::apriCampo(Sistema s,
                                                                                 cervello::ContestoDettatura contesto) {
  auto coda = std::make_shared<fondamenta::Seriale>(etichettaCoda);
  auto attesa = fondamenta::sospendi<std::shared_ptr<CampoSelezione>>(
      "apriCampo", [s = std::move(s), bundle = contesto.bundleID,
                    coda](fondamenta::Continuazione<std::shared_ptr<CampoSelezione>> c) mutable {
        // The raw pointer is taken before coda is moved into the task. The task then owns the
        // queue, which therefore lives at least until the checks are done.
        auto* esecutore = coda.get();
        esecutore->accoda([c, s = std::move(s), bundle = std::move(bundle), coda = std::move(coda)]() mutable {
          std::shared_ptr<CampoSelezione> campo;
          try {
            const auto& escluse = Osservazione::escluse();
            auto& ax = *s.ax;
            if (ax.fidata() && !(bundle && escluse.count(*bundle))) {
              // Set before the focus is requested, so that it covers the questions that follow.
              ax.impostaAttesa(kAttesaMessaggi);
              auto fuoco = ax.elementoAFuoco();
              const auto pid = fuoco ? ax.pid(fuoco) : std::nullopt;
              bool esclusa = false;
              // The focus may belong to another application than the one the context names, so the
              // exclusion is checked again from the element's own process.
              if (pid && s.bundlePerPid)
                if (auto app = s.bundlePerPid(*pid); app && escluse.count(*app)) esclusa = true;
              const bool davanti = delDavanti(pid, s.pidDavanti ? s.pidDavanti() : std::nullopt, s.pidProprio);
              // The order counts: protection is tested before the text, so a protected field's
              // value is not requested here.
              if (pid && *pid != s.pidProprio && davanti && !esclusa && !protetto(ax, fuoco) &&
                  (ax.numeroCaratteri(fuoco) || ax.valore(fuoco)))
                campo = std::make_shared<CampoPropostaAX>(std::move(fuoco), s, coda);
            }
          } catch (...) {
            campo.reset();
          }
          c.riprendi(std::move(campo));
        });
      });
  co_return co_await std::move(attesa);
}

fondamenta::Compito<LetturaIntervallo> CampoPropostaAX::leggiSelezione() {
  using C = LetturaIntervallo::Caso;
  auto leggi = [](piattaforma::Accessibilita& ax, const ElementoAX& elemento) {
    // A fresh handle each time: the layer reads an element's text once per handle.
    auto fuoco = ax.elementoAFuoco();
    if (!fuoco) return LetturaIntervallo::di(C::illeggibile);
    // The handle is new, so whether it is the same field is a question for the layer.
    if (!ax.stessoElemento(fuoco, elemento)) return LetturaIntervallo::di(C::altroCampo);
    if (protetto(ax, fuoco)) return LetturaIntervallo::di(C::protetto);
    auto r = ax.intervalloSelezionato(fuoco);
    // Zero length is valid: a caret at 12 reads as {12, 0}. For that range leggiTestoDi returns
    // none.
    if (!r || r->posizione < 0 || r->lunghezza < 0) return LetturaIntervallo::di(C::illeggibile);
    return LetturaIntervallo::selezione({r->posizione, r->lunghezza});
  };
  // Tasks are named before they are awaited: g++ 12 mishandles temporaries in co_await.
  auto lettura = inCoda<LetturaIntervallo>("leggiIntervallo", std::move(leggi));
  co_return co_await std::move(lettura);
}

fondamenta::Compito<std::optional<std::string>> CampoPropostaAX::leggiTestoDi(IntervalloSelezione r) {
  if (r.lunghezza <= 0) co_return std::nullopt;
  auto leggi = [r](piattaforma::Accessibilita& ax, const ElementoAX& elemento) -> std::optional<std::string> {
        auto fuoco = ax.elementoAFuoco();
        // When the focus has moved elsewhere, the text is still read from the field that was
        // opened.
        const auto& e = fuoco && ax.stessoElemento(fuoco, elemento) ? fuoco : elemento;
        // The text selected now comes first; the range passed in serves only when that is missing
        // or empty.
        if (auto s = ax.testoSelezionato(e); s && !s->empty()) return s;
        return ax.testoPerIntervallo(e, {r.posizione, r.lunghezza});
  };
  auto lettura = inCoda<std::optional<std::string>>("leggiTesto", std::move(leggi));
  co_return co_await std::move(lettura);
}

fondamenta::Compito<std::optional<fondamenta::Flusso<Segnale>>> CampoPropostaAX::osservaSelezione() {
  smettiDiOsservare();
  // A signal carries no data and only says that the selection changed, so one pending signal tells
  // the reader as much as ten.
  auto coppia = fondamenta::creaFlusso<Segnale>(fondamenta::Politica::piuNuovi(1));
  fondamenta::Flusso<Segnale> flusso = std::move(coppia.first);
  const fondamenta::Uscita<Segnale> uscita = coppia.second;
  auto* principale = &fondamenta::principale();
  // The callback captures the producer and the executor but not the field, so a running watch does
  // not keep the field alive.
  auto registra = [uscita, principale](piattaforma::Accessibilita& ax, const ElementoAX& elemento) {
    // The event arrives on the layer's thread: the signal is posted, never handled there.
    return std::shared_ptr<piattaforma::OsservazioneSelezione>(ax.osservaSelezione(
        elemento, [uscita, principale] { principale->accoda([uscita] { uscita.invia({}); }); }));
  };
  auto registrazione = inCoda<std::shared_ptr<piattaforma::OsservazioneSelezione>>("osservaSelezione",
                                                                                     std::move(registra));
  auto osservazione = co_await std::move(registrazione);
  if (!osservazione) co_return std::nullopt;
  // Stored only after the watch has been obtained; a failed start leaves both members empty.
  ascolto_ = std::move(osservazione);
  uscita_ = uscita;
  co_return std::optional<fondamenta::Flusso<Segnale>>(std::move(flusso));
}

bool CampoPropostaAX::stessoCampo(const CampoSelezione& altro) const {
  auto* a = dynamic_cast<const CampoPropostaAX*>(&altro);
  return a && sistema_.ax->stessoElemento(elemento_, a->elemento_);
}

// Also called by the destructor, where shared_from_this would throw: the queued task therefore
// captures the watch alone and not the field. The stream is ended first, so its reader stops
// waiting without depending on the queue.
void CampoPropostaAX::smettiDiOsservare() {
  if (uscita_) uscita_->fine();
  uscita_.reset();
  if (!ascolto_) return;
  // The watch ends on the field's queue, without waiting.
  coda_->accoda([o = std::move(ascolto_)]() mutable { o.reset(); });
  ascolto_.reset();
}

}  // namespace nucleo
