#pragma once
// The error of the speech package's model sets, with its fixed descriptions.
#include <filesystem>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace sonetrakit {

class AsrModelsError : public fondamenta::Errore {
 public:
  enum class Kind { modelNotFound, downloadFailed, loadingFailed, modelCompilationFailed };
  static AsrModelsError modelNotFound(std::string name, std::filesystem::path url);
  static AsrModelsError downloadFailed(std::string message);
  static AsrModelsError loadingFailed(std::string message);
  static AsrModelsError modelCompilationFailed(std::string message);
  // The text the case was made with (the description adds the case's own words).
  const std::string& message() const { return message_; }
  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  const std::filesystem::path& url() const { return url_; }

 private:
  AsrModelsError(Kind k, std::string text) : fondamenta::Errore(std::move(text)), kind_(k) {}
  Kind kind_;
  std::string name_;
  std::filesystem::path url_;
  std::string message_;
};

}  // namespace sonetrakit
