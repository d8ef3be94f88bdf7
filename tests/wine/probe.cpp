// The tests' eyes and hands inside the Wine prefix: finds a program's windows as Windows itself
// knows them and answers on stdout, one JSON line per command read from stdin.
//
//   window <program.exe>   the program's visible top-level window: its rectangle, styles,
//                          minimized state, whether it is in front (the foreground window),
//                          DPI and every child control with its text
//   dialogs <program.exe>  the program's message boxes (class #32770): title, texts, icon, and
//                          the shown buttons, whether each is enabled, and the one that Enter
//                          presses
//   press <dialog> <id>    clicks the button with that control id in the message box, or in
//                          a page that the dialog holds (an installer's wizard)
//   system                 desktop, screen size, work areas (the system parameter's and each
//                          monitor's), DPI and the user's number separators
//   list                   every top-level window: handle, class, program, visibility, text
//   hold <file>            opens the file sharing nothing, as a program that has it open for
//                          itself, until `release`
//   release                closes the files held
//   version <file>         the file's version information: the fixed file version and the
//                          strings of its first translation
//   run <command line>     starts the command line as it is written, as Windows runs a
//                          registered command (CreateProcess with no separate program name)
//   status                 whether what `run` started last has ended, and its exit status
//
// Texts are read with WM_GETTEXT, as screen readers and UI-automation tools read them. The probe
// is per-monitor DPI aware, so it sees the same physical pixels as the program it looks at.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Reads commands as lines, splits them into words and answers with JSON put together by plain
// string joining. Window searches run through enumeration callbacks that fill a list passed by
// pointer; the describing functions then query each handle and pass texts through one escaping
// function. Handles travel as decimal numbers, so the one printed for a message box is what the
// press command takes back. No window is remembered between commands, so each answer shows the
// moment it was asked. DPI awareness has to be set before the first query, because it decides
// which coordinates Windows reports.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  // The first call only measures. The length is passed explicitly, so no terminator is counted: a
  // lone é gives 2 bytes.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    // Plain char may be signed; a UTF-8 byte such as 0xC3 would then be negative and be taken for
    // a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonBool(bool value) {
  return value ? "true" : "false";
}

std::string JsonNumber(long long value) {
  return std::to_string(value);
}

// Handles are printed as numbers; 64-bit Windows keeps window handles within 32 bits.
long long HandleNumber(HWND window) {
  return static_cast<long long>(reinterpret_cast<uintptr_t>(window));
}

// Reads the decimal form that HandleNumber gives. Text that does not start with a number becomes a
// null handle.
HWND HandleFromNumber(const std::wstring& text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(text.c_str(), nullptr, 10)));
}

std::wstring WindowText(HWND window) {
  // WM_GETTEXT, which works across processes, rather than GetWindowText, which does not read
  // another process's controls.
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  // The timeout keeps a hung program from blocking the probe for good. A failed read gives the
  // same empty text as a control without any, and a text over 1023 characters is cut, as the
  // buffer also holds the terminator.
  if (SendMessageTimeoutW(window, WM_GETTEXT, static_cast<WPARAM>(std::size(buffer)),
                          reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &copied) == 0) {
    return {};
  }
  return std::wstring(buffer, static_cast<size_t>(copied));
}

std::wstring ClassName(HWND window) {
  wchar_t buffer[256] = {};
  const int length = GetClassNameW(window, buffer, static_cast<int>(std::size(buffer)));
  return std::wstring(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

// Turns C:\dir\meter.exe into meter.exe; a name without a separator comes back unchanged.
std::wstring BaseName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ProgramOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // Limited access is enough to ask for the image name. If the process cannot be opened, the name
  // is empty and the window matches no named program.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) {
    return {};
  }
  wchar_t path[MAX_PATH] = {};
  // Goes in as the buffer's capacity and comes out as the number of characters written, without
  // the terminator.
  DWORD length = MAX_PATH;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &length);
  CloseHandle(process);
  return ok ? BaseName(std::wstring(path, length)) : std::wstring();
}

