// Host report, languages, the script filter of candidate tokens and edit distance.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "Fondamenta/Registro.hpp"
#include "Sonetrakit/Foundation/Language.hpp"
#include "Sonetrakit/Foundation/SystemInfo.hpp"

using namespace sonetrakit;

TEST(SystemInfo, SummaryOfThisHost) {
  const auto s = SystemInfo::summary();
  // The host part and the chip are free text, but the architecture and the rosetta flag are fixed,
  // so the pattern holds on an x86_64 host only.
  EXPECT_TRUE(std::regex_match(
      s, std::regex(R"(.+, arch=x86_64, chip=.+, cores=\d+/\d+, mem=[0-9.]+ (KB|MB|GB|TB), rosetta=false)")))
      << s;
  ASSERT_TRUE(SystemInfo::residentMemory());
  ASSERT_TRUE(SystemInfo::peakResidentMemory());
  EXPECT_GT(*SystemInfo::residentMemory(), 1024u * 1024u);
  // The two figures come from separate calls at different moments, so the peak is asked to reach
  // only half of the current one.
  EXPECT_GE(*SystemInfo::peakResidentMemory(), *SystemInfo::residentMemory() / 2);
  EXPECT_FALSE(SystemInfo::physicalFootprint());
  EXPECT_FALSE(SystemInfo::peakPhysicalFootprint());
  EXPECT_TRUE(SystemInfo::sysctlString("kernel.ostype"));
  EXPECT_EQ(*SystemInfo::sysctlString("kernel.ostype"), "Linux");
  EXPECT_FALSE(SystemInfo::sysctlString("non.esiste"));
  EXPECT_FALSE(SystemInfo::sysctlString("../../etc/passwd"));
}

// Host files are read a bounded line at a time: a first line of 256 MiB (a
// sparse file, no line feed) is refused without being held, and ends a search.
TEST(SystemInfo, HostFilesAreReadALineAtATimeWithinABound) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = fs::temp_directory_path() / ("velanto-host-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "breve") << "uno due  \nmodel name\t: Chip Prova\nVmRSS:   12 kB\n";
  std::ofstream(dir / "lunga").close();
  // Growing the empty file makes it read as zero bytes, so its first line never meets a line feed.
  fs::resize_file(dir / "lunga", std::uintmax_t{256} << 20);
  {
    std::ofstream f(dir / "lunga-poi-campo", std::ios::binary);
    // The field sits on the second line, yet the lookup finds nothing: the 5000 characters before
    // it pass the bound and stop the search instead of being skipped.
    f << std::string(5000, 'x') << "\nVmRSS: 1 kB\n";
  }
  // Blanks at the end of the line are trimmed. In the field lookups, the tab before the colon and
  // the blanks after it go as well.
  EXPECT_EQ(SystemInfo::firstLineOf(dir / "breve"), "uno due");
  EXPECT_EQ(SystemInfo::fieldOf(dir / "breve", "model name"), "Chip Prova");
  EXPECT_EQ(SystemInfo::fieldOf(dir / "breve", "VmRSS"), "12 kB");
  EXPECT_EQ(SystemInfo::fieldOf(dir / "breve", "manca"), std::nullopt);
  EXPECT_EQ(SystemInfo::firstLineOf(dir / "lunga"), std::nullopt);
  EXPECT_EQ(SystemInfo::fieldOf(dir / "lunga", "VmRSS"), std::nullopt);
  EXPECT_EQ(SystemInfo::fieldOf(dir / "lunga-poi-campo", "VmRSS"), std::nullopt);
  EXPECT_EQ(SystemInfo::firstLineOf(dir / "non-esiste"), std::nullopt);
  fs::remove_all(dir);
}

TEST(SystemInfo, ChipFallsBackToTheModelThenToUnknown) {
  // No brand string, so the model names the chip. 16ull << 30 bytes divided by 1024 three times is
  // 16, hence "16 GB"; the ull suffix keeps the shift out of int range.
  SystemInfo::Host h{"Debian 12 6.1", std::nullopt, std::string("Modello"), 2, 4, 16ull << 30, false};
  EXPECT_EQ(SystemInfo::summary(h), "Debian 12 6.1, arch=x86_64, chip=Modello, cores=2/4, mem=16 GB, rosetta=false");
  // The model is still set here, so this shows that the brand string wins over it.
  h.brandString = "Processore";
  EXPECT_NE(SystemInfo::summary(h).find("chip=Processore,"), std::string::npos);
  h.brandString.reset();
  h.model.reset();
  EXPECT_NE(SystemInfo::summary(h).find("chip=UnknownChip,"), std::string::npos);
  // Under 1024 the count is written in bytes; 1536 / 1024 gives 1.5 KB.
  EXPECT_EQ(SystemInfo::formatMemory(512), "512 bytes");
  EXPECT_EQ(SystemInfo::formatMemory(1536), "1.5 KB");
}

