/*
 * Fills a plain OK box with the reader's fixed text and title and hands it to the toolkit to show.
 */
#include "window/not_supported_box.h"

namespace tidewatch::window {

void MessageBoxNotifier::ShowNotSupported() {
  MessageBoxRequest request;
  request.text = stats::kNotSupportedText;
  request.title = stats::kProgramTitle;
  request.buttons = MessageButtons::kOk;
  request.icon = MessageIcon::kNone;
  request.defaultButton = MessageResult::kOk;
  toolkit_.ShowMessage(request);
}

}  // namespace tidewatch::window
