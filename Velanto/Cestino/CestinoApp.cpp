#include "Velanto/Cestino/CestinoApp.hpp"

#include <fmt/format.h>

#include "Cervello/Glossario/VoceAppresaJson.hpp"
#include "Cervello/Prompt/TrasformazioneJson.hpp"
#include "Cervello/Riunioni/ModelloPersonaleJson.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/PerProprietario.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Cervello/Formattazione/DescrizioneErrore.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Nucleo/Storico/VoceStoricoJson.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"

namespace velanto {

using cervello::DescrizioneErrore::descrivi;

namespace fs = std::filesystem;
using fondamenta::Compito;

namespace {

const fondamenta::Registro& registroCestino() {
  static const fondamenta::Registro r("cestino");
  return r;
}

// An item without what its kind needs: nothing is written and it stays.
[[noreturn]] void danneggiato() { throw fondamenta::Errore(fondamenta::tr("l'elemento nel cestino è danneggiato.")); }

template <class T>
T valoreDi(const cervello::ElementoCestino& e) {
  auto v = e.valore<T>();
  if (!v) danneggiato();
  return std::move(*v);
}

}  // namespace

std::shared_ptr<CestinoApp> CestinoApp::crea(fs::path cartella, Collaboratori collaboratori) {
  return std::shared_ptr<CestinoApp>(new CestinoApp(std::move(cartella), std::move(collaboratori)));
}

CestinoApp::CestinoApp(fs::path cartella, Collaboratori collaboratori)
    : c_(std::move(collaboratori)), archivio_(std::move(cartella)) {
  elenco_.imposta(archivio_.elencoOrdinato());
  if (!archivio_.lettoIntero()) {
    // Said once, at launch: what did not read is kept, and with it every file of the trash.
    registroCestino().avviso("cestino: indice letto in parte ({} elementi illeggibili), nessun file tolto",
                             archivio_.illeggibili());
    illeggibili_ = fondamenta::tr("Alcuni elementi del cestino non si leggono, forse perché li ha scritti una "
                                  "versione più recente di Velanto: restano nel cestino così come sono.");
  }
}

void CestinoApp::ricarica() { elenco_.imposta(archivio_.elencoOrdinato()); }

void CestinoApp::avviaPulizia() {
  if (puliziaAvviata_) return;
  puliziaAvviata_ = true;
  fondamenta::avvia(fondamenta::principale(), [debole = weak_from_this()]() -> Compito<> {
    while (!fondamenta::annullato()) {
      if (auto io = debole.lock()) io->pulisci(fondamenta::orologioParete().adesso());
      auto attesa = fondamenta::dormi(std::chrono::seconds(86'400));
      co_await std::move(attesa);
    }
  });
}

void CestinoApp::pulisci(Elemento::Data oggi) {
  try {
    if (const auto n = archivio_.eliminaScaduti(oggi); n > 0)
      registroCestino().info("cestino: {} elementi scaduti cancellati", n);
  } catch (...) {
    registroCestino().errore("cestino non pulito: {}", descrivi(std::current_exception()));
  }
  if (const auto n = archivio_.eliminaOrfani(); n > 0)
    registroCestino().info("cestino: {} file senza elemento cancellati", n);
  ricarica();
}

bool CestinoApp::mettiFatto(const std::function<Elemento(Elemento::Data)>& fai) {
  try {
    archivio_.aggiungi(fai(fondamenta::orologioParete().adesso()));
  } catch (...) {
    registroCestino().errore("non messo nel cestino: {}", descrivi(std::current_exception()));
    return false;
  }
  ricarica();
  return true;
}

bool CestinoApp::mettiNota(const nucleo::NotaRapida& n) { return metti(n, Tipo::nota, n.titolo()); }
bool CestinoApp::mettiVoceGlossario(const cervello::VoceGlossario& v) {
  return metti(v, Tipo::voceGlossario, v.termine);
}
bool CestinoApp::mettiCorrezione(const cervello::GlossarioAppreso::Voce& c) {
  return metti(c, Tipo::correzione, c.da + " \u2192 " + c.bersaglio());
}
bool CestinoApp::mettiSnippet(const cervello::VoceSnippet& s) { return metti(s, Tipo::snippet, s.frase); }
bool CestinoApp::mettiTrasformazione(const cervello::Trasformazione& t) {
  return metti(t, Tipo::trasformazione, t.nome);
}
bool CestinoApp::mettiTermineTeam(const cervello::Condivisi::TermineTeam& t) {
  return metti(t, Tipo::glossarioTeam, t.termine);
}
bool CestinoApp::mettiSnippetTeam(const cervello::Condivisi::SnippetTeam& s) {
  return metti(s, Tipo::snippetTeam, s.innesco);
}
bool CestinoApp::mettiModelloPersonale(const cervello::ModelloPersonale& m) {
  return metti(m, Tipo::modelloRiassunto, m.nome);
}
bool CestinoApp::mettiModelloTeam(const cervello::Condivisi::ModelloTeam& m) {
  return metti(m, Tipo::modelloTeam, m.nome);
}

std::optional<CestinoApp::Elemento> CestinoApp::mettiCartella(const cervello::CartellaTolta& cartella) {
  try {
    auto e = Elemento::da(Tipo::cartellaRiunioni, cartella.cartella.nome, fondamenta::orologioParete().adesso(),
                          std::nullopt, cartella);
    archivio_.aggiungi(e);
    ricarica();
    return e;
  } catch (...) {
    registroCestino().errore("cartella non messa nel cestino: {}", descrivi(std::current_exception()));
    return std::nullopt;
  }
}

void CestinoApp::mettiRiunione(fondamenta::Uuid riunione, std::string titolo) {
  archivio_.aggiungi(Elemento{fondamenta::Uuid::casuale(), Tipo::riunione, std::move(titolo),
                              fondamenta::orologioParete().adesso(), riunione, std::nullopt});
  ricarica();
}

void CestinoApp::svuotaDettature() {
  try {
    archivio_.svuota(Tipo::dettatura);
  } catch (...) {
    registroCestino().errore("dettature del cestino non cancellate: {}", descrivi(std::current_exception()));
  }
  ricarica();
}

Compito<void> CestinoApp::mettiDettatura(nucleo::VoceStorico voce) {
  auto io = shared_from_this();
  auto storico = io->c_.storico ? io->c_.storico() : nullptr;
  if (!storico || !voce.id) co_return;
  bool messo = false;
  try {
    auto e = Elemento::da(Tipo::dettatura, voce.finale, fondamenta::orologioParete().adesso(), std::nullopt, voce);
    if (auto audio = storico->fileAudioDi(voce)) {
      io->archivio_.preparaCartelle();
      fs::copy_file(*audio, io->archivio_.fileAudio(e.id), fs::copy_options::overwrite_existing);
    }
    io->archivio_.aggiungi(std::move(e));
    messo = true;
  } catch (...) {
    registroCestino().errore("dettatura non messa nel cestino: {}", descrivi(std::current_exception()));
  }
  if (messo) {
    // The history's store blocks on its own queue: wait for it off the main thread.
    std::exception_ptr errore;
    co_await fondamenta::passaA(fondamenta::sfondo());
    try {
      storico->elimina(*voce.id);
    } catch (...) {
      errore = std::current_exception();
    }
    co_await fondamenta::passaA(fondamenta::principale());
    if (errore) registroCestino().errore("dettatura non messa nel cestino: {}", descrivi(errore));
  }
  io->ricarica();
  if (io->c_.aggiornaUltime) io->c_.aggiornaUltime();
}

Compito<void> CestinoApp::ripristina(Elemento elemento) {
  auto io = shared_from_this();
  if (io->inRipristino_.contains(elemento.id)) co_return;
  io->inRipristino_.insert(elemento.id);
  io->errore_.imposta(std::nullopt);
  std::optional<std::string> testo;
  try {
    auto r = io->rimetti(elemento);
    co_await std::move(r);
    io->archivio_.togli(elemento.id, false);
  } catch (const GiaPresente& e) {
    testo = e.descrizione();
  } catch (...) {
    testo = fondamenta::tr("Non ripristinato: ") + descrivi(std::current_exception());
  }
  io->inRipristino_.erase(elemento.id);
  if (testo) io->errore_.imposta(testo);
  io->ricarica();
}

Compito<void> CestinoApp::rimetti(Elemento e) {
  auto io = shared_from_this();
  const auto& c = io->c_;
  switch (e.tipo) {
    case Tipo::riunione: {
      if (!e.riunione) danneggiato();
      if (!c.riunioni) throw fondamenta::Errore(fondamenta::tr("le riunioni non sono disponibili."));
      auto r = c.riunioni->ripristinaRiunione(*e.riunione, io->archivio_.cartellaRiunione(*e.riunione));
      co_await std::move(r);
      break;
    }
    case Tipo::riassunto:
    case Tipo::appunto:
    case Tipo::domanda: {
      if (!e.riunione || !e.dati) danneggiato();
      if (!c.riunioni) throw fondamenta::Errore(fondamenta::tr("le riunioni non sono disponibili."));
      auto r = c.riunioni->ripristinaInRiunione(e);
      co_await std::move(r);
      break;
    }
    case Tipo::cartellaRiunioni: {
      if (!e.dati) danneggiato();
      if (!c.riunioni) throw fondamenta::Errore(fondamenta::tr("le riunioni non sono disponibili."));
      auto r = c.riunioni->ripristinaCartella(e);
      co_await std::move(r);
      break;
    }
    case Tipo::voceGlossario: {
      auto v = valoreDi<cervello::VoceGlossario>(e);
      const auto file = nucleo::GlossarioPersonale::file(c.dati);
      auto voci = nucleo::GlossarioPersonale::carica(file);
      const auto chiave = fondamenta::testo::piegaCompleta(v.termine);
      for (const auto& x : voci)
        if (fondamenta::testo::piegaCompleta(x.termine) == chiave)
          throw GiaPresente(fmt::format(fmt::runtime(fondamenta::tr("Nel glossario c'è già «{}».")), v.termine));
      voci.push_back(std::move(v));
      nucleo::GlossarioPersonale::salva(voci, file);
      if (c.caricaGlossario) c.caricaGlossario();
      break;
    }
    case Tipo::correzione: {
      auto v = valoreDi<cervello::GlossarioAppreso::Voce>(e);
      nucleo::GlossarioAppreso::ripristinaNelFile(v, nucleo::GlossarioAppreso::file(c.dati));
      if (c.caricaGlossario) c.caricaGlossario();
      break;
    }
    case Tipo::snippet: {
      auto v = valoreDi<cervello::VoceSnippet>(e);
      const auto file = c.dati / "snippet.json";
      std::vector<cervello::VoceSnippet> voci;
      if (fs::exists(file)) voci = nucleo::Snippet::carica(file);
      const auto chiave = cervello::Snippet::chiave(v.frase);
      for (const auto& x : voci)
        if (cervello::Snippet::chiave(x.frase) == chiave)
          throw GiaPresente(
              fmt::format(fmt::runtime(fondamenta::tr("C'è già uno snippet con la frase «{}».")), v.frase));
      nucleo::Snippet::aggiungi(v.frase, v.testo, file);
      if (c.caricaSnippet) c.caricaSnippet();
      if (c.ricaricaChiavi) c.ricaricaChiavi();
      break;
    }
    case Tipo::nota: {
      auto v = valoreDi<nucleo::NotaRapida>(e);
      if (!c.taccuino) throw fondamenta::Errore(fondamenta::tr("le note non sono disponibili."));
      // Stored as it was put in, a blank one too (a piece of a split note).
      auto s = c.taccuino->salvaTutte({std::move(v)});
      co_await std::move(s);
      co_await fondamenta::passaA(fondamenta::principale());
      break;
    }
    case Tipo::trasformazione: {
      auto v = valoreDi<cervello::Trasformazione>(e);
      const auto file = c.dati / "trasformazioni.json";
      auto elenco = nucleo::Trasformazioni::carica(file);
      if (std::none_of(elenco.begin(), elenco.end(), [&](const auto& x) { return x.id == v.id; }))
        elenco.push_back(std::move(v));
      nucleo::Trasformazioni::salva(elenco, file);
      break;
    }
    case Tipo::modelloRiassunto: {
      auto v = valoreDi<cervello::ModelloPersonale>(e);
      const auto file = c.dati / "riassunti" / "modelli.json";
      auto elenco = nucleo::ModelliRiassunto::caricaModelliPersonali(file);
      if (std::none_of(elenco.begin(), elenco.end(), [&](const auto& x) { return x.id == v.id; }))
        elenco.push_back(std::move(v));
      nucleo::ModelliRiassunto::salvaModelliPersonali(elenco, file);
      break;
    }
    case Tipo::dettatura: {
      auto v = valoreDi<nucleo::VoceStorico>(e);
      auto storico = c.storico ? c.storico() : nullptr;
      if (!storico) throw fondamenta::Errore(fondamenta::tr("lo storico non è disponibile."));
      std::optional<fs::path> audio;
      if (std::error_code x; fs::exists(io->archivio_.fileAudio(e.id), x)) audio = io->archivio_.fileAudio(e.id);
      v.id.reset();
      v.fileAudio.reset();
      std::exception_ptr errore;
      co_await fondamenta::passaA(fondamenta::sfondo());
      try {
        storico->impostaAudio(std::move(v), audio);
      } catch (...) {
        errore = std::current_exception();
      }
      co_await fondamenta::passaA(fondamenta::principale());
      if (errore) std::rethrow_exception(errore);
      if (c.aggiornaUltime) c.aggiornaUltime();
      break;
    }
    case Tipo::glossarioTeam:
    case Tipo::snippetTeam:
    case Tipo::modelloTeam: {
      auto r = io->rimettiInTeam(e);
      co_await std::move(r);
      break;
    }
  }
}

Compito<void> CestinoApp::rimettiInTeam(Elemento e) {
  auto io = shared_from_this();
  const auto& c = io->c_;
  std::string percorso;
  nlohmann::json corpo;
  switch (e.tipo) {
    case Tipo::glossarioTeam: {
      auto v = valoreDi<cervello::Condivisi::TermineTeam>(e);
      percorso = "/v1/condivisi/glossario";
      corpo = {{"termine", v.termine}, {"varianti", v.varianti}, {"nelPrompt", v.nelPrompt}};
      break;
    }
    case Tipo::snippetTeam: {
      auto v = valoreDi<cervello::Condivisi::SnippetTeam>(e);
      percorso = "/v1/condivisi/snippet";
      corpo = {{"innesco", v.innesco}, {"testo", v.testo}};
      break;
    }
    default: {
      auto v = valoreDi<cervello::Condivisi::ModelloTeam>(e);
      percorso = "/v1/condivisi/modelli";
      corpo = {{"nome", v.nome}, {"istruzioni", v.istruzioni}};
      break;
    }
  }
  if (!c.inviaTeam) throw fondamenta::Errore(fondamenta::tr("non sei collegato al tuo account."));
  auto invio = c.inviaTeam(percorso, std::move(corpo));
  auto risposta = co_await std::move(invio);
  co_await fondamenta::passaA(fondamenta::principale());
  if (!risposta.is_object() || !risposta.contains("id") || !risposta["id"].is_string())
    throw fondamenta::Errore(fondamenta::tr("il server ha dato una risposta che non si legge."));
  if (c.scaricaCondivisi) {
    try {
      auto s = c.scaricaCondivisi();
      co_await std::move(s);
    } catch (...) {
      registroCestino().avviso("condivisi non scaricati: {}", descrivi(std::current_exception()));
    }
    co_await fondamenta::passaA(fondamenta::principale());
  }
  if (e.tipo == Tipo::glossarioTeam && c.caricaGlossario) c.caricaGlossario();
  if (e.tipo == Tipo::snippetTeam) {
    if (c.caricaSnippet) c.caricaSnippet();
    if (c.ricaricaChiavi) c.ricaricaChiavi();
  }
}

}  // namespace velanto
