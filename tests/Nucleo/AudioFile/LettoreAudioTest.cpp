// The audio-file reader on real files made by ffmpeg at test time: the opening
// checks and their sentences, the PCM written, progress, the caps, cancellation,
// and the fate of the destination. Real threads (the reader's queue, the
// background pool), bounded waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <system_error>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Audio/LettoreAudio.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"
#include "Piattaforma/FileAudio/FissiAudio.hpp"

namespace la = nucleo::LettoreAudio;
using la::Errore;
using prova_file_audio::costante;
using prova_file_audio::Fissi;
using prova_file_audio::seno;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

Fissi& fissi() { return Fissi::condivisi(); }

// Outcome of a task: the value if it returned, the exception if it threw. Both stay empty after a
// timeout, when the failure has already been recorded.
template <class T>
struct Esito {
  std::optional<T> valore;
  std::exception_ptr errore;
};

// Runs the task the factory makes on a queue of the test's own and waits for its
// end, 30 s at most. `maniglia` receives its handle before it can run far.
template <class T>
Esito<T> attendi(std::function<fondamenta::Compito<T>()> f,
                 std::promise<fondamenta::ManigliaQualsiasi>* maniglia = nullptr) {
  // Being static in a template, there is one queue per result type, shared by all calls with that
  // type.
  static fondamenta::Seriale coda("velanto.prova.lettore");
  // Shared with the coroutine because after a timeout this function returns while the task may
  // still be running and will set the promise later.
  auto esito = std::make_shared<std::promise<Esito<T>>>();
  auto futuro = esito->get_future();
  auto m = fondamenta::avvia(coda, [f, esito]() -> fondamenta::Compito<> {
    Esito<T> e;
    try {
      // The factory is called inside the try, so an exception thrown while making the task is
      // reported like one thrown by the task. Cancellation arrives in the same way.
      auto c = f();
      e.valore = co_await std::move(c);
    } catch (...) {
      e.errore = std::current_exception();
    }
    esito->set_value(std::move(e));
  });
  // The task may already be running on its queue when the handle is published, so whoever needs it
  // from inside the task has to wait on the promise's future.
  if (maniglia) maniglia->set_value(m);
  if (futuro.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "il lettore non ha finito entro 30 s";
    return {};
  }
  return futuro.get();
}

// Collects progress values. The lock is there because the callback runs on another thread than the
// test. The callback holds a pointer to this object, which must therefore outlive the conversion;
// the tests read the values once the conversion has ended.
struct Avanzamenti {
  std::mutex m;
  std::vector<double> valori;
  la::Avanzamento funzione() {
    return [this](double v) {
      std::lock_guard l(m);
      valori.push_back(v);
    };
  }
};

// Runs one conversion to its end and returns its outcome. The arguments are captured by value,
// since the factory is copied into a coroutine on another thread. The cap is in seconds; with the
// last argument false the declared length is not compared with it, and the samples actually read
// still are.
Esito<la::Risultato> converti(const fs::path& file, const fs::path& dest, double durata = la::durataMassimaImport,
                              la::Avanzamento avanzamento = {}, bool controllaDichiarata = true) {
  return attendi<la::Risultato>([=] { return la::converti(file, dest, durata, avanzamento, controllaDichiarata); });
}

// The current time is a parameter so that a test of dates can fix it and not depend on the clock.
Esito<la::Informazioni> informazioni(const fs::path& file, la::Istante adesso = system_clock::now(),
                                     double durata = la::durataMassimaImport) {
  return attendi<la::Informazioni>([=] { return la::informazioni(file, adesso, durata); });
}

// Gives nothing both when there was no error and when the error is of another type, so a test that
// asserts a result here also checks the type.
std::optional<Errore> erroreDi(std::exception_ptr e) {
  if (!e) return std::nullopt;
  try {
    std::rethrow_exception(e);
  } catch (const Errore& x) {
    return x;
  } catch (...) {}
  return std::nullopt;
}

// True for the cancellation exception alone: no exception, or one of another type, gives false.
bool annullato(std::exception_ptr e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const fondamenta::Annullato&) {
    return true;
  } catch (...) {}
  return false;
}

