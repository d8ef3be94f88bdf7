// The reference for the window benchmark: the least a Qt Widgets window of the meter's kind can
// cost. It has as many labels as the meter and the same two timers, and its ticks only rewrite
// label texts, so whatever the meter spends beyond this is the meter's own work.
#include <QApplication>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

#include "stats/meter_periods.h"

namespace {

constexpr int kLabelCount = 20;
constexpr int kColumns = 4;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setWindowTitle(QStringLiteral("tidewatch-bare-window"));
  window.setFixedSize(210, 79);

  std::array<QLabel*, kLabelCount> labels{};
  for (int i = 0; i < kLabelCount; ++i) {
    labels[i] = new QLabel(QStringLiteral("0"), &window);
    labels[i]->setGeometry((i % kColumns) * 52, (i / kColumns) * 15, 50, 15);
    labels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }

  // Distinct texts on every tick, so that each tick really repaints its labels.
  int totalsTick = 0;
  QTimer totals;
  totals.setTimerType(Qt::PreciseTimer);
  totals.setInterval(tidewatch::stats::kRefreshPeriod);
  QObject::connect(&totals, &QTimer::timeout, [&] {
    ++totalsTick;
    labels[1]->setText(QLocale::c().toString(1000000 + totalsTick));
    labels[5]->setText(QLocale::c().toString(2000000 + totalsTick));
  });

  int ratesTick = 0;
  QTimer rates;
  rates.setTimerType(Qt::PreciseTimer);
  rates.setInterval(tidewatch::stats::kMeterPeriod);
  QObject::connect(&rates, &QTimer::timeout, [&] {
    ++ratesTick;
    for (int label : {9, 11, 13, 15}) {
      labels[label]->setText(QLocale::c().toString(ratesTick * 0.1, 'f', 1));
    }
  });

  totals.start();
  rates.start();
  window.show();
  return QApplication::exec();
}
