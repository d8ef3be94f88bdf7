// Answers modal message boxes from inside their own event loops, after noting what they showed.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

namespace tidewatch::window::qt::testing {

struct SeenMessageBox {
  bool seen = false;
  QString text;
  QString title;
  std::vector<QMessageBox::StandardButton> buttons;  // sorted
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Arms a poll that waits for each of the next `count` message boxes to become the active modal
// widget, hands what it shows to `record` and presses `answer` (or rejects the box where it has
// no such button).
void AnswerMessageBoxes(QMessageBox::StandardButton answer, int count,
                        std::function<void(const SeenMessageBox&)> record);

inline void AnswerNextMessageBox(QMessageBox::StandardButton answer, SeenMessageBox& seen) {
  AnswerMessageBoxes(answer, 1, [&seen](const SeenMessageBox& box) { seen = box; });
}

}  // namespace tidewatch::window::qt::testing
