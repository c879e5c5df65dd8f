#include "dos/program_loader.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "dos/command_search.h"
#include "dos/dos_folders.h"

namespace platform {
namespace {

constexpr std::uint16_t kErrNotFound = 2, kErrNoMemory = 8, kErrBadFormat = 11;
// Room a child needs besides its environment: its program segment prefix, code and stack.
constexpr std::uint16_t kChildMinimumParagraphs = 0x100;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::vector<std::string> WithComspec(std::vector<std::string> environment, const DriveSetup& drives,
                                     const std::string& shell) {
  const auto isComspec = [](const std::string& v) { return v.starts_with("COMSPEC="); };
  std::vector<std::string> out;
  if (const auto own = std::find_if(environment.begin(), environment.end(), isComspec); own != environment.end()) {
    out.push_back(*own);
  } else {
    FolderCache cache(drives.names);
    std::map<int, std::string> folders;
    for (const auto& [letter, folder] : drives.drives)
      if (!folder.empty()) folders[letter] = CanonicalHost(folder);
    if (const auto dos = DosPathOf(folders, cache, CanonicalHost(shell))) out.push_back("COMSPEC=" + *dos);
  }
  std::copy_if(environment.begin(), environment.end(), std::back_inserter(out),
               [&](const std::string& v) { return !isComspec(v); });
  return out;
}

// Every word that names an existing file or folder in DOS form, but not as typed on the host,
// becomes its host path (quoted for the shell); the rest, and the blanks between, stay as typed.
std::string ProgramLoader::HostWords(const std::string& text, bool quote) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      out += text[i++];
      continue;
    }
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, end - i);
    const auto host = files_.HostWord(word);
    out += host ? (quote ? ShellQuote(*host) : *host) : word;
    i = end;
  }
  return out;
}

// The command interpreter's line for the shell: the program its first word names, found as
// MS-DOS finds it, with the rest as its arguments; a batch file is a script for the shell.
std::string ProgramLoader::ShellLine(const std::string& line, const std::vector<std::string>& environment) {
  std::string path;
  for (const std::string& var : environment) {
    if (var.starts_with("PATH=")) {
      path = var.substr(5);
      break;
    }
  }
  const auto hostFile = [this](const std::string& name) -> std::optional<std::string> {
    const auto host = files_.HostPath(name.c_str());
    std::error_code ec;
    if (host && std::filesystem::is_regular_file(*host, ec)) return host;
    return std::nullopt;
  };
  const std::optional<FoundCommand> found = SearchCommand(line, path, hostFile);
  if (!found) return HostWords(line, true);
  const std::string rest = HostWords(line.substr(found->restAt), true);
  return (found->batch ? ShellQuote(shell_) + " " : "") + ShellQuote(found->hostPath) + rest;
}

std::uint16_t ProgramLoader::LoadAndExecute(const char* path, FarPtr block) {
  machine_.Service();
  Memory& mem = machine_.memory();
  ChildProgram child;
  child.dosPath = path;
  const ExecParameters parameters = ExecParameters::ReadFrom(mem, block);
  const FarPtr tail = parameters.tail;
  child.tail.resize(mem.Read8(tail.segment, tail.offset));
  mem.Read(Memory::Linear(tail.segment, tail.offset + 1), reinterpret_cast<std::uint8_t*>(child.tail.data()),
           child.tail.size());
  mem.Read(Memory::Linear(parameters.fcb1), child.fcb1.data(), child.fcb1.size());
  mem.Read(Memory::Linear(parameters.fcb2), child.fcb2.data(), child.fcb2.size());
  const std::uint16_t env = mem.Read16(dos_.ProgramPsp(), 0x2C);
  std::uint16_t envBytes = 0;
  for (std::string var; envBytes < 0x8000; ++envBytes) {
    const char c = static_cast<char>(mem.Read8(env, envBytes));
    if (c != 0) {
      var += c;
      continue;
    }
    if (var.empty()) break;
    child.environment.push_back(var);
    var.clear();
  }
  const std::vector<std::string>& leftOut = dos_.EnvironmentLeftOut();
  child.environment.insert(child.environment.end(), leftOut.begin(), leftOut.end());

  const std::optional<std::string> host = files_.HostPath(path);
  if (!host) return kErrNotFound;
  // The copy of the environment and the child itself must fit in the free memory.
  const Arena::Result probe = dos_.Allocate(0xFFFF);
  if (probe.largest < (envBytes + 16) / 16 + kChildMinimumParagraphs) return kErrNoMemory;

  const std::string folder = std::string(1, static_cast<char>('A' + files_.CurrentDrive())) + ":\\" +
                             files_.CurrentDirectory(0).value;
  // A program runs in the current directory's own folder or not at all: when that folder has
  // gone from under the program, no other may stand in for it.
  const std::optional<std::string> here = files_.HostPath(folder.c_str());
  if (!here) return kErrBadFormat;
  child.hostFolder = *here;
  const bool shell = CanonicalHost(*host) == CanonicalHost(shell_);
  if (shell && Upper(child.tail.substr(0, 3)) == "/C ") {
    child.argv = {*host, "-c", ShellLine(child.tail.substr(3), child.environment)};
  } else {
    child.argv = {*host};
    const std::string& words = child.tail;
    for (std::size_t i = 0; i < words.size();) {
      const std::size_t end = std::min(words.find(' ', i), words.size());
      if (end > i) child.argv.push_back(HostWords(words.substr(i, end - i), false));
      i = end + 1;
    }
  }
  switch (machine_.host().RunChild(machine_, child)) {
    case ChildOutcome::Ran: return 0;
    case ChildOutcome::NotFound: return kErrNotFound;
    case ChildOutcome::NoMemory: return kErrNoMemory;
    case ChildOutcome::Failed: break;
  }
  return kErrBadFormat;
}

}  // namespace platform