struct TopLevelSearch {
  std::wstring program;
  std::wstring className;  // empty: any class but the message boxes' and the tooltips'
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TopLevelSearch*>(context);
  if (!IsWindowVisible(window) || _wcsicmp(ProgramOf(window).c_str(), search.program.c_str())) {
    return TRUE;
  }
  const std::wstring name = ClassName(window);
  // A tooltip is shown while the pointer rests on a glyph.
  const bool isOther = name == L"#32770" || name == L"tooltips_class32";
  if (search.className.empty() ? !isOther : name == search.className) {
    search.found.push_back(window);
  }
  return TRUE;
}

std::vector<HWND> TopLevelWindows(const std::wstring& program, const std::wstring& className) {
  TopLevelSearch search{program, className, {}};
  // The callback runs before EnumWindows returns, so a pointer to a local is valid throughout.
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

// EnumChildWindows also visits children of children, so nested controls appear in one flat list;
// their parent_id tells them apart.
std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Appends `item` to the JSON list `list`. Appending, rather than putting a literal before a
// temporary (which inserts at its front), keeps GCC 12's optimizer from a false -Wrestrict.
void AppendItem(std::string& list, const std::string& item) {
  if (!list.empty()) {
    list += ',';
  }
  list += item;
}

std::string JsonRect(const RECT& rect, LONG originX, LONG originY) {
  std::string numbers;
  for (const LONG value :
       {rect.left - originX, rect.top - originY, rect.right - rect.left, rect.bottom - rect.top}) {
    AppendItem(numbers, JsonNumber(value));
  }
  return "[" + numbers + "]";
}

UINT DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up once at run time, so the probe still starts where user32 lacks the function; the DPI
  // is then reported as 0.
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32"), "GetDpiForWindow")));
  return getDpi != nullptr ? getDpi(window) : 0;
}

// Positions count from the outer corner of the window, not its client area, so they include the
// border and title bar.
std::string DescribeControl(HWND control, const RECT& outer) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // The mask below turns the signed style into its unsigned value: with only the top bit set it
  // prints 2147483648, not -2147483648.
  return "{\"id\":" + JsonNumber(GetDlgCtrlID(control)) +
         ",\"class\":" + JsonString(ClassName(control)) +
         ",\"parent_id\":" + JsonNumber(GetDlgCtrlID(GetParent(control))) +
         ",\"rect\":" + JsonRect(rect, outer.left, outer.top) +
         ",\"style\":" + JsonNumber(GetWindowLongW(control, GWL_STYLE) & 0xFFFFFFFFLL) +
         ",\"visible\":" + JsonBool(IsWindowVisible(control)) +
         ",\"text\":" + JsonString(WindowText(control)) + "}";
}

std::string DescribeWindow(const std::wstring& program) {
  const std::vector<HWND> windows = TopLevelWindows(program, L"");
  if (windows.size() != 1) {
    return "{\"found\":" + JsonNumber(static_cast<long long>(windows.size())) + "}";
  }
  HWND window = windows.front();
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  std::string controls;
  for (HWND child : Descendants(window)) {
    AppendItem(controls, DescribeControl(child, outer));
  }
  return "{\"found\":1,\"hwnd\":" + JsonNumber(HandleNumber(window)) +
         ",\"class\":" + JsonString(ClassName(window)) +
         ",\"text\":" + JsonString(WindowText(window)) + ",\"rect\":" + JsonRect(outer, 0, 0) +
         ",\"client\":[" + JsonNumber(client.right) + "," + JsonNumber(client.bottom) + "]" +
         ",\"style\":" + JsonNumber(GetWindowLongW(window, GWL_STYLE) & 0xFFFFFFFFLL) +
         ",\"exstyle\":" + JsonNumber(exStyle & 0xFFFFFFFFLL) +
         ",\"toolwindow\":" + JsonBool((exStyle & WS_EX_TOOLWINDOW) != 0) +
         ",\"appwindow\":" + JsonBool((exStyle & WS_EX_APPWINDOW) != 0) +
         ",\"topmost\":" + JsonBool((exStyle & WS_EX_TOPMOST) != 0) +
         ",\"iconic\":" + JsonBool(IsIconic(window)) +
         ",\"foreground\":" + JsonBool(GetForegroundWindow() == window) +
         ",\"dpi\":" + JsonNumber(DpiOf(window)) + ",\"controls\":[" + controls + "]}";
}

