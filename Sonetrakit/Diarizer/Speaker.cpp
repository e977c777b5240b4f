/*
 * Keeps one speaker's voice profile and converts it to a plain snapshot and to and from JSON.
 * Adding, merging or removing raw embeddings changes the bounded history first and then rebuilds
 * the main embedding as the normalised mean of that history. With an empty history there is
 * nothing to average, so the main embedding stays as it was given, which lets a speaker live on a
 * single vector.
 */
#include "Sonetrakit/Diarizer/Speaker.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Sonetrakit/Foundation/Normalize.hpp"

namespace sonetrakit {

namespace {

float sommaQuadratiVoce(const std::vector<float>& v) {
  float s = 0;
  for (float x : v) s += x * x;
  return s;
}

// Norm above 0.1; a NaN sum fails too.
bool abbastanzaForte(const std::vector<float>& v) { return sommaQuadratiVoce(v) > 0.01f; }

// Near present-day epoch values, doubles lie about 0.24 microseconds apart, so a time point with a
// finer clock tick can come back from JSON slightly changed.
double secondiDa(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }
TimePoint istanteDa(double s) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(s)));
}

}  // namespace

RawEmbedding::RawEmbedding(fondamenta::Uuid segmentId_, const std::vector<float>& embedding_, TimePoint timestamp_)
    : segmentId(segmentId_), embedding(l2Normalize(embedding_)), timestamp(timestamp_) {}

Speaker::Speaker(std::optional<std::string> id, std::optional<std::string> name_, const std::vector<float>& embedding,
                 float duration_, std::optional<TimePoint> createdAt_, std::optional<TimePoint> updatedAt_,
                 bool isPermanent_) {
  // One clock reading serves both defaults, so a speaker made without timestamps starts with
  // createdAt equal to updatedAt.
  const auto adesso = fondamenta::orologioParete().adesso();
  id_ = id ? *id : fondamenta::Uuid::casuale().testo();
  name = name_ ? *name_ : id_;
  currentEmbedding = l2Normalize(embedding);
  duration = duration_;
  createdAt = createdAt_.value_or(adesso);
  updatedAt = updatedAt_.value_or(adesso);
  isPermanent = isPermanent_;
}

void Speaker::addRawEmbedding(const RawEmbedding& raw) {
  if (!abbastanzaForte(raw.embedding)) return;
  // At 50 entries the front one goes before the new one is added, so an append here never makes a
  // full history longer.
  if (rawEmbeddings.size() >= kRawEmbeddingCap) rawEmbeddings.erase(rawEmbeddings.begin());
  rawEmbeddings.push_back(raw);
  recalculateMainEmbedding();
}

void Speaker::recalculateMainEmbedding() {
  // Leaving here keeps both currentEmbedding and updatedAt untouched.
  if (rawEmbeddings.empty()) return;
  const std::size_t lunghezza = rawEmbeddings.front().embedding.size();
  if (lunghezza == 0) return;
  std::vector<float> somma(lunghezza, 0.0f);
  std::size_t conto = 0;
  for (const auto& r : rawEmbeddings) {
    // The first entry sets the expected length and entries of another length are left out of the
    // mean. The first always matches itself, so conto is at least 1 at the division. For [1, 0]
    // and [0, 1] the mean is [0.5, 0.5], about [0.71, 0.71] once normalised.
    if (r.embedding.size() != lunghezza) continue;
    for (std::size_t i = 0; i < lunghezza; ++i) somma[i] += r.embedding[i];
    ++conto;
  }
  for (float& x : somma) x /= static_cast<float>(conto);
  currentEmbedding = l2Normalize(somma);
  updatedAt = fondamenta::orologioParete().adesso();
}

void Speaker::updateMainEmbedding(float durata, const std::vector<float>& embedding, fondamenta::Uuid segmentId,
                                  float alpha) {
  // A weak embedding leaves before the duration is added, so its speech time is not counted
  // either.
  if (!abbastanzaForte(embedding)) return;
  const auto n = l2Normalize(embedding);
  // This call already rebuilds currentEmbedding from the history, new vector included, so the
  // blend below starts from that mean. With alpha 0.9, a component of 0.5 in the mean and 1.0 in n
  // becomes 0.55 before normalisation.
  addRawEmbedding(RawEmbedding(segmentId, n, fondamenta::orologioParete().adesso()));
  // On a length mismatch only the blend is skipped; duration and updateCount still go up.
  if (currentEmbedding.size() == n.size()) {
    for (std::size_t i = 0; i < n.size(); ++i) currentEmbedding[i] = alpha * currentEmbedding[i] + (1 - alpha) * n[i];
    currentEmbedding = l2Normalize(currentEmbedding);
  }
  duration += durata;
  updatedAt = fondamenta::orologioParete().adesso();
  ++updateCount;
}

