#pragma once
// Models that run in this process, named by a bundle's marker, so that code
// which downloads, checks and loads bundles runs through its real path with
// scripted models behind it.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Model.hpp"

namespace piattaforma::mlcore {

// Calls seen by an in-process model (shared by its copies).
class CallLog {
 public:
  void record(std::string entry);
  int count() const { return count_.load(); }
  std::vector<std::string> entries() const;

 private:
  std::atomic<int> count_{0};
  mutable std::mutex m_;
  std::vector<std::string> entries_;
};

struct InProcessModel {
  using Predict =
      std::function<void(const FeatureProvider& inputs, State* state, std::map<std::string, FeatureValue>& outputs)>;
  ModelDescription description;
  // Must be reentrant: predictions on one model may run at once.
  Predict predict;
  std::map<std::string, InProcessModel> functions;
  // Throws to script a load failure.
  std::function<void(const ModelConfiguration&)> onLoad;
  std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
};

class InProcessRegistry {
 public:
  static InProcessRegistry& shared();

  // Removes its model when it goes.
  class Registration {
   public:
    Registration() = default;
    Registration(InProcessRegistry* r, std::string key, std::shared_ptr<const InProcessModel> m)
        : r_(r), key_(std::move(key)), m_(std::move(m)) {}
    Registration(Registration&& o) noexcept
        : r_(std::exchange(o.r_, nullptr)), key_(std::move(o.key_)), m_(std::move(o.m_)) {}
    Registration& operator=(Registration&& o) noexcept;
    ~Registration();
    const std::string& key() const { return key_; }

   private:
    InProcessRegistry* r_ = nullptr;
    std::string key_;
    std::shared_ptr<const InProcessModel> m_;
  };

  [[nodiscard]] Registration add(std::string key, InProcessModel model);
  // Null for an unknown key.
  std::shared_ptr<const InProcessModel> find(const std::string& key) const;

 private:
  // Only the model this registration added: a later one under the key stays.
  void remove(const std::string& key, const std::shared_ptr<const InProcessModel>& m);
  mutable std::mutex m_;
  std::map<std::string, std::shared_ptr<const InProcessModel>> models_;
};

// The first bytes of coremldata.bin that name an in-process model.
std::string bundleMarker(const std::string& key);
// Makes `dir` a bundle of the in-process model `key`.
void writeBundle(const std::filesystem::path& dir, const std::string& key);

}  // namespace piattaforma::mlcore
