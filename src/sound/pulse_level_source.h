#pragma once
// The peak level of the sound the computer plays, from PulseAudio (or
// PipeWire's pulse server): a record stream on the default output's
// monitor with peak detection, mono float. Never the microphone.
//
// A connection to the server is made in the background from construction;
// the server is never started on our behalf. While capturing, the source
// follows a change of the default output and reconnects (every second) to
// a server that went away. A suspended output delivers nothing, which reads
// as silence. All callbacks run on libpulse's own mainloop thread.

#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "sound/level_source.h"

namespace pelmora::sound {

class PulseLevelSource : public LevelSource {
 public:
  PulseLevelSource();
  ~PulseLevelSource() override;
  PulseLevelSource(const PulseLevelSource&) = delete;
  PulseLevelSource& operator=(const PulseLevelSource&) = delete;

  // A server with a default output. Waits up to about a second for the
  // answer; a server that went away is asked for again.
  bool Available() override;
  bool Open() override;
  void Close() override;
  float TakePeak() override;

  // The monitor source being recorded (empty when none); for logs and tests.
  std::string MonitorSource() const;

 private:
  // With the mainloop lock held.
  void Connect();
  void ResolveDefaultOutput();
  void ConnectStream();
  void DropStream();
  void ScheduleReconnect();
  void SetLinkState(bool ready, bool failed);

  static void OnContextState(pa_context* c, void* self);
  static void OnSubscription(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* self);
  static void OnServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void OnSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void OnStreamState(pa_stream* s, void* self);
  static void OnRead(pa_stream* s, size_t bytes, void* self);
  static void OnRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* retry_ = nullptr;
  bool capturing_ = false;        // mainloop lock
  std::string streamSource_;      // mainloop lock: what stream_ records

  mutable std::mutex stateMutex_;  // taken inside callbacks, never around the mainloop lock
  std::condition_variable stateChanged_;
  bool ready_ = false;     // connected
  bool failed_ = false;    // the last attempt failed
  bool resolved_ = false;  // the default output is known (or known to be absent)
  std::string monitor_;

  std::mutex peakMutex_;
  float peak_ = 0.0f;
};

}  // namespace pelmora::sound
