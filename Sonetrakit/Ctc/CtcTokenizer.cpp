/*
 * Loads the BPE tokenizer of a model folder and turns each failure into one error type whose kind
 * tells the callers what went wrong. The default route resolves a folder first and then takes the
 * same path as an explicit one. Once built, the tokenizer is handed out as a shared const object.
 */
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"

#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"

namespace sonetrakit {

CtcTokenizer::Error::Error(Kind kind, std::string description, std::exception_ptr underlying)
    : fondamenta::Errore(std::move(description)), kind_(kind), underlying_(std::move(underlying)) {}

CtcTokenizer::Error CtcTokenizer::Error::tokenizerNotFound(const std::filesystem::path& folder) {
  return Error(Kind::tokenizerNotFound, "tokenizer.json not found at " + folder.string());
}
CtcTokenizer::Error CtcTokenizer::Error::missingFile(const std::string& name, const std::filesystem::path& folder) {
  return Error(Kind::missingFile, "Missing required file '" + name + "' in " + folder.string());
}
CtcTokenizer::Error CtcTokenizer::Error::initializationFailed(std::exception_ptr underlying) {
  // The inner error's text goes into the message, while the exception pointer is kept so that a
  // caller can rethrow the cause.
  return Error(Kind::initializationFailed,
               "Failed to initialize HuggingFace tokenizer: " + fondamenta::descrizioneDi(underlying), underlying);
}
CtcTokenizer::Error CtcTokenizer::Error::applicationSupportNotFound() {
  return Error(Kind::applicationSupportNotFound, "Application Support directory not found");
}

std::filesystem::path CtcTokenizer::defaultModelDirectory() {
  const auto root = MLModelConfigurationUtils::defaultModelsDirectory();
  // A relative root is taken as the sign that no Application Support folder was found.
  if (!root.is_absolute()) throw Error::applicationSupportNotFound();
  return MLModelConfigurationUtils::defaultModelsDirectory(folderName(Repo::parakeetCtc110m));
}

std::shared_ptr<const CtcTokenizer> CtcTokenizer::load(const std::filesystem::path& folder) {
  std::error_code ec;
  // Checked outside the try block, so a missing file keeps its own kind and is not wrapped as
  // initializationFailed.
  if (!std::filesystem::exists(folder / "tokenizer.json", ec)) throw Error::tokenizerNotFound(folder);
  try {
    return std::make_shared<const CtcTokenizer>(BpeTokenizer::load(folder));
  } catch (...) {
    throw Error::initializationFailed(std::current_exception());
  }
}

std::shared_ptr<const CtcTokenizer> CtcTokenizer::loadDefault() { return load(defaultModelDirectory()); }

std::vector<std::vector<int>> CtcTokenizer::encodeVariants(std::string_view text) const {
  std::vector<std::vector<int>> out{encode(text)};
  auto plain = encodeWithoutLeadingMarker(text);
  // The result has one or two entries and the marked encoding is first, so front() is valid here.
  if (plain != out.front()) out.push_back(std::move(plain));
  return out;
}

}  // namespace sonetrakit
