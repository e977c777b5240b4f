#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Localizzazione.hpp"

namespace piattaforma {

namespace fs = std::filesystem;
using fondamenta::tr;
using Caso = ErroreRiconoscitore::Caso;

namespace {

// Where Debian's packages put the models; their checksum lists name files from here.
constexpr std::string_view kRadicePacchetti = "usr/share/pocketsphinx/model/";
// Samples handed to the decoder between two cancellation checks (0.128 s).
constexpr std::size_t kBlocco = 2048;

// The decoder's own log goes nowhere: its messages are not ours to show, and its
// log file switch (-logfn) is process-wide and unsafe while another decoder runs.
void silenziaRegistro() {
  static std::once_flag una;
  std::call_once(una, [] { err_set_logfp(nullptr); });
}

// Loading touches process-wide tables of the library: one load at a time.
std::mutex& mutexCaricamento() {
  static auto* m = new std::mutex;
  return *m;
}

std::string minuscolo(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "en-us" → "en-US"; none for names that are not a language with a region.
std::optional<std::string> linguaDiCartella(const std::string& nome) {
  auto trattino = nome.find('-');
  if (trattino == std::string::npos || trattino < 2 || trattino > 3 || nome.size() - trattino - 1 < 2 ||
      nome.size() - trattino - 1 > 3)
    return std::nullopt;
  std::string lingua = nome.substr(0, trattino), regione = nome.substr(trattino + 1);
  auto lettere = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c); });
  };
  auto alnum = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
  };
  if (!lettere(lingua) || !alnum(regione)) return std::nullopt;
  std::transform(regione.begin(), regione.end(), regione.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return minuscolo(lingua) + "-" + regione;
}

std::optional<std::string> md5DiFile(const fs::path& p) {
  fondamenta::FileInLettura f(p);
  if (!f) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
  std::array<char, 1 << 16> buf;
  while (f) {
    f.read(buf.data(), buf.size());
    if (f.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(f.gcount())) != 1)
      return std::nullopt;
  }
  if (f.bad()) return std::nullopt;
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), d, &n) != 1) return std::nullopt;
  static const char* esa = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += esa[d[i] >> 4];
    s += esa[d[i] & 15];
  }
  return s;
}

// A file a package installed in a model folder: its checksum and the package.
struct Voce {
  std::string md5;
  std::string pacchetto;
};

struct Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps) ps_free(ps);
    if (config) cmd_ln_free_r(config);
  }
};

// What analyses share: the verified folders and the idle decoders of each.
struct Stato {
  OpzioniPocketSphinx opzioni;
  std::mutex m;
  std::optional<std::map<std::string, Voce>> manifesto;  // relative path under the root → entry
  std::set<std::string> verificate;
  std::map<std::string, std::vector<std::unique_ptr<Decoder>>> liberi;

  // Entries of the packages' checksum lists under the models root, read once.
  const std::map<std::string, Voce>& manifestoLetto() {
    if (manifesto) return *manifesto;
    manifesto.emplace();
    std::error_code ec;
    for (fs::directory_iterator it(opzioni.infoPacchetti, ec), fine; !ec && it != fine; it.increment(ec)) {
      auto nome = it->path().filename().string();
      if (it->path().extension() != ".md5sums" || nome.find("sphinx") == std::string::npos) continue;
      std::string pacchetto = it->path().stem().string();
      if (auto dueP = pacchetto.find(':'); dueP != std::string::npos) pacchetto.resize(dueP);  // "pkg:amd64"
      fondamenta::FileInLettura f(it->path());
      std::string riga;
      while (std::getline(f, riga)) {
        auto spazio = riga.find("  ");
        if (spazio == std::string::npos) continue;
        std::string percorso = riga.substr(spazio + 2);
        if (percorso.rfind(kRadicePacchetti, 0) != 0) continue;
        (*manifesto)[percorso.substr(kRadicePacchetti.size())] = Voce{riga.substr(0, spazio), pacchetto};
      }
    }
    return *manifesto;
  }
};

std::string perPacchetto(const std::string& pacchetto) {
  return pacchetto.empty() ? "." : tr(": reinstalla il pacchetto ") + pacchetto + ".";
}

[[noreturn]] void incompleto(const std::string& lingua, const std::string& file, const std::string& pacchetto) {
  throw ErroreRiconoscitore(Caso::modelloIncompleto, tr("Il modello di riconoscimento vocale ") + lingua +
                                                         tr(" è incompleto (manca ") + file + ")" +
                                                         perPacchetto(pacchetto));
}

// The files of one model folder the decoder is given.
struct FileModello {
  fs::path acustico, dizionario, linguistico;
};

