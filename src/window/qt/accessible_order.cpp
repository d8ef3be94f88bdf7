#include "window/qt/accessible_order.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QWidget>

namespace tidewatch::window::qt {
namespace {

// The client area holds the strip last, so that it is drawn over the background picture; Qt
// offers children to screen readers in that same order. This one offers the strip first.
class ClientArea final : public QAccessibleWidget {
 public:
  explicit ClientArea(QWidget* area) : QAccessibleWidget(area, QAccessible::Client) {}

  QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> ordered = Ordered();
    return index >= 0 && index < ordered.size() ? ordered[index] : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    return static_cast<int>(Ordered().indexOf(child));
  }

 private:
  QList<QAccessibleInterface*> Ordered() const {
    QList<QAccessibleInterface*> children;
    for (int index = 0; index < QAccessibleWidget::childCount(); ++index) {
      QAccessibleInterface* child = QAccessibleWidget::child(index);
      if (child == nullptr) {
        continue;
      }
      if (child->object() != nullptr &&
          child->object()->objectName() == QLatin1String("Picture1")) {
        children.prepend(child);
      } else {
        children.append(child);
      }
    }
    return children;
  }
};

QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
  if (object != nullptr && object->isWidgetType() &&
      object->objectName() == QLatin1String("FfrmMain.client")) {
    return new ClientArea(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void PutTheTitleStripFirstForScreenReaders() {
  static const bool installed = [] {
    QAccessible::installFactory(MakeAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace tidewatch::window::qt
