/*
 * Parses an ARPA text file line by line into unigram and bigram tables, then scores words against
 * them. load tracks the current section header, splits the entry lines at tabs and converts their
 * base-10 logarithms to natural ones, so score can simply add the stored numbers. Words pass
 * through chiaveNFC both when stored and when looked up, and the two sides must keep agreeing on
 * that.
 */
#include "Sonetrakit/Ctc/ARPALanguageModel.hpp"

#include <mutex>
#include <vector>

#include "Fondamenta/Testo/Numeri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace {

const AppLogger& arpaLogger() {
  static const AppLogger logger("ARPALanguageModel");
  return logger;
}

// Lines of a file read in 64 KB chunks, so a large model is never held whole.
// A line that is not UTF-8 ends the data, as does the end of the file.
class ARPALineReader {
 public:
  static std::optional<ARPALineReader> open(const std::filesystem::path& path) {
    auto lines = BoundedLineReader::open(path, ARPALanguageModel::maxLineBytes);
    if (!lines) return std::nullopt;
    return ARPALineReader(std::move(*lines));
  }

  std::optional<std::string> readLine() {
    std::optional<std::string_view> line;
    try {
      line = lines_.next();
    } catch (const OversizedFileError& e) {
      arpaLogger().warning("Refusing ARPA file " + e.path().string() + ": line " + std::to_string(e.line()) +
                           " is longer than " + std::to_string(e.limit()) +
                           " bytes; it begins: " + logExcerpt(lines_.refusedStart(), 80));
      throw ARPAError::lineTooLong(e.path().string(), e.line(), e.limit());
    }
    // Both cases look like the end of the file to load, which then keeps the entries read so far.
    if (!line || !fondamenta::testo::eUtf8Valido(*line)) return std::nullopt;
    return std::string(fondamenta::testo::rifila(*line));
  }

 private:
  explicit ARPALineReader(BoundedLineReader lines) : lines_(std::move(lines)) {}
  BoundedLineReader lines_;
};

// Gives at least one field, even for an empty line, so load may read fields[0] unchecked. Empty
// fields are kept: two tabs in a row yield an empty one between them. The views point into the
// line, which must outlive them.
std::vector<std::string_view> tabFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A missing or unreadable weight counts as 0, the logarithm of 1, so backing off then costs
// nothing.
float backoffField(const std::vector<std::string_view>& fields, std::size_t index) {
  if (fields.size() <= index) return 0;
  const auto v = fondamenta::testo::leggiFloatC(fields[index]);
  return v ? *v * ARPALanguageModel::ln10() : 0.0f;
}

}  // namespace

ARPAError::ARPAError(Kind kind, std::string path, std::string description)
    : fondamenta::Errore(std::move(description)), kind_(kind), path_(std::move(path)) {}

ARPAError ARPAError::cannotOpen(std::string path) {
  auto description = "Cannot open ARPA file: " + path;
  return ARPAError(Kind::cannotOpen, std::move(path), std::move(description));
}

ARPAError ARPAError::lineTooLong(std::string path, std::size_t line, std::size_t limit) {
  auto description = "ARPA file " + path + " has a line longer than " + std::to_string(limit) + " bytes (line " +
                     std::to_string(line) + ")";
  return ARPAError(Kind::lineTooLong, std::move(path), std::move(description));
}

float ARPALanguageModel::ln10() {
  static std::once_flag once;
  static float value;
  std::call_once(once, [] { value = 2.3025851f; });
  return value;
}

ARPALanguageModel ARPALanguageModel::load(const std::filesystem::path& url) {
  using fondamenta::testo::chiaveNFC;
  auto reader = ARPALineReader::open(url);
  if (!reader) throw ARPAError::cannotOpen(url.string());
  ARPALanguageModel model;
  std::string section;
  while (auto line = reader->readLine()) {
    const std::string_view l = *line;
    if (l.empty() || l.starts_with("\\data\\")) continue;
    if (l == "\\end\\") break;
    if (l.front() == '\\') {
      // Higher-order headers are recorded too; since their names match neither branch below, the
      // entries under them are dropped.
      section = l;
      continue;
    }
    // These count lines do not start with a number and would otherwise be logged as malformed.
    if (l.starts_with("ngram ")) continue;
    const auto fields = tabFields(l);
    const auto value = fondamenta::testo::leggiFloatC(fields[0]);
    if (!value) {
      arpaLogger().warning("Skipping malformed ARPA line: " + logExcerpt(*line));
      continue;
    }
    // For example, -0.5 in the file becomes about -1.151 here.
    const float logProb = *value * ln10();
    if (section == "\\1-grams:" && fields.size() >= 2) {
      // Assignment makes the last of several entries for one word win. The back-off weight follows
      // the words, hence index 2 here and 3 for bigrams.
      model.unigrams[chiaveNFC(fields[1])] = Entry{logProb, backoffField(fields, 2)};
    } else if (section == "\\2-grams:" && fields.size() >= 3) {
      model.bigrams[chiaveNFC(fields[1])][chiaveNFC(fields[2])] = Entry{logProb, backoffField(fields, 3)};
    }
  }
  return model;
}

// A stored bigram is used alone. Otherwise the result is the previous word's back-off weight plus
// the word's own unigram value: with a weight of -0.5 and a unigram of -4, that is -4.5. A
// previous word that is absent or not in the model adds 0, and a word not in the model takes
// unknownLogProb in place of its unigram.
float ARPALanguageModel::score(std::string_view word, std::optional<std::string_view> prevWord) const {
  using fondamenta::testo::chiaveNFC;
  const std::string key = chiaveNFC(word);
  float backoffTerm = 0;
  if (prevWord) {
    const std::string prev = chiaveNFC(*prevWord);
    if (const auto b = bigrams.find(prev); b != bigrams.end()) {
      if (const auto e = b->second.find(key); e != b->second.end()) return e->second.logProb;
    }
    if (const auto u = unigrams.find(prev); u != unigrams.end()) backoffTerm = u->second.backoff;
  }
  const auto u = unigrams.find(key);
  return backoffTerm + (u != unigrams.end() ? u->second.logProb : unknownLogProb);
}

}  // namespace sonetrakit
