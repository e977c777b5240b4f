/*
 * Keeps the process-wide table of in-process models, logs their calls and writes the bundles that
 * name them. Each entry is tied to the Registration that add returns, while a model already found
 * stays alive through its shared pointer.
 */
#include "Piattaforma/MLCore/InProcess.hpp"

#include "Fondamenta/FileFlussi.hpp"

namespace piattaforma::mlcore {

void CallLog::record(std::string entry) {
  std::lock_guard l(m_);
  entries_.push_back(std::move(entry));
  // Raised after the push, so the lock-free count() does not run ahead of the entries.
  count_.fetch_add(1);
}

std::vector<std::string> CallLog::entries() const {
  std::lock_guard l(m_);
  return entries_;
}

InProcessRegistry& InProcessRegistry::shared() {
  static InProcessRegistry r;
  return r;
}

InProcessRegistry::Registration& InProcessRegistry::Registration::operator=(Registration&& o) noexcept {
  if (this != &o) {
    if (r_) r_->remove(key_, m_);
    // Emptying o.r_ leaves one registration, not two, to remove the entry.
    r_ = std::exchange(o.r_, nullptr);
    key_ = std::move(o.key_);
    m_ = std::move(o.m_);
  }
  return *this;
}

InProcessRegistry::Registration::~Registration() {
  if (r_) r_->remove(key_, m_);
}

InProcessRegistry::Registration InProcessRegistry::add(std::string key, InProcessModel model) {
  auto m = std::make_shared<const InProcessModel>(std::move(model));
  std::lock_guard l(m_);
  // Replaces a model already under the key; the older registration's pointer then no longer
  // matches and removes nothing.
  models_[key] = m;
  return Registration(this, std::move(key), std::move(m));
}

std::shared_ptr<const InProcessModel> InProcessRegistry::find(const std::string& key) const {
  std::lock_guard l(m_);
  auto it = models_.find(key);
  return it == models_.end() ? nullptr : it->second;
}

void InProcessRegistry::remove(const std::string& key, const std::shared_ptr<const InProcessModel>& m) {
  std::lock_guard l(m_);
  auto it = models_.find(key);
  if (it != models_.end() && it->second == m) models_.erase(it);
}

// chiaveInProcesso reads these two lines back and compares the first exactly.
std::string bundleMarker(const std::string& key) { return "SONETRAKIT-INPROCESS-MODEL v1\nkey=" + key + "\n"; }

void writeBundle(const std::filesystem::path& dir, const std::string& key) {
  std::filesystem::create_directories(dir);
  fondamenta::FileInScrittura f(dir / "coremldata.bin");
  f << bundleMarker(key);
  if (!f.flush()) throw mlcoreError(io, "Cannot write the model bundle at " + dir.string());
}

}  // namespace piattaforma::mlcore
