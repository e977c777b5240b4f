/*
 * Measures speech recognisers by word errors and by compute time over the same set of recordings.
 * Audio files are turned into 16 kHz PCM by an external converter and kept with their reference
 * text. `contaErrori` hands each one to a recogniser given as a callable, normalises reference and
 * answer alike, and fills the benchmark's counters. The callable is either an HTTP request to a
 * child service, ready once its constructor returns and stopped by its destructor, or a call to
 * PocketSphinx in this process. Child processes are started with `lancia` and must be reaped with
 * `aspetta`.
 */
#pragma once
// What the speech benchmarks share: the service started as a child process and
// spoken to over loopback HTTP, an artificial CPU load (stress-ng), the real
// recordings with transcripts that Debian packages ship, and word errors with
// case, punctuation and digits normalised.
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <optional>

#include "Fondamenta/Json.hpp"
#include "Fondamenta/Processori.hpp"
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Cervello/Riconoscimento/Allucinazioni.hpp"
#include "Piattaforma/Riconoscitore/ProvaParlato.hpp"
#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"

namespace banco_voce {

namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;
// Given to the child in its environment and sent as the X-Velanto header of each request made
// here, so both sides hold the same value.
inline constexpr const char* token = "YmVuY2htYXJrLW9ubHktbm90LWEtcmVhbC10b2tlbjAx";

// Starts a program with the arguments `a` and exactly the environment `e`: nothing is inherited,
// so callers pass PATH themselves. `a` must hold at least the program's name. Both lists are taken
// by value because the call needs writable, null-terminated arrays of pointers, which stay valid
// as long as the strings do. The caller owns the process returned.
inline pid_t lancia(std::vector<std::string> a, std::vector<std::string> e) {
  std::vector<char*> av, ev;
  for (auto& s : a) av.push_back(s.data());
  av.push_back(nullptr);
  for (auto& s : e) ev.push_back(s.data());
  ev.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, av[0], nullptr, nullptr, av.data(), ev.data()) != 0) throw std::runtime_error("spawn " + a[0]);
  return pid;
}

// Blocks until the process ends and reaps it. An ordinary exit gives its own code; death by a
// signal gives 128 plus its number, as shells do, so SIGTERM (15) gives 143.
inline int aspetta(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The service at `programma` with `argomenti` after the port and parent.
struct Servizio {
  // Returns only once the service answers its health request with 200, so the time it takes to
  // load stays out of the measures.
  Servizio(const fs::path& programma, const std::vector<std::string>& argomenti)
      : porta(prova::voce::portaLibera()), pid(avvia(programma, argomenti)), client("127.0.0.1", porta) {
    // Up to 300 seconds for an answer, since one request may carry a long recording on a loaded
    // machine.
    client.set_read_timeout(300, 0);
    // A descriptor for the process becomes readable when the process ends. The poll below
    // therefore serves as both the 20 ms pause between attempts and the check that the child is
    // still alive.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
      auto r = client.Get("/salute", {{"X-Velanto", token}});
      if (r && r->status == 200) break;
      pollfd p{pidfd, POLLIN, 0};
      // A result of 1 means the child has exited, so no answer will come; 0 means the pause ran
      // out and the request is tried again.
      if (poll(&p, 1, 20) == 1) throw std::runtime_error("il servizio è uscito all'avvio");
    }
    close(pidfd);
  }
  // Waits after the signal, so the child is gone and reaped before the next benchmark starts.
  ~Servizio() {
    kill(pid, SIGTERM);
    aspetta(pid);
  }
  // Adds the token to the caller's headers and returns the body. A failed connection and a status
  // other than 200 both throw, so a lost request cannot pass for an empty transcript.
  std::string post(const std::string& percorso, const std::string& corpo, httplib::Headers h = {},
                   const char* tipo = "application/octet-stream") {
    h.emplace("X-Velanto", token);
    auto r = client.Post(percorso.c_str(), h, corpo, tipo);
    if (!r || r->status != 200) throw std::runtime_error("richiesta fallita: " + percorso);
    return r->body;
  }
  std::string trascrivi(const std::string& pcm) { return trascriviConPunteggio(pcm).first; }
  // The text and the decoder's score of it, when the service gives one.
  std::pair<std::string, std::optional<double>> trascriviConPunteggio(const std::string& pcm) {
    // The language is fixed to English, as the reference texts are.
    auto j = fondamenta::Json::analizza(post("/trascrivi", pcm, {{"X-Lingua", "en"}}));
    std::optional<double> punteggio;
    // A missing or non-numeric score stays empty rather than becoming 0, which callers could not
    // tell from a real score.
    if (j.contains("log_prob_media") && j["log_prob_media"].is_number()) punteggio = j["log_prob_media"].get<double>();
    return {j.value("testo", std::string()), punteggio};
  }
  // The child's peak resident memory in MiB: the kernel gives kB, so 524288 kB reads as 512. It
  // must be asked while the service runs; without the line the result is 0.
  double piccoMb() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string riga; std::getline(f, riga);)
      if (riga.rfind("VmHWM:", 0) == 0) return std::stod(riga.substr(6)) / 1024.0;
    return 0;
  }
  // Members are initialised in this order, whatever the constructor's list says: `avvia` reads
  // `porta`, and the client needs it too, so the port must stay declared first.
  int porta;
  pid_t pid;
  httplib::Client client;

 private:
  pid_t avvia(const fs::path& programma, const std::vector<std::string>& argomenti) {
    std::vector<std::string> a{programma.string(), "--porta", std::to_string(porta), "--genitore",
                               std::to_string(getpid())};
    a.insert(a.end(), argomenti.begin(), argomenti.end());
    return lancia(a, {std::string("VELANTO_VOCE_TOKEN=") + token, "PATH=/usr/bin:/bin"});
  }
};