void Speaker::mergeWith(const Speaker& other, std::optional<std::string> keepName) {
  std::vector<RawEmbedding> insieme = rawEmbeddings;
  insieme.insert(insieme.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
  // Sorting happens only above the cap: 30 and 40 entries make 70, of which the 50 newest stay. At
  // or below it, this speaker's entries come first, then the other's.
  if (insieme.size() > kRawEmbeddingCap) {
    std::stable_sort(insieme.begin(), insieme.end(),
                     [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
    insieme.resize(kRawEmbeddingCap);
  }
  rawEmbeddings = std::move(insieme);
  duration += other.duration;
  if (keepName) name = *keepName;
  recalculateMainEmbedding();
  // Stamped here too, because the recalculation returns before its own stamp when both histories
  // are empty.
  updatedAt = fondamenta::orologioParete().adesso();
  updateCount += other.updateCount;
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(const fondamenta::Uuid& segmentId) {
  auto it = std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                         [&](const RawEmbedding& r) { return r.segmentId == segmentId; });
  if (it == rawEmbeddings.end()) return std::nullopt;
  // Copied out before the erase invalidates the iterator.
  RawEmbedding tolta = *it;
  rawEmbeddings.erase(it);
  recalculateMainEmbedding();
  return tolta;
}

SendableSpeaker Speaker::toSendable() const { return SendableSpeaker(*this); }

SendableSpeaker::SendableSpeaker(std::int64_t id_, std::string name_, float duration_, std::vector<float> main,
                                 TimePoint creato, TimePoint aggiornato)
    : id(id_), name(std::move(name_)), duration(duration_), mainEmbedding(std::move(main)), createdAt(creato),
      updatedAt(aggiornato) {}

// Base-10 with at most one leading sign, digits only, within range.
std::optional<std::int64_t> speakerNumber(const std::string& t) {
  std::size_t inizio = 0;
  bool meno = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    meno = t[0] == '-';
    inizio = 1;
  }
  if (inizio >= t.size()) return std::nullopt;
  for (std::size_t i = inizio; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  // std::from_chars accepts a minus but no plus, so only the minus is put back: "+7" gives 7.
  // Parsing the sign with the digits lets "-9223372036854775808" through, while the same digits
  // unsigned are out of range and give nullopt.
  std::string cifre = (meno ? "-" : "") + t.substr(inizio);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), v);
  if (ec != std::errc() || p != cifre.data() + cifre.size()) return std::nullopt;
  return v;
}


SendableSpeaker::SendableSpeaker(const Speaker& s)
    : name(s.name), duration(s.duration), mainEmbedding(s.currentEmbedding), createdAt(s.createdAt),
      updatedAt(s.updatedAt) {
  // Numeric ids keep their value and sign, and differing spellings meet: "7" and "007" both become
  // 7.
  if (auto v = speakerNumber(s.id())) {
    id = *v;
  } else {
    // Any stable hash will do; its top bit cleared so the value is never negative.
    id = static_cast<std::int64_t>(std::hash<std::string>{}(s.id()) & 0x7fffffffffffffffull);
  }
}

std::string SendableSpeaker::label() const { return name.empty() ? "Speaker #" + std::to_string(id) : name; }

void to_json(nlohmann::json& j, const RawEmbedding& r) {
  j = nlohmann::json{{"segmentId", r.segmentId.testo()}, {"embedding", r.embedding}, {"timestamp", secondiDa(r.timestamp)}};
}

void from_json(const nlohmann::json& j, RawEmbedding& r) {
  r.segmentId = j.at("segmentId").get<fondamenta::Uuid>();
  // Filled in directly rather than through the normalising constructor, so the values come back as
  // they were written.
  j.at("embedding").get_to(r.embedding);
  r.timestamp = istanteDa(j.at("timestamp").get<double>());
}

void to_json(nlohmann::json& j, const Speaker& s) {
  j = nlohmann::json{{"id", s.id()},
                     {"name", s.name},
                     {"currentEmbedding", s.currentEmbedding},
                     {"duration", s.duration},
                     {"createdAt", secondiDa(s.createdAt)},
                     {"updatedAt", secondiDa(s.updatedAt)},
                     {"updateCount", s.updateCount},
                     {"rawEmbeddings", s.rawEmbeddings},
                     {"isPermanent", s.isPermanent}};
}

void from_json(const nlohmann::json& j, Speaker& s) {
  j.at("id").get_to(s.id_);
  j.at("name").get_to(s.name);
  j.at("currentEmbedding").get_to(s.currentEmbedding);
  j.at("duration").get_to(s.duration);
  s.createdAt = istanteDa(j.at("createdAt").get<double>());
  s.updatedAt = istanteDa(j.at("updatedAt").get<double>());
  j.at("updateCount").get_to(s.updateCount);
  j.at("rawEmbeddings").get_to(s.rawEmbeddings);
  j.at("isPermanent").get_to(s.isPermanent);
}

Speaker Speaker::fromJson(const nlohmann::json& j) {
  // A missing key makes at() throw partway through the fields; reading into a local keeps a
  // half-filled speaker from reaching the caller.
  Speaker s;
  from_json(j, s);
  return s;
}

}  // namespace sonetrakit
