// The program a Windows test registers as the opener of files and links (see StandInOpener in
// WindowTestSupport.h). Each run leaves a folder in %OPENER_CALLS% with its arguments, its working
// folder and the content of the file it was given, as the shell started it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring Variable(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

// Writes the text as UTF-8, so that the test reads back any name exactly.
void WriteText(const std::wstring& path, const std::wstring& text) {
  std::string bytes(static_cast<std::size_t>(text.size()) * 4, '\0');
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  if (FILE* file = _wfopen(path.c_str(), L"wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

void CopyContent(const std::wstring& from, const std::wstring& to) {
  CopyFileW(from.c_str(), to.c_str(), FALSE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring calls = Variable(L"OPENER_CALLS");
  if (calls.empty()) return 1;
  std::wstring call;
  for (unsigned n = GetCurrentProcessId();; ++n) {
    call = calls + L"\\call." + std::to_wstring(n);
    if (CreateDirectoryW(call.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 1;
  }
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring args;
  for (int i = 1; i < count; ++i) args += std::wstring(argv[i]) + L"\n";
  WriteText(call + L"\\args", args);
  wchar_t folder[32768];
  const DWORD length = GetCurrentDirectoryW(32768, folder);
  WriteText(call + L"\\cwd", std::wstring(folder, length < 32768 ? length : 0));
  if (count > 1) CopyContent(argv[1], call + L"\\content");
  LocalFree(argv);
  WriteText(call + L"\\done", L"");
  return 0;
}
