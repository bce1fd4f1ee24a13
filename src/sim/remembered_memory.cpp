/*
 * Keeps an emulated mouse's active memory in one file per model. On plug-in a usable file seeds
 * the mouse, and every firmware save rewrites the file atomically through the save listener. A
 * file that cannot be read or has the wrong size is moved aside, and the mouse starts from factory
 * memory. WriteBusTrace gathers every plugged mouse's trace into one file.
 */
#include "sim/remembered_memory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "log/log.h"
#include "platform/atomic_file.h"
#include "platform/keep_aside.h"

namespace fs = std::filesystem;

namespace pelmora::sim {

namespace {

using Memory = std::array<uint8_t, EmulatedMouse::kMemorySize>;

// Moves a bad file out of the way under a name no later run takes.
void MoveAside(const std::string& path) {
  std::string kept = platform::KeepAside(path, ".bad-", platform::KeepMode::kMove);
  // An empty name means the move failed; the log then reports errno's text as it stands after the
  // call.
  if (kept.empty())
    log::Error("emulated mouse memory %s: cannot move it aside: %s", path.c_str(), std::strerror(errno));
  else
    log::Warning("emulated mouse memory %s kept as %s; the mouse starts from factory memory", path.c_str(),
                 kept.c_str());
}

// The remembered memory, or nothing (factory memory) when there is none or
// it is bad.
std::optional<Memory> Load(const std::string& path) {
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) {
    // A missing file is the normal first run: factory memory, no warning, and nothing is moved.
    if (errno == ENOENT) return std::nullopt;
    log::Warning("emulated mouse memory %s cannot be read: %s", path.c_str(), std::strerror(errno));
    MoveAside(path);
    return std::nullopt;
  }
  // Only exactly 4096 bytes are taken; a 4095- or 4097-byte file is moved aside rather than
  // truncated or padded.
  if (bytes.size() != EmulatedMouse::kMemorySize) {
    log::Warning("emulated mouse memory %s has %zu bytes instead of %zu", path.c_str(), bytes.size(),
                 EmulatedMouse::kMemorySize);
    MoveAside(path);
    return std::nullopt;
  }
  Memory memory;
  std::copy(bytes.begin(), bytes.end(), memory.begin());
  return memory;
}

}  // namespace

std::string MemoryFilePath(const std::string& folder, const std::string& modelKey) {
  return folder + "/" + modelKey + ".mem";
}

std::shared_ptr<EmulatedMouse> PlugRemembering(SimBus& bus, const std::string& modelKey,
                                               const std::string& folder, bool fresh) {
  const Model* model = FindModel(modelKey);
  if (!model) return nullptr;
  std::error_code ec;
  // A folder that cannot be made is only logged; the mouse still plugs in, and each later save
  // that fails logs on its own.
  fs::create_directories(folder, ec);
  if (ec) log::Error("emulated mouse memory folder %s: %s", folder.c_str(), ec.message().c_str());
  std::string path = MemoryFilePath(folder, modelKey);
  auto mouse = std::make_shared<EmulatedMouse>(*model);
  // With fresh the file is left untouched until the first save overwrites it.
  if (!fresh) {
    if (auto memory = Load(path)) mouse->LoadMemory(*memory);
  }
  // The listener captures path by value, since it outlives this call. It runs under the mouse's
  // lock, so it only writes the file and never calls back into the mouse.
  mouse->SetSaveListener([path](const Memory& memory) {
    std::string_view bytes(reinterpret_cast<const char*>(memory.data()), memory.size());
    if (!platform::WriteFileAtomic(path, bytes)) log::SystemError(errno, "cannot write " + path);
  });
  return bus.Plug(mouse) ? mouse : nullptr;
}

bool WriteBusTrace(const SimBus& bus, const std::string& path) {
  std::string text;
  for (const auto& mouse : bus.Mice())
    text += "# " + mouse->model().key + " " + bus.PathOf(mouse) + "\n" + mouse->TraceText();
  return platform::WriteFileAtomic(path, text);
}

}  // namespace pelmora::sim