// The button that Enter presses: the push button with the keyboard focus, else the dialog's
// default one.
HWND EnterButton(HWND dialog) {
  GUITHREADINFO thread{};
  // GetGUIThreadInfo fails unless the structure's size is filled in first.
  thread.cbSize = sizeof thread;
  // The focus belongs to the whole thread, so it counts only when it lies inside this box and on a
  // button.
  if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) &&
      thread.hwndFocus != nullptr && IsChild(dialog, thread.hwndFocus) &&
      _wcsicmp(ClassName(thread.hwndFocus).c_str(), L"Button") == 0) {
    return thread.hwndFocus;
  }
  // The reply packs two values: the high word says whether there is a default button, the low word
  // holds its id.
  const LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(defaultId) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(defaultId)) : nullptr;
}

std::string DescribeDialog(HWND dialog) {
  std::string texts;
  std::string buttons;
  bool hasIcon = false;
  HWND enterButton = EnterButton(dialog);
  for (HWND child : Descendants(dialog)) {
    const std::wstring name = ClassName(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(name.c_str(), L"Button") == 0) {
      if (!IsWindowVisible(child)) {
        continue;
      }
      AppendItem(buttons, std::string("{\"id\":") + JsonNumber(GetDlgCtrlID(child)) +
                              ",\"text\":" + JsonString(WindowText(child)) +
                              ",\"default\":" + JsonBool(child == enterButton) +
                              ",\"enabled\":" + JsonBool(IsWindowEnabled(child)) + "}");
    } else if (_wcsicmp(name.c_str(), L"Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON) {
        // A box without an icon may still hold the control, hidden and empty.
        hasIcon = hasIcon || (IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0));
      } else {
        AppendItem(texts, JsonString(WindowText(child)));
      }
    }
  }
  return "{\"hwnd\":" + JsonNumber(HandleNumber(dialog)) +
         ",\"title\":" + JsonString(WindowText(dialog)) + ",\"texts\":[" + texts + "]" +
         ",\"icon\":" + JsonBool(hasIcon) + ",\"buttons\":[" + buttons + "]}";
}

std::string DescribeDialogs(const std::wstring& program) {
  std::string dialogs;
  for (HWND dialog : TopLevelWindows(program, L"#32770")) {
    AppendItem(dialogs, DescribeDialog(dialog));
  }
  return "{\"dialogs\":[" + dialogs + "]}";
}

std::string PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) {
    // A wizard's page is a dialog inside the dialog: its controls are not the outer one's.
    for (HWND child : Descendants(dialog)) {
      if (IsWindowVisible(child) && GetDlgCtrlID(child) == id &&
          _wcsicmp(ClassName(child).c_str(), L"Button") == 0) {
        button = child;
        break;
      }
    }
  }
  if (button == nullptr) {
    return "{\"pressed\":false}";
  }
  // Posted: the click ends the box, and the program may show the next one before a sent
  // message would return.
  const BOOL posted = PostMessageW(button, BM_CLICK, 0, 0);
  return "{\"pressed\":" + JsonBool(posted != FALSE) + "}";
}

std::wstring LocaleText(LCTYPE what) {
  wchar_t buffer[16] = {};
  const int length =
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buffer, static_cast<int>(std::size(buffer)));
  // The returned length counts the terminator: a comma gives 2, hence one character. A failure
  // gives 0 and an empty text.
  return std::wstring(buffer, length > 0 ? static_cast<size_t>(length - 1) : 0);
}

BOOL CALLBACK CollectMonitorWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    auto& out = *reinterpret_cast<std::string*>(context);
    AppendItem(out, std::string("{\"primary\":") +
                        JsonBool((info.dwFlags & MONITORINFOF_PRIMARY) != 0) +
                        ",\"monitor\":" + JsonRect(info.rcMonitor, 0, 0) +
                        ",\"work\":" + JsonRect(info.rcWork, 0, 0) + "}");
  }
  return TRUE;
}

