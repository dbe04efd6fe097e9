#include "SimMachineFromDisk.h"

std::wstring SimMachineFromDisk::PlantDocument(const char* hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && bytes.empty()) return text::FromUtf8(hostPath);
  const std::wstring path = files.tempPath + L"\\ONDIXCONFIG.XML";
  files.PlantFile(path, bytes);
  return path;
}

std::string SimMachineFromDisk::LogText() {
  auto guard = Install();
  return files.Content(LogFilePath());
}
