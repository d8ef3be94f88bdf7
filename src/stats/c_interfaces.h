// The ordered collection of the interface records of one read of the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "stats/c_interface.h"

namespace tidewatch::stats {

class CInterfaces {
 public:
  // A position from 1, or a text key. No record has a key, so a key never finds one.
  using IndexKey = std::variant<int32_t, std::u16string>;
  using const_iterator = std::vector<std::shared_ptr<CInterface>>::const_iterator;

  // Appends the record, returns it, and empties the caller's variable.
  std::shared_ptr<CInterface> Add(std::shared_ptr<CInterface>& objInterface);
  // Throws std::out_of_range with a clear message when nothing is found.
  std::shared_ptr<CInterface> Item(const IndexKey& vntIndexKey) const;
  std::shared_ptr<CInterface> operator[](const IndexKey& vntIndexKey) const {
    return Item(vntIndexKey);
  }
  int32_t Count() const;
  // Throws like Item.
  void Remove(const IndexKey& vntIndexKey);

  // In-order iteration over the records.
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  void Reserve(size_t count) { items_.reserve(count); }

 private:
  // 0-based; throws std::out_of_range naming `operation`.
  size_t PositionOf(const IndexKey& vntIndexKey, const char* operation) const;

  // The reader fills again, in place, a collection that it alone holds.
  friend class CIpHelper;
  std::vector<std::shared_ptr<CInterface>> items_;
};

}  // namespace tidewatch::stats