using fondamenta::processoriConcessi;

// An artificial CPU load: twice as many busy workers as processors this process
// may use (the load the shared machine showed at its worst), until destroyed.
struct Carico {
  // With `acceso` false nothing starts and `pid` stays -1, so the same benchmark body can run with
  // and without load. With 4 processors allowed, 8 workers start.
  explicit Carico(bool acceso) {
    if (!acceso) return;
    const auto n = std::to_string(2 * processoriConcessi());
    // The hour's limit ends the workers even if the destructor never runs.
    pid = lancia({"stress-ng", "--cpu", n, "--cpu-method", "matrixprod", "--quiet", "--timeout", "3600s"},
                 {"PATH=/usr/bin:/bin"});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the workers up and running
  }
  ~Carico() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    aspetta(pid);
  }
  // A copy would signal and wait for the same process twice.
  Carico(const Carico&) = delete;
  Carico& operator=(const Carico&) = delete;
  pid_t pid = -1;
};

// p-th percentile (0..100) by nearest rank.
inline double percentile(std::vector<double> v, double p) {
  // Sorts its own copy, leaving the caller's order alone; an empty list gives 0. With ten values,
  // p = 50 takes rank 5, at index 4, and p = 95 takes rank ceil(9.5) = 10, the largest. Rank 0,
  // from p = 0, is brought to the first value, and the upper bound keeps the index inside the
  // list.
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
}

// --- Word errors ---------------------------------------------------------------

