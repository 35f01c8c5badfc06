#pragma once
// JSON texts kept one after another in one buffer, each found by where it ends: a batch of many
// small payloads costs two buffers, which it keeps when cleared, rather than a string each.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

class TextBatch {
 public:
  void add(std::string_view text) {
    texts_.append(text);
    ends_.push_back(texts_.size());
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(texts_).substr(from, ends_[i] - from);
  }
  // Room for this many bytes of text without growing.
  void reserve(std::size_t bytes) { texts_.reserve(bytes); }
  std::string_view back() const { return (*this)[size() - 1]; }
  // All texts together, without anything between them.
  std::size_t bytes() const { return texts_.size(); }
  void clear() {
    texts_.clear();
    ends_.clear();
  }

 private:
  std::string texts_;
  std::vector<std::size_t> ends_;
};

}  // namespace hv
