/*
 * Answers modal message boxes while the code that opened them is still waiting for them to close.
 * A timer set up beforehand keeps firing inside the box's own event loop. Each time it finds a
 * visible box, it copies what the box shows, passes that on and then closes the box, until the
 * requested number is reached.
 */
#include "message_box_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace tidewatch::window::qt::testing {
namespace {

SeenMessageBox Describe(QMessageBox& box) {
  SeenMessageBox seen;
  seen.seen = true;
  seen.text = box.text();
  seen.title = box.windowTitle();
  for (QAbstractButton* button : box.buttons()) {
    seen.buttons.push_back(box.standardButton(button));
  }
  // Sorted so that tests can compare against a fixed list, whatever order the box keeps its
  // buttons in.
  std::sort(seen.buttons.begin(), seen.buttons.end());
  seen.defaultButton =
      box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
  seen.icon = box.icon();
  return seen;
}

}  // namespace

void AnswerMessageBoxes(QMessageBox::StandardButton answer, int count,
                        std::function<void(const SeenMessageBox&)> record) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, count, record]() mutable {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    // Recorded before the click, since the click closes the box.
    record(Describe(*box));
    if (QAbstractButton* button = box->button(answer)) {
      button->click();
    } else {
      box->reject();
    }
    if (--count == 0) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start();
}

}  // namespace tidewatch::window::qt::testing
