#pragma once
// Emulated mice remember their configuration memory between runs, as real
// ones do: the active memory of model KEY lives in <folder>/KEY.mem (4096
// bytes), read when the mouse is plugged in and rewritten atomically each
// time its firmware saves. So what the window wrote, pelmoractl reads, and
// the next start sees the stamp the last one left.
//
// A file that cannot be read or has the wrong size is moved aside
// (KEY.mem.bad, numbered when taken) with a log line, and the mouse starts
// from factory memory; the file is never silently replaced.

#include <memory>
#include <string>

#include "sim/sim_bus.h"

namespace pelmora::sim {

std::string MemoryFilePath(const std::string& folder, const std::string& modelKey);

// The folder of the data root that holds them.
inline constexpr const char* kMemoryFolder = "sim";

// Plugs a mouse of the model whose memory lives in folder (made when
// missing). fresh: start from factory memory whatever the file holds; the
// first save replaces it. Null for an unknown model.
std::shared_ptr<EmulatedMouse> PlugRemembering(SimBus& bus, const std::string& modelKey,
                                               const std::string& folder, bool fresh);

// Every plugged mouse's trace (EmulatedMouse::TraceText), one section per
// mouse headed by "# <model> <node path>". Atomic rewrite.
bool WriteBusTrace(const SimBus& bus, const std::string& path);

}  // namespace pelmora::sim