class AnalizzatorePocketSphinx : public Analizzatore {
 public:
  AnalizzatorePocketSphinx(std::shared_ptr<Stato> s, std::string chiave, std::string lingua, std::unique_ptr<Decoder> d)
      : s_(std::move(s)), chiave_(std::move(chiave)), lingua_(std::move(lingua)), d_(std::move(d)) {}
  ~AnalizzatorePocketSphinx() override {
    if (!d_) return;
    std::lock_guard l(s_->m);
    s_->liberi[chiave_].push_back(std::move(d_));
  }

  // The decoder has no use for biasing phrases without a word list to add them to.
  void impostaContesto(std::vector<std::string>) override {}

  std::vector<RisultatoRiconoscimento> analizza(std::optional<BufferAudio> ingresso) override {
    const FormatoAudio voluto{16000, 1, FormatoAudio::Campione::int16, false};
    if (ingresso && !(ingresso->formato == voluto))
      throw ErroreRiconoscitore(Caso::formato, tr("Il riconoscimento vocale vuole audio a 16 kHz, mono, 16 bit."));
    fondamenta::verificaAnnullamento();
    if (ps_start_utt(d_->ps) < 0) fallita();
    // An utterance left open (cancellation, failure) would spoil the decoder for the
    // next analysis: close it, and drop the decoder if even that fails.
    struct Chiudi {
      AnalizzatorePocketSphinx* io;
      bool aperta = true;
      ~Chiudi() {
        if (aperta && ps_end_utt(io->d_->ps) < 0) io->d_.reset();
      }
    } chiudi{this};
    if (ingresso) {
      const auto& x = ingresso->int16;
      for (std::size_t i = 0; i < x.size(); i += kBlocco) {
        fondamenta::verificaAnnullamento();
        std::size_t n = std::min(kBlocco, x.size() - i);
        if (ps_process_raw(d_->ps, x.data() + i, n, FALSE, FALSE) < 0) fallita();
      }
    }
    chiudi.aperta = false;
    if (ps_end_utt(d_->ps) < 0) {
      d_.reset();
      fallita();
    }
    std::int32_t punteggio = 0;
    const char* ipotesi = ps_get_hyp(d_->ps, &punteggio);
    if (!ipotesi) return {};
    return {RisultatoRiconoscimento{true, ipotesi}};
  }

 private:
  [[noreturn]] void fallita() {
    throw ErroreRiconoscitore(Caso::analisi,
                              tr("Il riconoscimento vocale non è riuscito a elaborare l'audio (") + lingua_ + ").");
  }
  std::shared_ptr<Stato> s_;
  std::string chiave_;
  std::string lingua_;
  std::unique_ptr<Decoder> d_;
};

class RiconoscitorePocketSphinx : public Riconoscitore {
 public:
  explicit RiconoscitorePocketSphinx(OpzioniPocketSphinx o) : s_(std::make_shared<Stato>()) {
    s_->opzioni = std::move(o);
    silenziaRegistro();
  }

  std::vector<std::string> lingueInstallate(ModuloRiconoscimento::Tipo) const override {
    std::vector<std::pair<std::string, std::string>> trovate;  // folder, language
    std::error_code ec;
    for (fs::directory_iterator it(s_->opzioni.cartellaModelli, ec), fine; !ec && it != fine; it.increment(ec)) {
      std::error_code e2;
      if (!it->is_directory(e2)) continue;
      auto nome = it->path().filename().string();
      if (auto l = linguaDiCartella(nome)) trovate.emplace_back(nome, *l);
    }
    std::sort(trovate.begin(), trovate.end());
    std::vector<std::string> lingue;
    for (auto& [_, l] : trovate) lingue.push_back(l);
    return lingue;
  }

  std::optional<FormatoAudio> formatoMigliore(const ModuloRiconoscimento&) const override {
    return FormatoAudio{16000, 1, FormatoAudio::Campione::int16, false};
  }

  std::unique_ptr<Analizzatore> creaAnalizzatore(const ModuloRiconoscimento& modulo) override {
    const std::string lingua = identificativoBCP47(modulo.lingua);
    const std::string cartella = minuscolo(lingua);
    const fs::path dir = s_->opzioni.cartellaModelli / cartella;
    std::error_code ec;
    if (cartella.empty() || cartella.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        cartella.front() == '.' || !fs::is_directory(dir, ec))
      throw ErroreRiconoscitore(Caso::linguaNonInstallata,
                                tr("Nessun modello di riconoscimento vocale installato per ") + lingua + ".");
    {
      std::lock_guard l(s_->m);
      auto& liberi = s_->liberi[cartella];
      if (!liberi.empty()) {
        auto d = std::move(liberi.back());
        liberi.pop_back();
        return std::make_unique<AnalizzatorePocketSphinx>(s_, cartella, lingua, std::move(d));
      }
    }
    FileModello f = verifica(cartella, lingua, dir);
    auto d = carica(f, lingua, dir);
    return std::make_unique<AnalizzatorePocketSphinx>(s_, cartella, lingua, std::move(d));
  }