// Reads the file as 16-bit samples in the machine's byte order, with no header to skip. An odd
// last byte would be left out by the division.
std::vector<std::int16_t> pcm(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::string b{std::istreambuf_iterator<char>(f), {}};
  std::vector<std::int16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

// The prefix and the added extension keep the output apart from the source in the same folder:
// voce.wav is converted into uscita-voce.wav.pcm.
fs::path destinazione(const std::string& nome) { return fissi().cartella() / ("uscita-" + nome + ".pcm"); }

// --- sentences and the mapping of failures ---

TEST(TestoDurata, RoundsThenCountsSecondsMinutesHours) {
  // Rounding comes before the choice of unit: 59.5 becomes 60 and reads as one minute, 3599.4
  // becomes 3599 and stays at 59 minutes. Smaller units are then cut, not rounded: 16000 s is 4 h
  // 26 min and 40 s. Negative and non-finite values read as zero.
  const std::pair<double, const char*> casi[] = {
      {59.4, "59 s"},         {59.5, "1 min"},       {3599.4, "59 min"}, {3600, "1 h 0 min"},
      {14400.2, "4 h 0 min"}, {16000, "4 h 26 min"}, {-3, "0 s"},        {INFINITY, "0 s"},
      {NAN, "0 s"},           {0.49, "0 s"},         {60, "1 min"},
  };
  for (auto [s, atteso] : casi) EXPECT_EQ(la::testoDurata(s), atteso) << s;
}

// Every kind the unreadable-file sentence and the import dialog name is read: a
// file of each, made by ffmpeg here, opens and converts.
TEST(FormatiLeggibili, EveryKindNamedToTheUserIsRead) {
  // One way of encoding for each extension. The loop goes over the list shown to the user, so an
  // extension added there fails until it has an entry here, while an entry left over here goes
  // unnoticed.
  const std::map<std::string, std::vector<std::string>> codificatori = {
      {"m4a", {"-c:a", "aac"}},        {"mp3", {"-c:a", "libmp3lame"}},     {"wav", {"-c:a", "pcm_s16le"}},
      {"aiff", {"-c:a", "pcm_s16be"}}, {"aif", {"-c:a", "pcm_s16be"}},      {"flac", {"-c:a", "flac"}},
      {"ogg", {"-c:a", "libvorbis"}},  {"opus", {"-c:a", "libopus"}},       {"aac", {"-c:a", "aac"}},
      {"caf", {"-c:a", "alac"}},       {"mp4", {"-c:a", "aac"}},            {"mov", {"-c:a", "aac"}},
      {"mkv", {"-c:a", "aac"}},        {"webm", {"-c:a", "libopus"}},
  };
  const auto& formati = piattaforma::formatiLeggibili();
  ASSERT_FALSE(formati.empty());
  for (const auto& f : formati) {
    SCOPED_TRACE(f.estensione);
    auto a = codificatori.find(f.estensione);
    ASSERT_NE(a, codificatori.end()) << "a kind named to the user without a file to try";
    // The source is at 48 kHz for all kinds because libopus takes that rate and refuses others
    // such as 44100.
    auto argomenti = seno(2, 48000);
    argomenti.insert(argomenti.end(), a->second.begin(), a->second.end());
    const auto nome = "formato." + f.estensione;
    auto r = converti(fissi().ffmpeg(nome, argomenti), destinazione(nome));
    ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
    // Two seconds at 16 kHz are 32000 samples. The 1200 allowed either way are 75 ms, room for the
    // silence that lossy codecs add at the ends.
    EXPECT_NEAR(static_cast<double>(r.valore->campioni), 32000, 1200);
  }
}

TEST(ErroreLettore, EachCaseReadsItsSentenceNamingTheFile) {
  // The too-long case takes the length and then the cap, both in seconds: 18000 reads as 5 h 0 min
  // and 14400 as 4 hours.
  const std::pair<Errore, const char*> casi[] = {
      {Errore::illeggibile("a.txt"),
       "Non riesco a leggere «a.txt»: non è un audio che il computer sa aprire. Prova con m4a, mp3, wav, aiff, flac, "
       "ogg, opus, aac o caf."},
      {Errore::senzaAudio("film.mp4"), "«film.mp4» non ha una traccia audio."},
      {Errore::protetto("brano.m4p"), "«brano.m4p» è protetto (DRM) e non si può leggere."},
      {Errore::troppoLungo("lezione.mp3", 18000, 14400),
       "«lezione.mp3» dura 5 h 0 min: si importano audio fino a 4 ore. Dividilo in due file."},
      {Errore::vuoto("vuoto.wav"), "«vuoto.wav» è vuoto."},
      {Errore::scrittura("x.wav"), "Non c'è abbastanza spazio sul disco per leggere «x.wav»."},
  };
  for (auto& [e, testo] : casi) {
    EXPECT_EQ(e.descrizione(), testo);
    // The text from what() must match too, so code that catches a plain std::exception shows the
    // same sentence.
    EXPECT_STREQ(e.what(), testo);
  }
}

TEST(ErroreLettore, EqualityCoversEveryPayload) {
  EXPECT_EQ(Errore::vuoto("a"), Errore::vuoto("a"));
  EXPECT_FALSE(Errore::vuoto("a") == Errore::vuoto("b"));
  EXPECT_FALSE(Errore::vuoto("a") == Errore::scrittura("a"));
  // The name, the length and the cap all take part in the comparison; the tests below rely on this
  // when they compare whole errors.
  EXPECT_FALSE(Errore::troppoLungo("a", 5, 4) == Errore::troppoLungo("a", 5, 3));
  EXPECT_FALSE(Errore::troppoLungo("a", 5, 4) == Errore::troppoLungo("a", 6, 4));
}

// A full disk or an exhausted quota is a write error in either phase. A cause with no case of its
// own takes its meaning from the phase: unreadable while reading, a write error while writing.
TEST(ErroreLettore, FailuresMapToTheSixCases) {
  using piattaforma::ErroreFileAudio;
  // The name passed in is fixed, so the first row, which keeps its own "x", shows that an error
  // already of the reader's type is not renamed or rebuilt.
  auto da = [](auto e, bool scrivendo) { return Errore::daErrore(std::make_exception_ptr(e), "f.mp3", scrivendo); };
  // The same errno values arrive in two forms: positive in a system_error, negative in the
  // audio-file error, as FFmpeg returns them.
  auto posix = [](int n) { return std::system_error(n, std::generic_category()); };
  // FFmpeg builds this code from four letters, the first in the lowest byte, and negates it: the
  // result is -1094995529, far from any errno.
  const int invalido = -static_cast<int>('I' | ('N' << 8) | ('D' << 16) | ('A' << 24));  // AVERROR_INVALIDDATA
  struct Caso {
    Errore atteso;
    Errore ottenuto;
  } casi[] = {
      {Errore::troppoLungo("x", 1, 2), da(Errore::troppoLungo("x", 1, 2), true)},  // passes unchanged
      {Errore::protetto("f.mp3"), da(ErroreFileAudio("av_read_frame", piattaforma::kErroreProtetto), false)},
      {Errore::scrittura("f.mp3"), da(ErroreFileAudio("avio_read", -ENOSPC), false)},  // disk full, even reading
      {Errore::scrittura("f.mp3"), da(ErroreFileAudio("avio_read", -EDQUOT), false)},
      {Errore::scrittura("f.mp3"), da(posix(ENOSPC), false)},
      {Errore::scrittura("f.mp3"), da(posix(EDQUOT), false)},
      {Errore::illeggibile("f.mp3"), da(ErroreFileAudio("avformat_open_input", invalido), false)},
      {Errore::scrittura("f.mp3"), da(ErroreFileAudio("avformat_open_input", invalido), true)},
      {Errore::illeggibile("f.mp3"), da(posix(EACCES), false)},
      {Errore::scrittura("f.mp3"), da(posix(EACCES), true)},
      {Errore::illeggibile("f.mp3"), da(std::runtime_error("?"), false)},
      {Errore::scrittura("f.mp3"), da(std::runtime_error("?"), true)},
  };
  for (auto& c : casi) EXPECT_EQ(c.ottenuto, c.atteso) << c.atteso.descrizione();
}

// The candidates are tried in order: the recorded date, the file's date, then the current time.
// One that is absent, before the minimum or after the current time is passed over.
TEST(DataPlausibile, TheRecordedDateThenTheFileDateWithinTheRange) {
  // Midnight UTC of the given day, so the results do not depend on the time zone of the machine.
  auto giorno = [](int a, unsigned m, unsigned g) { return la::Istante(sys_days(year(a) / month(m) / day(g))); };
  const auto adesso = giorno(2025, 1, 1);
  EXPECT_EQ(la::dataPlausibile(giorno(1999, 12, 31), giorno(2024, 5, 1), adesso), giorno(2024, 5, 1));
  // One day after the current time: a recording cannot come from the future, so the file's date is
  // taken.
  EXPECT_EQ(la::dataPlausibile(giorno(2025, 1, 2), giorno(2024, 5, 1), adesso), giorno(2024, 5, 1));
  EXPECT_EQ(la::dataPlausibile(giorno(2023, 3, 3), giorno(2024, 5, 1), adesso), giorno(2023, 3, 3));
  EXPECT_EQ(la::dataPlausibile(giorno(2000, 1, 1), std::nullopt, adesso), giorno(2000, 1, 1));  // edges pass
  EXPECT_EQ(la::dataPlausibile(adesso, std::nullopt, adesso), adesso);
  // One second below the minimum and no file date to fall back on, so the current time is the
  // answer.
  EXPECT_EQ(la::dataPlausibile(la::dataMinima - seconds(1), std::nullopt, adesso), adesso);
  EXPECT_EQ(la::dataPlausibile(std::nullopt, std::nullopt, adesso), adesso);
}

// --- real files ---

TEST(LettoreAudio, EveryContainerWithSoundConverts) {
  struct Caso {
    std::string nome;
    std::vector<std::string> argomenti;
  };
  // Takes the first list by value and appends to that copy; ffmpeg reads options in order, so the
  // encoder options must follow the inputs.
  auto con = [](std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The cases cover stereo, lossy and lossless sources, and a film whose video track has to be
  // passed over to reach the sound.
  const Caso casi[] = {
      {"voce.wav", con(seno(2), {"-ac", "2", "-c:a", "pcm_s16le"})},
      {"voce.mp3", con(seno(2), {"-c:a", "libmp3lame", "-b:a", "64k"})},
      {"voce.m4a", con(seno(2), {"-c:a", "aac", "-b:a", "64k"})},
      {"voce.ogg", con(seno(2, 48000), {"-c:a", "libvorbis"})},
      {"film.mp4", con(con(seno(2), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2"}),
                       {"-c:v", "mpeg4", "-c:a", "aac", "-shortest"})},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto file = fissi().ffmpeg(c.nome, c.argomenti);
    auto info = informazioni(file);
    ASSERT_FALSE(info.errore) << fondamenta::descrizioneDi(info.errore);
    EXPECT_EQ(info.valore->nome, c.nome);
    EXPECT_NEAR(info.valore->durata, 2, 0.1);
    auto dest = destinazione(c.nome);
    auto r = converti(file, dest);
    ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
    EXPECT_NEAR(static_cast<double>(r.valore->campioni), 32000, 1200);  // codec priming and padding
    // Mono samples of two bytes and no header, so the size is exactly twice the count reported,
    // whatever padding the codec added.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dest)), 2 * r.valore->campioni);
    // lavfi's sine is at 1/8 of full scale; lossy codecs and the stereo upmix move the peak a little.
    EXPECT_GT(r.valore->picco, 0.08);
    EXPECT_LT(r.valore->picco, 0.2);
    struct stat s {};
    ASSERT_EQ(stat(dest.c_str(), &s), 0);
    // The destination is readable and writable by its owner alone. With the common umask of 022 a
    // plainly created file would have 0644 and fail here. The mask drops the file-type bits from
    // the mode.
    EXPECT_EQ(s.st_mode & 0777, 0600u);
  }
}

// Opening for information and converting must refuse a file with the same error, so that what is
// said when the file is chosen agrees with what a conversion would say.
TEST(LettoreAudio, FilesThatCannotBeImportedSayWhy) {
  auto wav = fissi().ffmpeg("base.wav", seno(2));
  auto m4a = fissi().ffmpeg("base.m4a", [] {
    auto a = seno(2);
    a.insert(a.end(), {"-c:a", "aac"});
    return a;
  }());
  // The expected error carries the bare file name, not the path; for a folder it is the folder's
  // own name.
  struct Caso {
    fs::path file;
    Errore atteso;
  } casi[] = {
      {fissi().scrivi("vuoto.wav", ""), Errore::vuoto("vuoto.wav")},
      {fissi().scrivi("testo.wav", "Questo non è un audio, solo testo con l'estensione sbagliata.\n"),
       Errore::illeggibile("testo.wav")},
      {fissi().scrivi("testo.mp3", std::string(4000, 'x')), Errore::illeggibile("testo.mp3")},
      {fissi().ffmpeg("muto.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-c:v", "mpeg4"}),
       Errore::senzaAudio("muto.mp4")},
      {fissi().ffmpeg("cifrato.m4a",
                      {"-i", m4a.string(), "-c", "copy", "-encryption_scheme", "cenc-aes-ctr", "-encryption_key",
                       "76a6c65c5ea762046bd749a2e632ccbb", "-encryption_kid", "a7e61c373e219033c21091fa607bf3b8"}),
       Errore::protetto("cifrato.m4a")},
      {fissi().tronca("tronco.m4a", m4a, 600), Errore::illeggibile("tronco.m4a")},  // its index is gone
      {fissi().cartella() / "assente.wav", Errore::illeggibile("assente.wav")},
      // Lists that would make the reader open other files: refused.
      {fissi().scrivi("lista.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + wav.filename().string() +
                                        "\n#EXT-X-ENDLIST\n"),
       Errore::illeggibile("lista.m3u8")},
      {fissi().scrivi("lista.ffconcat", "ffconcat version 1.0\nfile '" + wav.filename().string() + "'\n"),
       Errore::illeggibile("lista.ffconcat")},

      {fissi().cartella(), Errore::illeggibile(fissi().cartella().filename().string())},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.file.string());
    auto dest = destinazione("rifiuto");
    // Written again in each pass, so that every refusal is tried with a destination that already
    // exists, whatever the previous case did to it.
    fissi().scrivi(dest.filename().string(), "vecchio");
    auto info = informazioni(c.file);
    auto e = erroreDi(info.errore);
    // Stops here if the file was accepted, since the next line reads the optional.
    ASSERT_TRUE(e) << "accettato";
    EXPECT_EQ(*e, c.atteso) << e->descrizione();
    auto r = converti(c.file, dest);
    e = erroreDi(r.errore);
    ASSERT_TRUE(e) << "convertito";
    EXPECT_EQ(*e, c.atteso) << e->descrizione();
  }
}

// The header still declares two seconds, but the data ends after 32000 bytes, or 16000 samples.
// The count has to follow the samples found, and the early end is not an error.
TEST(LettoreAudio, ATruncatedWavGivesWhatItHolds) {
  auto wav = fissi().ffmpeg("intero.wav", [] {
    auto a = costante("0.25", 2);
    // Without this flag ffmpeg adds a chunk with its own name before the samples, and the cut at
    // 44 + 32000 bytes would then leave less than one second of sound.
    a.push_back("-bitexact");  // a bare 44-byte header
    return a;
  }());
  auto tronco = fissi().tronca("tronco.wav", wav, 44 + 2 * 16000);  // header + 1 s of 16-bit samples
  auto r = converti(tronco, destinazione("tronco"));
  ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
  EXPECT_EQ(r.valore->campioni, 16000);
}

// The expression gives one constant per channel. 0.25 and 0.75 average to 0.5, and times 32768
// that is 16384. Full scale would be 32768, which does not fit in 16 bits and is held at 32767,
// while -1 fits exactly as -32768. The peak is an absolute value, held at 1 for the 1.5 input.
TEST(LettoreAudio, ChannelsAreAveragedAndSamplesWrittenAsPCM16) {
  struct Caso {
    std::string nome, espressione;
    std::int16_t campione;
    float picco;
  } casi[] = {
      {"opposti.wav", "0.5|-0.5", 0, 0.0f},  {"pieni.wav", "1.0|1.0", 32767, 1.0f},
      {"meno1.wav", "-1.0", -32768, 1.0f},   {"mezzo.wav", "0.5", 16384, 0.5f},
      {"oltre.wav", "1.5|1.5", 32767, 1.0f}, {"misto.wav", "0.25|0.75", 16384, 0.5f},
  };
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto file = fissi().ffmpeg(c.nome, [&] {
      auto a = costante(c.espressione, 1);
      // Float samples let the 1.5 input reach the reader intact; a 16-bit file would already have
      // clipped it when written.
      a.insert(a.end(), {"-c:a", "pcm_f32le"});
      return a;
    }());
    auto dest = destinazione(c.nome);
    auto r = converti(file, dest);
    ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
    EXPECT_EQ(r.valore->campioni, 16000);
    // Exact comparison works here because these constants and their averages have exact binary
    // representations.
    EXPECT_EQ(r.valore->picco, c.picco);
    auto v = pcm(dest);
    ASSERT_EQ(v.size(), 16000u);
    // The signal is constant, so a ramp or padding at either end would show in the first or last
    // sample.
    EXPECT_EQ(v.front(), c.campione);
    EXPECT_EQ(v.back(), c.campione);
  }
}