inline std::string numeroInParole(long n) {
  // Spells a number in English by splitting off the largest unit and calling itself on the rest:
  // 12345 becomes "twelve thousand three hundred forty five". `n` must not be negative, because it
  // indexes the tables directly. The first two entries of `decine` are empty since numbers below
  // 20 are answered before it is used.
  static const char* unita[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                                "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static const char* decine[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (n < 20) return unita[n];
  if (n < 100) return std::string(decine[n / 10]) + (n % 10 ? std::string(" ") + unita[n % 10] : "");
  if (n < 1000) return std::string(unita[n / 100]) + " hundred" + (n % 100 ? " " + numeroInParole(n % 100) : "");
  if (n < 1000000) return numeroInParole(n / 1000) + " thousand" + (n % 1000 ? " " + numeroInParole(n % 1000) : "");
  // From a million up the digits are read out one by one.
  std::string s;
  for (char c : std::to_string(n)) s += (s.empty() ? "" : " ") + std::string(unita[c - '0']);
  return s;
}

// Lowercase words: punctuation and hyphens split or drop, digits spelt out.
inline std::string normalizza(const std::string& testo) {
  std::string out, parola;
  // Ends the current word. Outer apostrophes are quotation marks and go, while inner ones stay, so
  // 'don't' in quotes becomes don't; a word made only of apostrophes vanishes.
  auto chiudi = [&] {
    if (parola.empty()) return;
    while (!parola.empty() && parola.back() == '\'') parola.pop_back();
    while (!parola.empty() && parola.front() == '\'') parola.erase(0, 1);
    if (!parola.empty()) {
      // Only words made wholly of digits are spelt out, so "3rd" stays as it is. The limit of
      // seven digits keeps the conversion to long within range; longer runs remain digits.
      if (std::all_of(parola.begin(), parola.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        parola = parola.size() <= 7 ? numeroInParole(std::stol(parola)) : parola;
      out += (out.empty() ? "" : " ") + parola;
    }
    parola.clear();
  };
  for (std::size_t i = 0; i < testo.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(testo[i]);
    // A comma between two digits does not end the word, so "1,000" is gathered as 1000 and becomes
    // "one thousand", not "one zero".
    const bool migliaia = c == ',' && !parola.empty() && std::isdigit(static_cast<unsigned char>(parola.back())) &&
                          i + 1 < testo.size() && std::isdigit(static_cast<unsigned char>(testo[i + 1]));
    if (migliaia) continue;  // 1,000
    if (std::isalnum(c) || c == '\'') parola += static_cast<char>(std::tolower(c));
    else chiudi();
  }
  // The text may end inside a word, which no separator has closed yet.
  chiudi();
  return out;
}

// Both sides go through the same normalisation, so "Ten metres." against "10 metres" counts no
// error.
inline std::size_t errori(const std::string& riferimento, const std::string& ipotesi) {
  return prova_parlato::erroriParole(normalizza(riferimento), normalizza(ipotesi));
}
// Counts words after normalisation, the same form the errors are counted in: "10,500" is four
// words, "ten thousand five hundred".
inline std::size_t contaParole(const std::string& s) { return prova_parlato::parole(normalizza(s)).size(); }

// --- Real recordings -----------------------------------------------------------

struct Registrazione {
  std::string insieme, nome, riferimento;
  std::string pcm;  // 16 kHz mono PCM16
  // 16000 samples of two bytes make 32000 bytes a second, so 64000 bytes last 2 s.
  double secondi() const { return static_cast<double>(pcm.size()) / 32000.0; }
};

// Any audio file (or raw 16 kHz PCM16 with `formato` "s16le", G.722 with "g722") as
// 16 kHz mono PCM16, through ffmpeg.
inline std::string pcmDi(const fs::path& file, const std::string& formato = {}) {
  // One file name per process, overwritten by each conversion, so calls must follow one another
  // and not run in parallel.
  auto uscita = fs::temp_directory_path() / ("velanto-banco-" + std::to_string(getpid()) + ".raw");
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  auto aggiungi = [&a](std::vector<std::string> v) { a.insert(a.end(), v.begin(), v.end()); };
  // Raw samples have no header, so their format, rate and channels must be given before the input
  // they describe. The options after the input set the output.
  if (formato == "s16le") aggiungi({"-f", "s16le", "-ar", "16000", "-ac", "1"});
  if (formato == "g722") aggiungi({"-f", "g722"});
  aggiungi({"-i", file.string(), "-ar", "16000", "-ac", "1", "-f", "s16le", uscita.string()});
  if (aspetta(lancia(a, {"PATH=/usr/bin:/bin"})) != 0) throw std::runtime_error("ffmpeg non converte " + file.string());
  auto pcm = prova::voce::leggiFile(uscita);
  fs::remove(uscita);
  return pcm;
}

// The text between the first `a` and the last `b`, or nothing when either is missing or they
// overlap. From "<s> hello </s> (id-1)", parentheses give "id-1" and the sentence marks give "
// hello ", spaces included.
inline std::string tra(const std::string& s, const std::string& a, const std::string& b) {
  auto i = s.find(a), j = s.rfind(b);
  if (i == std::string::npos || j == std::string::npos || j < i + a.size()) return {};
  return s.substr(i + a.size(), j - i - a.size());
}

// Debian's pocketsphinx-testdata (LibriVox, playing cards, a command, digits),
// alsa-utils' channel names, and the spoken prompts of asterisk-core-sounds-en
// (16 kHz G.722; their transcripts in the documentation): at most `massimoPrompt`
// of those, the first by name that hold at least four words and no sound effect.
inline std::vector<Registrazione> registrazioniVere(std::size_t massimoPrompt = 120) {
  // The sets differ in how they treat absent files. A transcription that cannot be opened adds
  // nothing, a recording that is listed but cannot be converted throws, and a prompt that is not
  // installed is passed over.
  std::vector<Registrazione> r;
  const fs::path ps = "/usr/share/pocketsphinx/test/data";
  {
    std::ifstream f(ps / "librivox/transcription");
    for (std::string riga; std::getline(f, riga);) {
      auto id = tra(riga, "(", ")");
      r.push_back({"pocketsphinx", id, tra(riga, "<s>", "</s>"), pcmDi(ps / "librivox" / (id + ".wav"))});
    }
  }
  {
    std::ifstream f(ps / "cards/cards.transcription");
    for (std::string riga; std::getline(f, riga);) {
      auto id = tra(riga, "(", ")");
      r.push_back({"pocketsphinx", "cards-" + id, tra(riga, "<s>", "</s>"), pcmDi(ps / "cards" / (id + ".wav"))});
    }
  }
  r.push_back({"pocketsphinx", "goforward", "go forward ten meters", pcmDi(ps / "goforward.raw", "s16le")});
  r.push_back({"pocketsphinx", "dhd.2934z", "two nine three four zero", pcmDi(ps / "tidigits/dhd.2934z.raw", "s16le")});
  const fs::path alsa = "/usr/share/sounds/alsa";
  for (const char* n : {"Front_Center", "Front_Left", "Front_Right", "Rear_Center", "Rear_Left", "Rear_Right",
                        "Side_Left", "Side_Right"}) {
    // The file's name is its transcript: Front_Center says "Front Center".
    std::string testo = n;
    std::replace(testo.begin(), testo.end(), '_', ' ');
    r.push_back({"alsa-utils", n, testo, pcmDi(alsa / (std::string(n) + ".wav"))});
  }
  // The documentation is gzip'd: read through zcat.
  auto elenco = fs::temp_directory_path() / ("velanto-banco-prompt-" + std::to_string(getpid()) + ".txt");
  {
    // Spawned by hand because `lancia` cannot redirect: the file action opens the list as the
    // child's standard output. If zcat cannot start, the list has no entries and no prompt is
    // added.
    pid_t z = -1;
    posix_spawn_file_actions_t az;
    posix_spawn_file_actions_init(&az);
    posix_spawn_file_actions_addopen(&az, 1, elenco.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> a{"zcat", "/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz"};
    std::vector<char*> av{a[0].data(), a[1].data(), nullptr};
    char* ev[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    if (posix_spawnp(&z, "zcat", &az, nullptr, av.data(), ev) == 0) aspetta(z);
    posix_spawn_file_actions_destroy(&az);
  }
  // Sorted by name, so the same prompts are chosen on each run with the same packages. A name
  // listed twice keeps its last text.
  std::map<std::string, std::string> testi;
  {
    std::ifstream f(elenco);
    for (std::string riga; std::getline(f, riga);) {
      auto due = riga.find(": ");
      // Entries have the form "name: text"; lines starting with a semicolon and lines without the
      // separator are not entries.
      if (riga.empty() || riga[0] == ';' || due == std::string::npos) continue;
      auto nome = riga.substr(0, due), testo = riga.substr(due + 2);
      // A slash in the name marks a prompt in a subfolder, and a square bracket in the text marks
      // something that is not plain speech.
      if (nome.find('/') != std::string::npos || testo.find('[') != std::string::npos) continue;
      if (contaParole(testo) < 4) continue;
      testi[nome] = testo;
    }
  }
  fs::remove(elenco);
  const fs::path prompt = "/usr/share/asterisk/sounds/en_US_f_Allison";
  std::size_t presi = 0;
  for (const auto& [nome, testo] : testi) {
    if (presi >= massimoPrompt) break;
    auto file = prompt / (nome + ".g722");
    // Checked before counting, so a missing file does not use up one of the `massimoPrompt`
    // places.
    if (!fs::exists(file)) continue;
    r.push_back({"asterisk", nome, testo, pcmDi(file, "g722")});
    ++presi;
  }
  return r;
}

// The recordings, converted once per run.
inline const std::vector<Registrazione>& insieme() {
  static const std::vector<Registrazione> r = registrazioniVere();
  return r;
}

// Word error rate per set and over all, from a recogniser `testo(pcm)`; the
// compute time per second of audio.
template <class F>
void contaErrori(benchmark::State& state, F testo) {
  // Errors and words are kept per set and cleared at each iteration, so the rates come from the
  // last pass alone. Audio and compute time add up over all passes, which leaves their ratio a
  // mean.
  std::map<std::string, std::pair<std::size_t, std::size_t>> perInsieme;  // errors, words
  double audio = 0, calcolo = 0;
  for (auto _ : state) {
    perInsieme.clear();
    for (const auto& r : insieme()) {
      // Only the recogniser's call is timed; converting the recordings at first use and counting
      // the errors stay out of "rtf".
      auto t0 = Orologio::now();
      auto ipotesi = testo(r.pcm);
      calcolo += std::chrono::duration<double>(Orologio::now() - t0).count();
      audio += r.secondi();
      auto& [e, n] = perInsieme[r.insieme];
      e += errori(r.riferimento, ipotesi);
      n += contaParole(r.riferimento);
    }
  }
  std::size_t e = 0, n = 0;
  for (const auto& [nome, en] : perInsieme) {
    state.counters["wer_" + nome] = static_cast<double>(en.first) / static_cast<double>(en.second);
    state.counters["parole_" + nome] = static_cast<double>(en.second);
    e += en.first;
    n += en.second;
  }
  // Weighted by words, not a mean of the sets' rates: 3 errors in 60 words and 10 in 40 give 13 /
  // 100 = 0.13, where the mean of 0.05 and 0.25 would be 0.15.
  state.counters["wer"] = static_cast<double>(e) / static_cast<double>(n);
  // 30 s of computing for 120 s of audio give 0.25; below 1 is faster than real time.
  state.counters["rtf"] = calcolo / audio;
}

// The service at `programma` with the beam width `fasci`, four threads. Also
// counted: the recordings the app would not write for the decoder's low score
// ("rifiutate"), and the lowest score of a recording with text.
inline void erroriServizio(benchmark::State& state, const fs::path& programma, int fasci) {
  // Built by steps: g++ 12 at -O3 frees this list wrongly when written as one braced list.
  std::vector<std::string> argomenti{"--fili", "4", "--fasci"};
  argomenti.push_back(std::to_string(fasci));
  // Started before `contaErrori` and stopped on return, so one process serves all recordings and
  // its start is not timed.
  Servizio s(programma, argomenti);
  // A set of texts, so further iterations do not count the same refusal again; two recordings with
  // the same refused text count once.
  std::set<std::string> rifiutate;
  // Starts at 0 and only goes down, so it reads 0 when no recording with text has a score below
  // zero.
  double minimo = 0;
  contaErrori(state, [&](const std::string& pcm) {
    auto [testo, punteggio] = s.trascriviConPunteggio(pcm);
    if (!testo.empty() && punteggio) minimo = std::min(minimo, *punteggio);
    // Applies the app's own rule to the score. The text is still returned below, so refused
    // recordings count in the error rate like the others.
    if (!testo.empty() && cervello::Allucinazioni::linguaNonRiconosciuta(punteggio)) rifiutate.insert(testo);
    return testo;
  });
  state.counters["rifiutate"] = static_cast<double>(rifiutate.size());
  state.counters["punteggio_minimo"] = minimo;
  std::string elenco;
  for (const auto& t : rifiutate) elenco += (elenco.empty() ? "rifiutate: " : " | ") + t;
  state.SetLabel(elenco);
}

// The same measure for the recogniser that runs in this process, with a new analyser for each
// recording.
inline void erroriPocketSphinx(benchmark::State& state) {
  using namespace piattaforma;
  const ModuloRiconoscimento inglese{ModuloRiconoscimento::Tipo::trascrittore, "en-US", false};
  auto ric = creaRiconoscitorePocketSphinx();
  ric->creaAnalizzatore(inglese);  // the model loaded outside the measure
  contaErrori(state, [&](const std::string& pcm) {
    BufferAudio b;
    b.formato = FormatoAudio{16000, 1, FormatoAudio::Campione::int16, false};
    // Two bytes make a sample, so an odd last byte is dropped: 5 bytes give 2 samples. The copy
    // below takes its length from the resized buffer and so never reads past `pcm`.
    b.int16.resize(pcm.size() / 2);
    std::memcpy(b.int16.data(), pcm.data(), b.int16.size() * 2);
    auto r = ric->creaAnalizzatore(inglese)->analizza(b);
    // Only the first result's text is scored; no result counts as an empty transcript.
    return r.empty() ? std::string() : r.front().testo;
  });
}

}  // namespace banco_voce
