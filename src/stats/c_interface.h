// Placeholder: being written.
#pragma once
namespace tidewatch::stats {
class CInterface {};
}  // namespace tidewatch::stats