TEST(LettoreAudio, TheDeclaredLengthIsCappedAtOpening) {
  auto file = fissi().ffmpeg("due.wav", costante("0.1", 2));  // exactly 32000 samples
  // The cap is one millisecond short of the declared two seconds. The error carries the declared
  // length, and the conversion below must give the same one.
  auto e = erroreDi(informazioni(file, system_clock::now(), 1.999).errore);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, Errore::troppoLungo("due.wav", 2, 1.999));
  e = erroreDi(converti(file, destinazione("due"), 1.999).errore);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, Errore::troppoLungo("due.wav", 2, 1.999));
  // The comparison is strict: two seconds against a cap of two is accepted.
  auto r = converti(file, destinazione("due"), 2);  // at the cap: passes
  ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
  EXPECT_EQ(r.valore->campioni, 32000);
}

TEST(LettoreAudio, AudioLongerThanTheCapStopsWhenTheSamplesPassIt) {
  auto file = fissi().ffmpeg("lungo.wav", costante("0.1", 2));
  auto dest = destinazione("lungo");
  // The declared length is not checked: the cap on samples read stops it.
  auto e = erroreDi(converti(file, dest, 1, {}, false).errore);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->caso(), Errore::Caso::troppoLungo);
  // The length reported is what had been read when the conversion stopped: past the cap, and at
  // most the two seconds the file holds. It is a range because the check need not fall exactly on
  // the sample that passes the cap.
  EXPECT_GT(e->secondi(), 1.0);
  EXPECT_LE(e->secondi(), 2.0);
  EXPECT_EQ(e->massimo(), 1);
  EXPECT_FALSE(fs::exists(dest)) << "il PCM parziale resta";
}

