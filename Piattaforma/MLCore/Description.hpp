#pragma once
// What a model takes and gives, as the Core ML side declares it: features with
// their kinds, shapes, data types and shape constraints, states, and the
// creator's metadata. A Linux bundle carries it as descrizione.json, with the
// graph names of each feature:
//   {"inputs":  [{"name": "ids", "type": "Int32", "shape": [1, -1], "ranges": [[1, 0], [1, 63]]}],
//    "outputs": [{"name": "count", "type": "Int32", "shape": [1], "graphName": "forma"},
//                {"name": "label", "kind": "string"}],
//    "states":  [{"name": "h", "type": "Float32", "shape": [1, 4], "graphInput": "h_in", "graphOutput": "h_out"}],
//    "metadata": {"author": "…"}}
// "kind" is multiArray (default), int64, double or string; a dimension of 0 or -1
// is free; "shapes" enumerates allowed shapes, "ranges" gives per dimension the
// lowest size and how many sizes above it are allowed (-1: no upper bound).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/MultiArray.hpp"

namespace piattaforma::mlcore {

struct ShapeConstraint {
  enum class Type { unspecified, enumerated, range };
  Type type = Type::unspecified;
  std::vector<std::vector<std::int64_t>> enumeratedShapes;
  // Per dimension: location (lowest size) and length (sizes above it; negative: no upper bound).
  std::vector<std::pair<std::int64_t, std::int64_t>> sizeRanges;

  // True when `shape` satisfies the constraint.
  bool allows(const std::vector<std::int64_t>& shape) const;
};

struct FeatureDescription {
  std::string name;
  FeatureType type = FeatureType::multiArray;
  bool isOptional = false;
  // Arrays: declared shape (0 or -1 for a free dimension), data type, constraint.
  std::vector<std::int64_t> shape;
  DataType dataType = DataType::Float32;
  ShapeConstraint constraint;
  // Graph side: the graph's input or output of this feature (default: name); a
  // state has both.
  std::string graphInput;
  std::string graphOutput;
};

struct ModelDescription {
  std::vector<FeatureDescription> inputs;
  std::vector<FeatureDescription> outputs;
  std::vector<FeatureDescription> states;
  std::map<std::string, std::string> metadata;

  const FeatureDescription* input(const std::string& name) const;
  const FeatureDescription* output(const std::string& name) const;
  const FeatureDescription* state(const std::string& name) const;

  // From and to descrizione.json; throws DomainError on a malformed description.
  static ModelDescription fromJson(const nlohmann::json& j);
  nlohmann::json toJson() const;
};

}  // namespace piattaforma::mlcore
