/*
 * Keeps shared records in a vector and translates the callers' positions from 1 into its indexes.
 * Item and Remove both go through PositionOf, which throws before the list is touched.
 */
#include "stats/c_interfaces.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tidewatch::stats {

namespace {

[[noreturn]] void Fail(const char* operation, const std::string& what) {
  throw std::out_of_range(std::string("CInterfaces::") + operation + ": " + what);
}

}  // namespace

// The append comes first: if it throws, the caller's variable still holds its record.
std::shared_ptr<CInterface> CInterfaces::Add(std::shared_ptr<CInterface>& objInterface) {
  items_.push_back(objInterface);
  // The reader counts on finding its variable empty, so that the next row gets a new record.
  return std::exchange(objInterface, nullptr);
}

std::shared_ptr<CInterface> CInterfaces::Item(const IndexKey& vntIndexKey) const {
  return items_[PositionOf(vntIndexKey, "Item")];
}

int32_t CInterfaces::Count() const {
  return static_cast<int32_t>(items_.size());
}

// Later records move down: after removing 2 of 3, the old third is at position 2.
void CInterfaces::Remove(const IndexKey& vntIndexKey) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(PositionOf(vntIndexKey, "Remove")));
}

size_t CInterfaces::PositionOf(const IndexKey& vntIndexKey, const char* operation) const {
  // Even the text "1" fails here; it is not converted to a number.
  if (std::holds_alternative<std::u16string>(vntIndexKey)) {
    Fail(operation, "records have no keys, only positions from 1");
  }
  const int32_t position = std::get<int32_t>(vntIndexKey);
  if (items_.empty()) {
    Fail(operation,
         "position " + std::to_string(position) + " finds nothing, the collection is empty");
  }
  if (position < 1 || position > Count()) {
    Fail(operation,
         "position " + std::to_string(position) + " is outside 1 to " + std::to_string(Count()));
  }
  return static_cast<size_t>(position - 1);
}

}  // namespace tidewatch::stats