TEST(LettoreAudio, ProgressClimbsToOne) {
  auto file = fissi().ffmpeg("avanza.mp3", [] {
    auto a = seno(20);
    a.insert(a.end(), {"-c:a", "libmp3lame"});
    return a;
  }());
  Avanzamenti a;
  auto r = converti(file, destinazione("avanza"), la::durataMassimaImport, a.funzione());
  ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
  ASSERT_GE(a.valori.size(), 10u);
  // Progress in steps of one hundredth gives at most 100 values from 0.00 to 0.99, plus the final
  // 1.0.
  EXPECT_LE(a.valori.size(), 101u);
  EXPECT_EQ(a.valori.back(), 1.0);
  // Strictly rising: a value equal to the previous one must not be reported again.
  for (std::size_t i = 1; i < a.valori.size(); ++i) EXPECT_GT(a.valori[i], a.valori[i - 1]);
  // The value 1.0 is kept for the end, so a caller can read it as finished; everything before it
  // stops at 0.99.
  for (std::size_t i = 0; i + 1 < a.valori.size(); ++i) EXPECT_LE(a.valori[i], 0.99);
}

TEST(LettoreAudio, CancellingStopsTheConversionAndRemovesTheDestination) {
  auto file = fissi().ffmpeg("annulla.mp3", [] {
    auto a = seno(20);
    a.insert(a.end(), {"-c:a", "libmp3lame"});
    return a;
  }());
  auto dest = destinazione("annulla");
  std::promise<fondamenta::ManigliaQualsiasi> maniglia;
  // A shared future can be copied into the callback, which std::function requires to be copyable,
  // and can be read more than once, unlike a plain one.
  auto pronta = maniglia.get_future().share();
  Avanzamenti a;
  auto registra = a.funzione();
  auto r = attendi<la::Risultato>(
      [&, pronta] {
        return la::converti(file, dest, la::durataMassimaImport, [registra, pronta](double v) {
          // The value is recorded before cancelling, so the one entry expected below is the
          // progress that triggered the cancellation.
          registra(v);
          // This runs on the reader's side and may come before the handle is published, so get()
          // blocks until it is.
          pronta.get().annulla();  // at the first progress
        });
      },
      &maniglia);
  // Cancellation must come out as its own exception type, not translated into one of the reader's
  // errors.
  EXPECT_TRUE(annullato(r.errore)) << fondamenta::descrizioneDi(r.errore);
  EXPECT_EQ(a.valori.size(), 1u) << "avanzamento dopo l'annullamento";
  EXPECT_FALSE(fs::exists(dest));
}