 private:
  // Completeness and checksums of a folder, once per folder; then the files to load.
  FileModello verifica(const std::string& cartella, const std::string& lingua, const fs::path& dir) {
    bool giaVerificata;
    std::map<std::string, Voce> voci;
    {
      std::lock_guard l(s_->m);
      giaVerificata = s_->verificate.count(cartella) > 0;
      const std::string prefisso = cartella + "/";
      for (auto& [percorso, v] : s_->manifestoLetto())
        if (percorso.rfind(prefisso, 0) == 0) voci.emplace(percorso.substr(prefisso.size()), v);
    }
    std::string pacchetto = voci.empty() ? "" : voci.begin()->second.pacchetto;
    std::error_code ec;
    if (!giaVerificata) {
      for (auto& [rel, v] : voci)
        if (!fs::is_regular_file(dir / rel, ec)) incompleto(lingua, rel, v.pacchetto);
      for (auto& [rel, v] : voci) {
        auto md5 = md5DiFile(dir / rel);
        if (!md5 || *md5 != v.md5)
          throw ErroreRiconoscitore(Caso::modelloDanneggiato, tr("Il modello di riconoscimento vocale ") + lingua +
                                                                  tr(" è danneggiato (") + rel + ")" +
                                                                  perPacchetto(v.pacchetto));
      }
    }
    FileModello f;
    // The acoustic model is the sub-folder named like the folder, else the first one.
    std::vector<fs::path> sotto, dizionari, modelli;
    for (fs::directory_iterator it(dir, ec), fine; !ec && it != fine; it.increment(ec)) {
      std::error_code e2;
      auto nome = it->path().filename().string();
      if (it->is_directory(e2)) {
        sotto.push_back(it->path());
      } else if (it->path().extension() == ".dict") {
        dizionari.push_back(it->path());
      } else if ((nome.size() > 7 && nome.ends_with(".lm.bin")) || it->path().extension() == ".lm") {
        if (nome.find("-phone") == std::string::npos) modelli.push_back(it->path());
      }
    }
    std::sort(sotto.begin(), sotto.end());
    std::sort(dizionari.begin(), dizionari.end());
    std::sort(modelli.begin(), modelli.end());
    f.acustico = fs::is_directory(dir / cartella, ec) ? dir / cartella : (sotto.empty() ? fs::path{} : sotto.front());
    if (f.acustico.empty()) incompleto(lingua, cartella + "/mdef", pacchetto);
    const std::string ac = f.acustico.filename().string() + "/";
    for (const char* nome : {"mdef", "means", "variances", "transition_matrices"})
      if (!fs::is_regular_file(f.acustico / nome, ec)) incompleto(lingua, ac + nome, pacchetto);
    if (!fs::is_regular_file(f.acustico / "sendump", ec) && !fs::is_regular_file(f.acustico / "mixture_weights", ec))
      incompleto(lingua, ac + "sendump", pacchetto);
    if (dizionari.empty()) incompleto(lingua, "cmudict-" + cartella + ".dict", pacchetto);
    f.dizionario = dizionari.front();
    if (!s_->opzioni.grammatica) {
      auto proprio = dir / (cartella + ".lm.bin");
      if (fs::is_regular_file(proprio, ec)) f.linguistico = proprio;
      else if (!modelli.empty()) f.linguistico = modelli.front();
      else incompleto(lingua, cartella + ".lm.bin", pacchetto);
    }
    std::lock_guard l(s_->m);
    s_->verificate.insert(cartella);
    return f;
  }

  std::unique_ptr<Decoder> carica(const FileModello& f, const std::string& lingua, const fs::path& dir) {
    auto d = std::make_unique<Decoder>();
    const std::string hmm = f.acustico.string(), dict = f.dizionario.string();
    std::lock_guard l(mutexCaricamento());
    if (s_->opzioni.grammatica) {
      // A language model given with the grammar would silently take its place.
      const std::string jsgf = s_->opzioni.grammatica->string();
      d->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-jsgf",
                              jsgf.c_str(), nullptr);
    } else {
      const std::string lm = f.linguistico.string();
      d->config =
          cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-lm", lm.c_str(), nullptr);
    }
    if (d->config) d->ps = ps_init(d->config);
    if (!d->ps)
      throw ErroreRiconoscitore(
          Caso::modelloNonCaricabile,
          tr("Il riconoscimento vocale non riesce a caricare il modello ") + lingua + " (" + dir.string() + ").");
    return d;
  }

  std::shared_ptr<Stato> s_;
};

}  // namespace

std::shared_ptr<Riconoscitore> creaRiconoscitorePocketSphinx(OpzioniPocketSphinx opzioni) {
  return std::make_shared<RiconoscitorePocketSphinx>(std::move(opzioni));
}

}  // namespace piattaforma
