// What the meter's start sequence is given to make its reader: the program makes the real one,
// the tests' variants one that cannot be created.
#pragma once

#include <functional>
#include <memory>

#include "stats/c_ip_helper.h"

namespace tidewatch::app {

// Called at start-up and on every Retry with the notifier that shows the not-supported
// message in the toolkit's own message box.
using ReaderMaker = std::function<std::shared_ptr<stats::CIpHelper>(
    std::shared_ptr<stats::NotSupportedNotifier> notifier)>;

}  // namespace tidewatch::app