TEST(LettoreAudio, AnExistingDestinationIsReplacedOrRemoved) {
  auto buono = fissi().ffmpeg("breve.wav", costante("0.5", 0.5));
  auto dest = destinazione("esistente");
  // The old content is longer than the new: half a second is 8000 samples, or 16000 bytes. The
  // exact size below shows that the file was emptied first and no tail of the old 100000 bytes is
  // left.
  fissi().scrivi(dest.filename().string(), std::string(100000, 'v'));
  auto r = converti(buono, dest);
  ASSERT_FALSE(r.errore) << fondamenta::descrizioneDi(r.errore);
  EXPECT_EQ(fs::file_size(dest), 16000u);
  // A conversion that fails after opening leaves nothing, the old file included.
  auto e = erroreDi(converti(buono, dest, 0.25, {}, false).errore);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->caso(), Errore::Caso::troppoLungo);
  EXPECT_FALSE(fs::exists(dest));
}

// The parent folder does not exist, so creating the destination fails with a cause unrelated to
// disk space. It still counts as a write error because of the phase, and it names the source file,
// not the destination.
TEST(LettoreAudio, AnUnwritableDestinationIsAWriteError) {
  auto buono = fissi().ffmpeg("breve.wav", costante("0.5", 0.5));
  auto e = erroreDi(converti(buono, fissi().cartella() / "manca" / "io.pcm").errore);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, Errore::scrittura("breve.wav"));
}

