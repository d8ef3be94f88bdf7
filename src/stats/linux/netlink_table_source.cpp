// Placeholder: being written.
#include "table_source.h"
namespace tidewatch::stats {
namespace {
class PendingSource : public IfTableSource {
 public:
  SnapshotResult Snapshot(IfTable&) override { return SnapshotResult::kFailed; }
};
}  // namespace
std::unique_ptr<IfTableSource> MakePlatformTableSource() { return std::make_unique<PendingSource>(); }
}  // namespace tidewatch::stats
