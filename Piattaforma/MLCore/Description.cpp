/*
 * Reads and writes a model's description as JSON and answers name and shape queries on it.
 * fromJson and toJson go feature by feature through leggiCaratteristica and scriviCaratteristica,
 * which must stay in step: a key or default changed in one needs the same change in the other. A
 * false "optional" and a graph name equal to the feature's are left out on writing and come back
 * as defaults on reading.
 */
#include "Piattaforma/MLCore/Description.hpp"

#include <nlohmann/json.hpp>

#include "Piattaforma/MLCore/DomainError.hpp"

namespace piattaforma::mlcore {

bool ShapeConstraint::allows(const std::vector<std::int64_t>& shape) const {
  switch (type) {
    case Type::unspecified: return true;
    case Type::enumerated:
      // Exact matches only, so an empty list allows no shape.
      for (const auto& s : enumeratedShapes)
        if (s == shape) return true;
      return false;
    case Type::range:
      if (sizeRanges.size() != shape.size()) return false;
      for (std::size_t i = 0; i < shape.size(); ++i) {
        // With {1, 63} the sizes 1 to 64 pass, since 1 + 63 = 64, and 65 fails; {1, 0} allows only
        // 1, and {1, -1} everything from 1 up.
        auto [lo, len] = sizeRanges[i];
        if (shape[i] < lo || (len >= 0 && shape[i] > lo + len)) return false;
      }
      return true;
  }
  return false;
}

namespace {

// The first match wins if names repeat. The pointer goes into the vector and holds only until the
// vector changes or is destroyed.
const FeatureDescription* cercaDescrizione(const std::vector<FeatureDescription>& v, const std::string& n) {
  for (const auto& f : v)
    if (f.name == n) return &f;
  return nullptr;
}

FeatureType tipoDaTesto(const std::string& s) {
  if (s == "multiArray") return FeatureType::multiArray;
  if (s == "int64") return FeatureType::int64;
  if (s == "double") return FeatureType::double_;
  if (s == "string") return FeatureType::string;
  throw mlcoreError(io, "Unknown feature kind \"" + s + "\" in the model description");
}

const char* testoDaTipo(FeatureType t) {
  switch (t) {
    case FeatureType::int64: return "int64";
    case FeatureType::double_: return "double";
    case FeatureType::string: return "string";
    default: return "multiArray";
  }
}

// Compares with dataTypeName, which the writer also uses, so both directions share one spelling.
DataType datiDaTesto(const std::string& s) {
  for (DataType t : {DataType::Float16, DataType::Float32, DataType::Float64, DataType::Int32})
    if (dataTypeName(t) == s) return t;
  throw mlcoreError(io, "Unknown data type \"" + s + "\" in the model description");
}

// A default given to value() covers only an absent key: a key of the wrong type throws, as at()
// does for a missing one, and fromJson wraps both.
FeatureDescription leggiCaratteristica(const nlohmann::json& j, bool stato) {
  FeatureDescription f;
  f.name = j.at("name").get<std::string>();
  if (f.name.empty()) throw mlcoreError(io, "A feature without a name in the model description");
  f.type = tipoDaTesto(j.value("kind", std::string("multiArray")));
  f.isOptional = j.value("optional", false);
  if (f.type == FeatureType::multiArray) {
    // Without "shape" the vector stays empty, which the input check in Model.cpp takes as nothing
    // declared.
    f.shape = j.value("shape", std::vector<std::int64_t>{});
    f.dataType = datiDaTesto(j.value("type", std::string("Float32")));
  }
  // With both keys present "shapes" wins and "ranges" is not read.
  if (j.contains("shapes")) {
    f.constraint.type = ShapeConstraint::Type::enumerated;
    f.constraint.enumeratedShapes = j.at("shapes").get<std::vector<std::vector<std::int64_t>>>();
  } else if (j.contains("ranges")) {
    f.constraint.type = ShapeConstraint::Type::range;
    for (const auto& r : j.at("ranges"))
      f.constraint.sizeRanges.emplace_back(r.at(0).get<std::int64_t>(), r.at(1).get<std::int64_t>());
  }
  // A state has two graph names: "h" with neither given becomes "h" and "h_out". An input or
  // output has one, kept in both fields.
  if (stato) {
    f.graphInput = j.value("graphInput", f.name);
    f.graphOutput = j.value("graphOutput", f.name + "_out");
  } else {
    f.graphInput = f.graphOutput = j.value("graphName", f.name);
  }
  return f;
}

nlohmann::json scriviCaratteristica(const FeatureDescription& f, bool stato) {
  nlohmann::json j = {{"name", f.name}, {"kind", testoDaTipo(f.type)}};
  if (f.isOptional) j["optional"] = true;
  if (f.type == FeatureType::multiArray) {
    j["shape"] = f.shape;
    j["type"] = dataTypeName(f.dataType);
  }
  if (f.constraint.type == ShapeConstraint::Type::enumerated) j["shapes"] = f.constraint.enumeratedShapes;
  if (f.constraint.type == ShapeConstraint::Type::range) {
    // Created even when there are no ranges: without the key the feature would be read back as
    // unconstrained.
    j["ranges"] = nlohmann::json::array();
    for (auto [a, b] : f.constraint.sizeRanges) j["ranges"].push_back({a, b});
  }
  if (stato) {
    // Fields left empty by a description built in code get the names the reader would assume.
    j["graphInput"] = f.graphInput.empty() ? f.name : f.graphInput;
    j["graphOutput"] = f.graphOutput.empty() ? f.name + "_out" : f.graphOutput;
  } else if (!f.graphInput.empty() && f.graphInput != f.name) {
    j["graphName"] = f.graphInput;
  }
  return j;
}

}  // namespace

const FeatureDescription* ModelDescription::input(const std::string& n) const { return cercaDescrizione(inputs, n); }
const FeatureDescription* ModelDescription::output(const std::string& n) const { return cercaDescrizione(outputs, n); }
const FeatureDescription* ModelDescription::state(const std::string& n) const { return cercaDescrizione(states, n); }

ModelDescription ModelDescription::fromJson(const nlohmann::json& j) {
  try {
    ModelDescription d;
    for (const auto& x : j.at("inputs")) d.inputs.push_back(leggiCaratteristica(x, false));
    for (const auto& x : j.at("outputs")) d.outputs.push_back(leggiCaratteristica(x, false));
    if (j.contains("states"))
      for (const auto& x : j.at("states")) d.states.push_back(leggiCaratteristica(x, true));
    if (j.contains("metadata")) d.metadata = j.at("metadata").get<std::map<std::string, std::string>>();
    return d;
  } catch (const nlohmann::json::exception& e) {
    // Only the JSON library's exceptions are wrapped; a DomainError from the helpers passes
    // through with its own text.
    throw mlcoreError(io, std::string("Malformed model description: ") + e.what(), std::current_exception());
  }
}

nlohmann::json ModelDescription::toJson() const {
  // Both arrays are written even when empty, because fromJson requires them.
  nlohmann::json j = {{"inputs", nlohmann::json::array()}, {"outputs", nlohmann::json::array()}};
  for (const auto& f : inputs) j["inputs"].push_back(scriviCaratteristica(f, false));
  for (const auto& f : outputs) j["outputs"].push_back(scriviCaratteristica(f, false));
  if (!states.empty()) {
    j["states"] = nlohmann::json::array();
    for (const auto& f : states) j["states"].push_back(scriviCaratteristica(f, true));
  }
  if (!metadata.empty()) j["metadata"] = metadata;
  return j;
}

}  // namespace piattaforma::mlcore