TEST(LettoreAudio, TheRecordedDateComesFromTheMetadata) {
  auto file = fissi().ffmpeg("datato.m4a", [] {
    auto a = seno(1);
    a.insert(a.end(), {"-c:a", "aac", "-metadata", "creation_time=2024-05-01T10:00:00Z"});
    return a;
  }());
  // Fixed after the recorded date, so that date is plausible, and before the day the file is
  // really made, so the file's own date cannot be taken in its place.
  const auto adesso = la::Istante(sys_days(year(2025) / 1 / 1));
  auto info = informazioni(file, adesso);
  ASSERT_FALSE(info.errore) << fondamenta::descrizioneDi(info.errore);
  EXPECT_EQ(info.valore->creatoIl, la::Istante(sys_days(year(2024) / 5 / 1)) + hours(10));
}

TEST(LettoreAudio, TwoConversionsStartedTogetherRunOneAfterTheOther) {
  auto file = fissi().ffmpeg("coppia.mp3", [] {
    auto a = seno(10);
    a.insert(a.end(), {"-c:a", "libmp3lame"});
    return a;
  }());
  std::mutex m;
  std::vector<int> ordine;
  // Makes a callback that marks which conversion reported. The marker is copied while the lock and
  // the list are shared by reference; the lock keeps the list valid if the two ever overlapped.
  auto segna = [&](int chi) {
    return [&, chi](double) {
      std::lock_guard l(m);
      ordine.push_back(chi);
    };
  };
  auto uno = std::async(std::launch::async, [&] { return converti(file, destinazione("coppia1"), 14400, segna(1)); });
  auto due = std::async(std::launch::async, [&] { return converti(file, destinazione("coppia2"), 14400, segna(2)); });
  // Both results are awaited before the list is read, so no callback can still be adding to it.
  ASSERT_FALSE(uno.get().errore);
  ASSERT_FALSE(due.get().errore);
  ASSERT_FALSE(ordine.empty());
  // All the progress of one, then all of the other.
  std::size_t cambi = 0;
  // Counts the switches between neighbours: 1,1,2,2 has one and 1,2,1,2 has three. Which
  // conversion goes first is not fixed, so the test does not look at it. No switch at all would
  // mean that one of them reported nothing.
  for (std::size_t i = 1; i < ordine.size(); ++i) cambi += ordine[i] != ordine[i - 1];
  EXPECT_EQ(cambi, 1u);
}

}  // namespace