std::string DescribeSystem() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  wchar_t localeName[LOCALE_NAME_MAX_LENGTH] = {};
  GetUserDefaultLocaleName(localeName, LOCALE_NAME_MAX_LENGTH);
  wchar_t desktop[256] = {};
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop,
                            sizeof desktop, nullptr);
  wchar_t station[256] = {};
  GetUserObjectInformationW(GetProcessWindowStation(), UOI_NAME, station, sizeof station, nullptr);
  RECT workArea{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  std::string monitors;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitorWorkArea,
                      reinterpret_cast<LPARAM>(&monitors));
  return "{\"desktop\":" + JsonString(std::wstring(station) + L"\\" + desktop) +
         ",\"width\":" + JsonNumber(GetSystemMetrics(SM_CXSCREEN)) +
         ",\"height\":" + JsonNumber(GetSystemMetrics(SM_CYSCREEN)) +
         ",\"workarea\":" + JsonRect(workArea, 0, 0) + ",\"monitors\":[" + monitors + "]" +
         ",\"dpi\":" + JsonNumber(dpi) + ",\"locale\":" + JsonString(localeName) +
         ",\"thousand\":" + JsonString(LocaleText(LOCALE_STHOUSAND)) +
         ",\"decimal\":" + JsonString(LocaleText(LOCALE_SDECIMAL)) + "}";
}

// Takes in hidden windows and those of other programs too, so it can show why a search by program
// found nothing. The string being built also tells whether a comma is due.
BOOL CALLBACK DescribeTopLevel(HWND window, LPARAM context) {
  {
    auto& out = *reinterpret_cast<std::string*>(context);
    out += std::string(out.empty() ? "" : ",") + "{\"hwnd\":" + JsonNumber(HandleNumber(window)) +
           ",\"class\":" + JsonString(ClassName(window)) +
           ",\"program\":" + JsonString(ProgramOf(window)) +
           ",\"visible\":" + JsonBool(IsWindowVisible(window)) +
           ",\"text\":" + JsonString(WindowText(window)) + "}";
  }
  return TRUE;
}

std::string DescribeTopLevelWindows() {
  std::string windows;
  EnumWindows(DescribeTopLevel, reinterpret_cast<LPARAM>(&windows));
  return "{\"windows\":[" + windows + "]}";
}

std::string DescribeVersion(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<unsigned char> data(size);
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
    return "{\"found\":false}";
  }
  void* value = nullptr;
  UINT length = 0;
  std::string out = "{\"found\":true";
  if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    std::string numbers;
    for (const WORD part : {HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                            HIWORD(fixed.dwFileVersionLS), LOWORD(fixed.dwFileVersionLS)}) {
      AppendItem(numbers, JsonNumber(part));
    }
    out += ",\"fixed\":[";
    out += numbers;
    out += ']';
  }
  struct Translation {
    WORD language;
    WORD codePage;
  };
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
      length < sizeof(Translation)) {
    return out + "}";
  }
  const auto& translation = *static_cast<const Translation*>(value);
  wchar_t block[64];
  std::swprintf(block, std::size(block), L"\\StringFileInfo\\%04x%04x\\", translation.language,
                translation.codePage);
  for (const wchar_t* name :
       {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
        L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), &value, &length) &&
        length > 0) {
      out += ',';
      out += JsonString(name);
      out += ':';
      out += JsonString(static_cast<const wchar_t*>(value));
    }
  }
  return out + "}";
}

std::vector<HANDLE> heldFiles;

std::string HoldFile(const std::wstring& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return "{\"held\":false}";
  }
  heldFiles.push_back(handle);
  return "{\"held\":true}";
}

// What `run` started last; its handle is kept until the next `run`.
PROCESS_INFORMATION started{};

std::string RunCommandLine(std::wstring commandLine) {
  if (started.hProcess != nullptr) {
    CloseHandle(started.hProcess);
    started = {};
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The command line is the caller's to change, as CreateProcessW may.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    started = {};
    return "{\"started\":false,\"error\":" + JsonNumber(GetLastError()) + "}";
  }
  CloseHandle(started.hThread);
  return "{\"started\":true}";
}

