// The Qt tests need one QApplication for the whole run, created before any test. The run starts
// by saying which face the labels are drawn, and so measured, in: the design's face where the
// system or fonts-wine gives it, else the fallback face, on whose metrics some of the tests of
// the drawn text fail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <cstdio>

#include "window/layout.h"
#include "window/qt/design_style.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests re-run this binary for the dying test alone, so the child has its own QApplication.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QApplication app(argc, argv);
  const tidewatch::window::FontDesign& design =
      tidewatch::window::Design(tidewatch::window::ControlId::Label1).font;
  const QString wanted = tidewatch::window::qt::ToQString(design.face);
  const QString measured = QFontInfo(tidewatch::window::qt::DesignFont(design)).family();
  const QString note = measured.compare(wanted, Qt::CaseInsensitive) == 0
                           ? QStringLiteral("the design face")
                           : QStringLiteral(
                                 "the fallback face; the design face %1 is not on this "
                                 "system")
                                 .arg(wanted);
  std::printf("Labels measured in %s, %s\n", qPrintable(measured), qPrintable(note));
  return RUN_ALL_TESTS();
}