TEST(SystemInfoReporter, LogsTheHostLineOnceWhateverTheThreads) {
  auto memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(memoria);
  AppLogger a("DownloadUtils"), b("Diarizer");
  std::vector<std::thread> fili;
  // The index is captured by value because the loop changes it while threads run; the loggers go
  // by reference and outlive the joins. The reporter is one object for the process, so the single
  // entry needs a process where it has not logged yet.
  for (int i = 0; i < 4; ++i) fili.emplace_back([&, i] { SystemInfoReporter::shared().logOnce(i % 2 ? a : b); });
  for (auto& f : fili) f.join();
  SystemInfoReporter::shared().logOnce(a);
  // Put back before the assertions, so that a failed ASSERT cannot leave the memory destination
  // installed.
  fondamenta::installaDestinazioneRegistro(prima);
  auto righe = memoria->righe();
  ASSERT_EQ(righe.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(righe[0].messaggio.rfind("Host environment: ", 0), 0u);
  EXPECT_EQ(righe[0].livello, fondamenta::Livello::info);
  EXPECT_TRUE(SystemInfoReporter::shared().didLog());
}

TEST(Language, CodesAndScripts) {
  ASSERT_EQ(Languages::allCases().size(), 28u);
  EXPECT_EQ(Languages::allCases().front(), Language::english);
  EXPECT_STREQ(Languages::rawValue(Language::bosnian), "bs");
  EXPECT_FALSE(Languages::fromRawValue("EN"));
  EXPECT_FALSE(Languages::fromRawValue(""));
  EXPECT_EQ(Languages::fromRawValue("el"), Language::greek);
  EXPECT_EQ(Languages::script(Language::greek), Script::greek);
  EXPECT_EQ(Languages::script(Language::serbian), Script::cyrillic);
  EXPECT_EQ(Languages::script(Language::croatian), Script::latin);
  // The round trip also proves the codes distinct: two languages sharing one could not both come
  // back.
  for (auto l : Languages::allCases()) EXPECT_EQ(Languages::fromRawValue(Languages::rawValue(l)), l);
}

TEST(TokenLanguageFilter, ScriptSets) {
  // Each flag says whether the text holds a character outside that script. Digits, blanks and
  // common punctuation belong to all three, so "12 - 3" is false throughout, while the word marker
  // counts as outside each.
  struct Caso {
    const char* testo;
    bool latino, cirillico, greco;
  };
  const std::vector<Caso> casi{
      {"", false, false, false},
      {"hello, world", false, true, true},
      {"caf\xC3\xA9", false, true, true},                 // é
      {"\xD0\xBF\xD1\x80\xD0\xB8", true, false, true},    // при
      {"\xCE\xB1\xCE\xB2 1.", true, true, false},         // αβ 1.
      {"\xE2\x96\x81", true, true, true},                 // the word marker itself
      {"\xE1\xB8\x80", false, true, true},                // U+1E00
      {"12 - 3", false, false, false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(TokenLanguageFilter::outsideLatin(c.testo), c.latino) << c.testo;
    EXPECT_EQ(TokenLanguageFilter::outsideCyrillic(c.testo), c.cirillico) << c.testo;
    EXPECT_EQ(TokenLanguageFilter::outsideGreek(c.testo), c.greco) << c.testo;
  }
}

TEST(TokenLanguageFilter, BestAllowedToken) {
  const std::string m = "\xE2\x96\x81";
  const std::map<int, std::string> voc{{1, m + "hello"}, {2, m + "\xD0\xBF\xD1\x80\xD0\xB8"}, {3, m}, {4, "ok"}};
  // Id 2 scores higher but is Cyrillic, so id 1 wins. Its probability is still taken over both
  // candidates: less the maximum, the scores are -1 and 0, giving e^-1 / (e^-1 + 1), about 0.269.
  auto r = TokenLanguageFilter::bestAllowedToken({1, 2}, {2.0f, 3.0f}, voc, Script::latin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 1);
  EXPECT_NEAR(r->second, std::exp(-1.0f) / (std::exp(-1.0f) + 1.0f), 1e-6f);
  // The bare marker is allowed although outsideGreek reports it as outside, so the choice of a
  // token does not hold the marker against it.
  EXPECT_EQ(TokenLanguageFilter::bestAllowedToken({3}, {1.0f}, voc, Script::greek)->first, 3);
  EXPECT_FALSE(TokenLanguageFilter::bestAllowedToken({9}, {1.0f}, voc, Script::latin));
  EXPECT_FALSE(TokenLanguageFilter::bestAllowedToken({1}, {1.0f}, {}, Script::latin));
  EXPECT_FALSE(TokenLanguageFilter::bestAllowedToken({}, {}, voc, Script::latin));
  // On equal scores the candidate listed first is kept.
  EXPECT_EQ(TokenLanguageFilter::bestAllowedToken({4, 1}, {1.0f, 1.0f}, voc, Script::latin)->first, 4);
  // Id 1 would be allowed but has no score, and id 2 is not Latin, so nothing is returned.
  EXPECT_EQ(TokenLanguageFilter::bestAllowedToken({2, 1}, {3.0f}, voc, Script::latin), std::nullopt);
  // An infinite score on the rejected token must leave exactly 0 for the allowed one, not a NaN
  // from infinity minus infinity.
  auto inf = TokenLanguageFilter::bestAllowedToken({1, 2}, {1.0f, INFINITY}, voc, Script::latin);
  EXPECT_EQ(inf, std::make_pair(1, 0.0f));
}

TEST(StringUtils, EditDistance) {
  // Drop the "f" and add an "n": two edits.
  EXPECT_EQ(StringUtils::levenshteinDistance("flaw", "lawn"), 2);
  EXPECT_EQ(StringUtils::levenshteinDistance("", "abc"), 3);
  EXPECT_EQ(StringUtils::levenshteinDistance("abc", ""), 3);
  // One precomposed letter against a letter plus combining accent: they differ in bytes but count
  // as the same character.
  EXPECT_EQ(StringUtils::levenshteinDistance("\xC3\xA9", "e\xCC\x81"), 0);
  EXPECT_EQ(StringUtils::levenshteinDistance(std::vector<int>{1, 2, 3}, std::vector<int>{1, 3}), 1);
}