std::string RunStatus() {
  DWORD status = 0;
  if (started.hProcess == nullptr || !GetExitCodeProcess(started.hProcess, &status)) {
    return "{\"error\":\"nothing started\"}";
  }
  // STILL_ACTIVE is also a status a program could end with; the wait tells them apart.
  const bool ended = WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0;
  return "{\"ended\":" + JsonBool(ended) + ",\"status\":" + JsonNumber(status) + "}";
}

std::string ReleaseFiles() {
  for (HANDLE handle : heldFiles) {
    CloseHandle(handle);
  }
  heldFiles.clear();
  return "{\"released\":true}";
}

// The words after the command, which may be a path with spaces in it.
std::wstring PathFrom(const std::vector<std::wstring>& words) {
  std::wstring path = words[1];
  for (size_t i = 2; i < words.size(); ++i) {
    path += L" " + words[i];
  }
  return path;
}

// Splits at blanks and line ends, with no quoting: "press 65552 3" gives three words, and a
// program name with a space would give two.
std::vector<std::wstring> Words(const std::wstring& line) {
  std::vector<std::wstring> words;
  size_t at = 0;
  while ((at = line.find_first_not_of(L" \t\r\n", at)) != std::wstring::npos) {
    const size_t end = line.find_first_of(L" \t\r\n", at);
    // For a last word with nothing after it, end is npos: substr then takes the rest, and the next
    // search from npos ends the loop.
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string Answer(const std::vector<std::wstring>& words) {
  if (words.size() == 2 && words[0] == L"window") {
    return DescribeWindow(words[1]);
  }
  if (words.size() == 2 && words[0] == L"dialogs") {
    return DescribeDialogs(words[1]);
  }
  if (words.size() == 3 && words[0] == L"press") {
    return PressButton(HandleFromNumber(words[1]), _wtoi(words[2].c_str()));
  }
  if (words.size() == 1 && words[0] == L"list") {
    return DescribeTopLevelWindows();
  }
  if (words.size() == 1 && words[0] == L"system") {
    return DescribeSystem();
  }
  if (words.size() >= 2 && words[0] == L"version") {
    return DescribeVersion(PathFrom(words));
  }
  if (words.size() >= 2 && words[0] == L"hold") {
    return HoldFile(PathFrom(words));
  }
  if (words.size() == 1 && words[0] == L"release") {
    return ReleaseFiles();
  }
  if (words.size() >= 2 && words[0] == L"run") {
    return RunCommandLine(PathFrom(words));
  }
  if (words.size() == 1 && words[0] == L"status") {
    return RunStatus();
  }
  return "{\"error\":\"unknown command\"}";
}

// Without this, Windows may report scaled coordinates on a high-DPI screen, and the rectangles
// would not be physical pixels. Where the function does not exist, the process keeps its default
// awareness.
void BecomePerMonitorDpiAware() {
  using SetContextFunction = BOOL(WINAPI*)(HANDLE);
  const auto setContext = reinterpret_cast<SetContextFunction>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32"), "SetProcessDpiAwarenessContext")));
  if (setContext != nullptr) {
    setContext(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)));  // per monitor, v2
  }
}

}  // namespace

int wmain() {
  BecomePerMonitorDpiAware();
  char line[1024];
  // The end of the input closes the probe just as quit does.
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const std::string bytes(line);
    std::wstring wide(bytes.size(), L'\0');
    // UTF-8 never has fewer bytes than the UTF-16 text has units, so the byte count is room
    // enough; the result is then cut to the units written.
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(),
                                                        static_cast<int>(bytes.size()), wide.data(),
                                                        static_cast<int>(wide.size()))));
    const std::vector<std::wstring> words = Words(wide);
    if (words.size() == 1 && words[0] == L"quit") {
      break;
    }
    const std::string answer = Answer(words);
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered, so without the flush a test waiting for its answer before
    // sending the next command would wait forever.
    std::fflush(stdout);
  }
  return 0;
}
