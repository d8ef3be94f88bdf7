// What the Win32 toolkit asks of the system for the window logic's requests: the styles of the
// two message boxes, the buttons their results name, the separators of regional settings and
// the design's colours and font.
#include <gtest/gtest.h>

#include <string>

#include "stats/not_supported.h"
#include "window/layout.h"
#include "window/load_error.h"
#include "window/win32/gdi_style.h"
#include "window/win32/win32_toolkit.h"

namespace tidewatch::window::win32 {
namespace {

TEST(Win32MessageBox, StylesTheTwoBoxesOfTheProgram) {
  // The load-error box: Abort, Retry and Ignore, the stop icon, Abort as the default.
  const MessageBoxRequest loadError = LoadErrorBox({5, u"failure"});
  EXPECT_EQ(MessageBoxStyle(loadError),
            static_cast<UINT>(MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_DEFBUTTON1));

  // The reader's not-supported message: OK alone, no icon.
  MessageBoxRequest notSupported;
  notSupported.text = stats::kNotSupportedText;
  notSupported.title = stats::kProgramTitle;
  EXPECT_EQ(MessageBoxStyle(notSupported), static_cast<UINT>(MB_OK | MB_DEFBUTTON1));
}

TEST(Win32MessageBox, PutsTheDefaultOnTheRequestedButton) {
  struct Case {
    MessageResult defaultButton;
    UINT defaultStyle;
  };
  const Case cases[] = {
      {MessageResult::kAbort, MB_DEFBUTTON1},
      {MessageResult::kRetry, MB_DEFBUTTON2},
      {MessageResult::kIgnore, MB_DEFBUTTON3},
  };
  for (const Case& c : cases) {
    MessageBoxRequest request;
    request.buttons = MessageButtons::kAbortRetryIgnore;
    request.defaultButton = c.defaultButton;
    EXPECT_EQ(MessageBoxStyle(request) & MB_DEFMASK, c.defaultStyle);
    EXPECT_EQ(MessageBoxStyle(request) & MB_ICONMASK, 0u) << "no icon unless asked";
  }
}

TEST(Win32MessageBox, NamesTheChosenButton) {
  EXPECT_EQ(FromMessageBoxResult(IDOK), MessageResult::kOk);
  EXPECT_EQ(FromMessageBoxResult(IDABORT), MessageResult::kAbort);
  EXPECT_EQ(FromMessageBoxResult(IDRETRY), MessageResult::kRetry);
  EXPECT_EQ(FromMessageBoxResult(IDIGNORE), MessageResult::kIgnore);
  // The box could not be shown (0), or a button the program never offers.
  EXPECT_EQ(FromMessageBoxResult(0), MessageResult::kOther);
  EXPECT_EQ(FromMessageBoxResult(IDCANCEL), MessageResult::kOther);
  EXPECT_EQ(FromMessageBoxResult(IDYES), MessageResult::kOther);
}

TEST(Win32Locale, ReadsTheSeparatorsOfRegionalSettings) {
  struct Case {
    const wchar_t* locale;
    std::u16string thousands;
    std::u16string decimal;
  };
  const Case cases[] = {
      {L"en-US", u",", u"."},
      {L"de-DE", u".", u","},
      {L"de-CH", u"\u2019", u"."},  // a right single quotation mark groups Swiss digits
      {L"it-IT", u".", u","},
  };
  for (const Case& c : cases) {
    const RegionalSeparators separators = LocaleSeparators(c.locale);
    EXPECT_EQ(separators.thousands, c.thousands) << std::wstring(c.locale).size();
    EXPECT_EQ(separators.decimal, c.decimal);
  }
  // A locale the system does not know gives the defaults rather than empty separators, which
  // would make every rate unreadable.
  const RegionalSeparators unknown = LocaleSeparators(L"xx-NOWHERE");
  EXPECT_EQ(unknown.thousands, u",");
  EXPECT_EQ(unknown.decimal, u".");
}

TEST(Win32Locale, TheUserDefaultIsTheUsersLocale) {
  // LOCALE_NAME_USER_DEFAULT and the user's locale by its own name agree.
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
  const RegionalSeparators byName = LocaleSeparators(name);
  const RegionalSeparators system = SystemSeparators();
  EXPECT_EQ(system.thousands, byName.thousands);
  EXPECT_EQ(system.decimal, byName.decimal);
}

TEST(Win32Style, MapsDesignColours) {
  EXPECT_EQ(ToColorRef(0x00D7621D), RGB(29, 98, 215)) << "the strip's blue";
  EXPECT_EQ(ToColorRef(kBlack), RGB(0, 0, 0));
  EXPECT_EQ(ToColorRef(kWindowText), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(ToColorRef(kHighlightText), GetSysColor(COLOR_HIGHLIGHTTEXT));
  EXPECT_EQ(SystemColorIndex(kColorNotSet), COLOR_BTNTEXT) << "the default label text colour";
  EXPECT_EQ(SystemColorIndex(kButtonText), COLOR_BTNTEXT);
  EXPECT_EQ(SystemColorIndex(0x00FFFFFF), -1);
}

TEST(Win32Style, MakesTheDesignFontAtEachResolution) {
  const FontDesign font = Design(ControlId::Label1).font;
  struct Case {
    int dpi;
    LONG height;
  };
  // 8.25 pt is 11 pixels at 96 dpi; halves round away from zero.
  for (const Case& c : {Case{96, -11}, Case{120, -14}, Case{144, -17}, Case{192, -22}}) {
    const LOGFONTW logFont = DesignLogFont(font, c.dpi);
    EXPECT_EQ(logFont.lfHeight, c.height) << c.dpi;
    EXPECT_EQ(logFont.lfWidth, 0);
    EXPECT_EQ(logFont.lfWeight, FW_NORMAL);
    EXPECT_FALSE(logFont.lfItalic || logFont.lfUnderline || logFont.lfStrikeOut);
    EXPECT_EQ(std::wstring(logFont.lfFaceName), L"Tahoma");
  }
}

}  // namespace
}  // namespace tidewatch::window::win32
