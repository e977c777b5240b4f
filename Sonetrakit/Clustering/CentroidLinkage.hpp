#pragma once
// Agglomerative clustering with centroid linkage over raw buffers. The
// flat interface (status codes, caller-owned output) lets the clustering step
// call it with plain arrays; nothing here throws or logs.

#include <cstdint>

extern "C" {

// Status codes of fastcluster_compute_centroid_linkage.
enum : std::int32_t {
  kCentroidLinkageOk = 0,
  kCentroidLinkageNullOrEmptyDim = 1,
  kCentroidLinkageTooLarge = 2,
  kCentroidLinkageOutputTooSmall = 3,
  kCentroidLinkageNoMemory = 4,
  kCentroidLinkageNaN = 5,
  kCentroidLinkageOther = 255,
};

// input: n × dim doubles, row-major. output: (n − 1) rows of four doubles
// (smaller node, larger node, centroid distance, member count), in merge order;
// the merge k creates node n + k. capacity: doubles available at output.
std::int32_t fastcluster_compute_centroid_linkage(const double* input, std::uint64_t n, std::uint64_t dim,
                                                  double* output, std::uint64_t capacity);
}
