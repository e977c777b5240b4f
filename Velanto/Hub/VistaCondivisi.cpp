/*
 * Shows the team's shared terms or snippets, one kind per instance, and sends additions and
 * removals to the account server. The rows come from a local team file: loading first tries to
 * download a newer one, then reads whatever is on disk. Adding and removing both end in that same
 * load, so the list is not edited in place. The work runs in tasks started on the main executor;
 * after a wait they return to the main thread and check a shared liveness flag before using the
 * view again.
 */
#include "Velanto/Hub/VistaCondivisi.hpp"
#include "Velanto/Hub/TogliCondiviso.hpp"

#include <fmt/format.h>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"

namespace velanto {

using cervello::DescrizioneErrore::descrivi;

namespace {

QString qsC(const std::string& s) { return QString::fromStdString(s); }

// A file that cannot be read counts as one that is absent: the decoders get an empty optional in
// both cases.
std::optional<std::string> leggiCondivisi(const std::filesystem::path& f) {
  try {
    return fondamenta::FileAtomico::leggiSePresente(f);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

VistaCondivisi::VistaCondivisi(Tipo tipo, Collaboratori c, QObject* genitore)
    : QObject(genitore), tipo_(tipo), c_(std::move(c)) {}

// The flag goes down before the tasks are cancelled, so a coroutine that still resumes finds the
// view gone and leaves its members alone.
VistaCondivisi::~VistaCondivisi() {
  *vivo_ = false;
  for (auto& m : compiti_) m.annulla();
}

QString VistaCondivisi::titoloElenco() const {
  const auto n = snippet() ? snippet_.size() : termini_.size();
  return qsC(fondamenta::tr("Del team (")) + QString::number(n) + QStringLiteral(")");
}

// Whoever added an entry may remove it, and an administrator may remove any of them. The role is
// asked once per reading, and counts as not administrator when there is no function to ask.
QVariantList VistaCondivisi::voci() const {
  const bool admin = c_.admin && c_.admin();
  QVariantList l;
  if (snippet()) {
    for (const auto& s : snippet_)
      l.push_back(QVariantMap{{"id", qsC(s.id)},
                              {"titolo", QStringLiteral("«") + qsC(s.innesco) + QStringLiteral("»")},
                              {"dettaglio", qsC(s.testo)},
                              {"puoTogliere", s.mio || admin}});
  } else {
    for (const auto& t : termini_) {
      std::string varianti;
      // The comma goes before each variant but the first: "a" and "b" give "a, b".
      for (const auto& v : t.varianti) varianti += (varianti.empty() ? "" : ", ") + v;
      l.push_back(QVariantMap{{"id", qsC(t.id)},
                              {"titolo", qsC(t.termine)},
                              {"dettaglio", qsC(varianti)},
                              {"puoTogliere", t.mio || admin}});
    }
  }
  return l;
}

// A term needs something besides spaces. A snippet needs a trigger of at least two characters once
// trimmed, and a text: " a " trims to one character and is refused, "ab" passes.
bool VistaCondivisi::puoAggiungere(const QString& primo, const QString& secondo) const {
  namespace ft = fondamenta::testo;
  const auto testo = primo.toStdString();
  const auto p = ft::rifila(testo, ft::Insieme::spazi);
  if (!snippet()) return !p.empty();
  return ft::contaCaratteri(p) >= 2 && !secondo.isEmpty();
}

// The function is kept inside the started closure: a coroutine made from a lambda reads its
// captures through that lambda, which therefore has to outlive the call. The handles let the
// destructor cancel what is still running.
void VistaCondivisi::avvia(std::function<fondamenta::Compito<>()> f, const char* nome) {
  std::erase_if(compiti_, [](const auto& m) { return m.finito(); });
  compiti_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [f = std::move(f)]() -> fondamenta::Compito<> {
        auto c = f();
        co_await std::move(c);
      },
      nome));
}

// A failed download is not an error here: the file already on disk is read instead, and the list
// stays usable offline.
fondamenta::Compito<void> VistaCondivisi::caricaOra() {
  std::weak_ptr<bool> vivo = vivo_;
  if (collegato() && c_.scaricaCondivisi) {
    bool cambiato = false;
    try {
      auto s = c_.scaricaCondivisi();
      cambiato = co_await std::move(s);
    } catch (...) {
    }
    // The wait may have ended on another thread, and the view may have closed meanwhile. The flag
    // is checked after the switch and before any member is read; `vivo` is a local of the
    // coroutine, so it can be read even when the view is gone.
    co_await fondamenta::passaA(fondamenta::principale());
    if (auto l = vivo.lock(); !l || !*l) co_return;
    if (cambiato && c_.dopoIlCambio) c_.dopoIlCambio();
  }
  if (snippet())
    snippet_ = cervello::Condivisi::decodificaSnippet(
        leggiCondivisi(nucleo::InvioStatistiche::fileSnippetTeam(c_.dati)));
  else
    termini_ = cervello::Condivisi::decodificaTermini(
        leggiCondivisi(nucleo::InvioStatistiche::fileGlossarioTeam(c_.dati)));
  emit cambiata();
}

void VistaCondivisi::carica() {
  std::weak_ptr<bool> vivo = vivo_;
  avvia(
      [this, vivo]() -> fondamenta::Compito<> {
        // The task may begin after the view has closed, so the flag is checked before the first
        // use of `this`.
        if (auto l = vivo.lock(); !l || !*l) co_return;
        auto c = caricaOra();
        co_await std::move(c);
      },
      "condivisi.carica");
}

void VistaCondivisi::aggiungi(const QString& primo, const QString& secondo) {
  if (!c_.chiamata) return;
  nlohmann::json corpo;
  std::string percorso;
  if (snippet()) {
    percorso = "/v1/condivisi/snippet";
    corpo = {{"innesco", primo.toStdString()}, {"testo", secondo.toStdString()}};
  } else {
    percorso = "/v1/condivisi/glossario";
    std::vector<std::string> varianti;
    // Variants are typed in one field, separated by commas; each is trimmed and the blank ones are
    // dropped: "foo, , bar" sends "foo" and "bar".
    for (const auto& parte : secondo.split(QLatin1Char(','))) {
      auto v = std::string(fondamenta::testo::rifila(parte.toStdString(), fondamenta::testo::Insieme::spazi));
      if (!v.empty()) varianti.push_back(std::move(v));
    }
    corpo = {{"termine", primo.toStdString()}, {"varianti", varianti}, {"nelPrompt", true}};
  }
  std::weak_ptr<bool> vivo = vivo_;
  avvia(
      [this, vivo, percorso, corpo]() -> fondamenta::Compito<> {
        // Carries the failure out of the handler, where co_await is not allowed, to the main
        // thread that shows it.
        std::exception_ptr errore;
        nlohmann::json risposta;
        try {
          auto c = c_.chiamata("POST", percorso, corpo);
          risposta = co_await std::move(c);
          // An answer without a string `id` is treated as a failure and is shown by the same path
          // as an error thrown by the call.
          if (!risposta.is_object() || !risposta.contains("id") || !risposta["id"].is_string())
            throw fondamenta::Errore(fondamenta::tr("il server ha dato una risposta che non si legge."));
        } catch (...) {
          errore = std::current_exception();
        }
        co_await fondamenta::passaA(fondamenta::principale());
        if (auto l = vivo.lock(); !l || !*l) co_return;
        if (errore) {
          errore_ = qsC(fondamenta::tr("Non aggiunto: ") + descrivi(errore));
          emit cambiata();
          co_return;
        }
        errore_.clear();
        // Sent before the reload, so the form empties without waiting for the download. The
        // cleared error is announced by the `cambiata` at the end of the load.
        emit aggiunto();
        auto c = caricaOra();
        co_await std::move(c);
      },
      "condivisi.aggiungi");
}

// An id that is not listed does nothing. The path is built now, from the entry found, because a
// reload may replace the list before the task runs.
void VistaCondivisi::togli(const QString& id) {
  std::string percorso;
  bool messo = false;
  if (snippet()) {
    auto it = std::find_if(snippet_.begin(), snippet_.end(), [&](const auto& s) { return qsC(s.id) == id; });
    if (it == snippet_.end()) return;
    messo = c_.cestino && c_.cestino->mettiSnippetTeam(*it);
    percorso = "/v1/condivisi/snippet/" + it->id;
  } else {
    auto it = std::find_if(termini_.begin(), termini_.end(), [&](const auto& t) { return qsC(t.id) == id; });
    if (it == termini_.end()) return;
    messo = c_.cestino && c_.cestino->mettiTermineTeam(*it);
    percorso = "/v1/condivisi/glossario/" + it->id;
  }
  if (!messo || !c_.chiamata) return;  // the trash refused: nothing reaches the server
  std::weak_ptr<bool> vivo = vivo_;
  avvia(
      [this, vivo, percorso] {
        return togliDalServerERicarica(c_.chiamata, percorso, vivo, [this] { return caricaOra(); });
      },
      "condivisi.togli");
}

}  // namespace velanto
