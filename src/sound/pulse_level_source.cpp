/*
 * Measures the peak loudness of the default output by recording that output's monitor source
 * through a PulseAudio threaded mainloop. The constructor starts the mainloop and a context
 * connection; the context, server-info and sink-info callbacks turn the default output into a
 * monitor name in monitor_ under stateMutex_, which wakes Available as it waits for that answer.
 * Open sets capturing_ and connects a peak-detecting record stream, whose OnRead keeps the largest
 * absolute sample in peak_ until TakePeak takes it and clears it. While capturing_ is set, a lost
 * server is retried by a one-second timer, and a server change or a lost stream starts the
 * resolution again.
 */
#include "sound/pulse_level_source.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "log/log.h"

namespace pelmora::sound {

namespace {
// Peaks arrive 25 times a second, so every 100 ms meter tick sees a few.
constexpr uint32_t kPeakRate = 25;
// Upper bound on Available's wait for the server's answer; once it passes, the flags as they stand
// at that moment decide the result.
constexpr auto kAnswerWait = std::chrono::seconds(1);
// pa_usec_t counts microseconds, so this is one second between a failed connection and the next
// attempt.
constexpr pa_usec_t kReconnectDelay = 1000 * 1000;

// Holds the threaded mainloop's lock for one scope, so every return path unlocks it.
class MainloopLock {
 public:
  explicit MainloopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~MainloopLock() { pa_threaded_mainloop_unlock(loop_); }

 private:
  pa_threaded_mainloop* loop_;
};
}  // namespace

// Any failure here leaves loop_ null, so Available and Open return false and Close and the
// destructor do nothing.
PulseLevelSource::PulseLevelSource() {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) {
    log::Error("sound lighting: cannot create the audio mainloop");
    SetLinkState(false, true);
    return;
  }
  pa_threaded_mainloop_set_name(loop_, "SoundPulse");
  if (pa_threaded_mainloop_start(loop_) < 0) {
    log::Error("sound lighting: cannot start the audio mainloop");
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    SetLinkState(false, true);
    return;
  }
  // The mainloop thread is already running, so the context must be created and connected under its
  // lock.
  MainloopLock lock(loop_);
  Connect();
}

// Clears capturing_ and the retry timer first so nothing schedules a new connection, and detaches
// the callbacks before disconnecting so the final state change cannot reach this object; the loop
// is stopped only after the lock scope ends, as a threaded mainloop may not be stopped from inside
// its own lock.
PulseLevelSource::~PulseLevelSource() {
  if (!loop_) return;
  {
    MainloopLock lock(loop_);
    capturing_ = false;
    if (retry_) {
      pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
      retry_ = nullptr;
    }
    DropStream();
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

// Any not-ready state also forgets the monitor and the resolved flag, so after a reconnect
// Available waits for a fresh resolution instead of answering with an old monitor name.
void PulseLevelSource::SetLinkState(bool ready, bool failed) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    ready_ = ready;
    failed_ = failed;
    if (!ready) {
      resolved_ = false;
      monitor_.clear();
    }
  }
  stateChanged_.notify_all();
}

// Replaces any earlier context; its callbacks are detached first, and the callbacks also ignore
// any context other than context_.
void PulseLevelSource::Connect() {
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  SetLinkState(false, false);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pelmora");
  if (!context_) {
    SetLinkState(false, true);
    return;
  }
  pa_context_set_state_callback(context_, &OnContextState, this);
  pa_context_set_subscribe_callback(context_, &OnSubscription, this);
  // Never start a server: no server means no sound lighting.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    SetLinkState(false, true);
    // Only while capturing does a refused connection retry by timer; otherwise the next Available
    // call connects again.
    if (capturing_) ScheduleReconnect();
  }
}

// Reconnects a failed or ended context, then waits for a failure or a resolved output. It is true
// only when connected, resolved and with a non-empty monitor, so a server without a default output
// answers false.
bool PulseLevelSource::Available() {
  if (!loop_) return false;
  {
    MainloopLock lock(loop_);
    const pa_context_state_t state = context_ ? pa_context_get_state(context_) : PA_CONTEXT_FAILED;
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) Connect();
  }
  // The mainloop lock is released before this wait because the callbacks that set these flags run
  // on the mainloop thread and need that lock.
  std::unique_lock<std::mutex> lock(stateMutex_);
  stateChanged_.wait_for(lock, kAnswerWait, [this] { return failed_ || (ready_ && resolved_); });
  return ready_ && resolved_ && !monitor_.empty();
}

// The peak is reset so the first TakePeak after opening reflects only this capture. True is
// returned even if the stream cannot be created; TakePeak then stays at zero.
bool PulseLevelSource::Open() {
  if (!Available()) return false;
  MainloopLock lock(loop_);
  capturing_ = true;
  {
    std::lock_guard<std::mutex> peak(peakMutex_);
    peak_ = 0.0f;
  }
  ConnectStream();
  return true;
}

void PulseLevelSource::Close() {
  if (!loop_) return;
  MainloopLock lock(loop_);
  capturing_ = false;
  if (retry_) {
    pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    retry_ = nullptr;
  }
  DropStream();
}

// Each peak is handed out once; between two calls the largest measured value is kept.
float PulseLevelSource::TakePeak() {
  std::lock_guard<std::mutex> lock(peakMutex_);
  return std::exchange(peak_, 0.0f);
}

std::string PulseLevelSource::MonitorSource() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return monitor_;
}

// The answer arrives asynchronously in OnServerInfo; the operation is not tracked, so it is
// released at once.
void PulseLevelSource::ResolveDefaultOutput() {
  if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  if (pa_operation* op = pa_context_get_server_info(context_, &OnServerInfo, this)) pa_operation_unref(op);
}

// The monitor name is copied under stateMutex_ and the rest runs without it, keeping stateMutex_
// inside the mainloop lock and never around it.
void PulseLevelSource::ConnectStream() {
  std::string monitor;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    monitor = monitor_;
  }
  if (!capturing_ || monitor.empty() || !context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  // A live stream already on this monitor is kept, so repeated resolutions after server events do
  // not restart the capture.
  if (stream_ && streamSource_ == monitor) return;
  DropStream();
  // Mono float at 25 frames a second; with peak detection each frame is the peak of its interval.
  const pa_sample_spec spec = {PA_SAMPLE_FLOAT32NE, kPeakRate, 1};
  stream_ = pa_stream_new(context_, "Sound lighting level", &spec, nullptr);
  if (!stream_) {
    log::Error("sound lighting: cannot create the record stream: %s", pa_strerror(pa_context_errno(context_)));
    return;
  }
  pa_stream_set_state_callback(stream_, &OnStreamState, this);
  pa_stream_set_read_callback(stream_, &OnRead, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // One float per fragment, so each peak is delivered as soon as it is measured; the maximum
  // length is left to the server.
  attr.fragsize = sizeof(float);
  // Peaks only, each as soon as it is measured; the stream follows this
  // monitor alone (a change of output is handled here), and does not keep
  // an idle output awake.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY |
                                                    PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
  if (pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) < 0) {
    log::Error("sound lighting: cannot record %s: %s", monitor.c_str(), pa_strerror(pa_context_errno(context_)));
    DropStream();
    return;
  }
  streamSource_ = monitor;
  log::Info("sound lighting: following %s", monitor.c_str());
}

// Callbacks are cleared first so the stream's own termination does not call OnStreamState;
// clearing streamSource_ makes the next ConnectStream create a stream even for the same monitor.
void PulseLevelSource::DropStream() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  streamSource_.clear();
}

// At most one retry timer is pending at a time; a non-null retry_ means one is already waiting.
void PulseLevelSource::ScheduleReconnect() {
  if (retry_) return;
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, kReconnectDelay);
  retry_ = pa_threaded_mainloop_get_api(loop_)->time_new(pa_threaded_mainloop_get_api(loop_), &when, &OnRetry,
                                                         this);
}

// The timer fires once; freeing it and clearing retry_ lets ScheduleReconnect arm a new one, and
// the connection is retried only while still capturing.
void PulseLevelSource::OnRetry(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* s = static_cast<PulseLevelSource*>(self);
  api->time_free(e);
  s->retry_ = nullptr;
  if (s->capturing_) s->Connect();
}

// Callbacks from a replaced context are ignored. When ready, it subscribes to server events so a
// change of default output is noticed, then resolves the current one.
void PulseLevelSource::OnContextState(pa_context* c, void* self) {
  auto* s = static_cast<PulseLevelSource*>(self);
  if (c != s->context_) return;
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
      s->SetLinkState(true, false);
      if (pa_operation* op = pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
      s->ResolveDefaultOutput();
      break;
    // Setting failed_ wakes a waiting Available at once; retrying goes on only while capturing.
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      s->DropStream();
      s->SetLinkState(false, true);
      if (s->capturing_) {
        log::Warning("sound lighting: the audio server went away; trying again every second");
        s->ScheduleReconnect();
      }
      break;
    default:
      break;
  }
}

void PulseLevelSource::OnSubscription(pa_context*, pa_subscription_event_type_t t, uint32_t, void* self) {
  // A server change event: the default output may be another one now.
  if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
    static_cast<PulseLevelSource*>(self)->ResolveDefaultOutput();
}

// Without a default output the state is marked resolved with an empty monitor, so Available
// answers false at once instead of waiting out the full second.
void PulseLevelSource::OnServerInfo(pa_context* c, const pa_server_info* info, void* self) {
  auto* s = static_cast<PulseLevelSource*>(self);
  if (c != s->context_) return;
  if (!info || !info->default_sink_name || !*info->default_sink_name) {
    {
      std::lock_guard<std::mutex> lock(s->stateMutex_);
      s->monitor_.clear();
      s->resolved_ = true;
    }
    s->stateChanged_.notify_all();
    s->DropStream();
    return;
  }
  if (pa_operation* op = pa_context_get_sink_info_by_name(c, info->default_sink_name, &OnSinkInfo, self))
    pa_operation_unref(op);
}

// libpulse calls this once per entry and then once with eol set; a negative eol is an error with
// no entry, which falls through and records an empty monitor as resolved.
void PulseLevelSource::OnSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self) {
  auto* s = static_cast<PulseLevelSource*>(self);
  if (c != s->context_) return;
  if (eol > 0) return;  // the end of a list that had its entry
  {
    std::lock_guard<std::mutex> lock(s->stateMutex_);
    s->monitor_ = info && info->monitor_source_name ? info->monitor_source_name : "";
    s->resolved_ = true;
  }
  s->stateChanged_.notify_all();
  s->ConnectStream();
}

void PulseLevelSource::OnStreamState(pa_stream* stream, void* self) {
  auto* s = static_cast<PulseLevelSource*>(self);
  // Only the current stream counts; a dropped stream has its callbacks detached, and this check
  // covers any call still under way.
  if (stream != s->stream_) return;
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    // The monitor went away (its output was removed): find the default again.
    s->DropStream();
    s->ResolveDefaultOutput();
  }
}

// Drains every readable fragment, keeps the largest absolute value, and merges it with peak_ by
// maximum. For example, samples 0.2 and -0.7 give 0.7, and a stored peak_ of 0.9 stays 0.9 until
// TakePeak. A hole, with no data, is dropped without counting as a reading.
void PulseLevelSource::OnRead(pa_stream* stream, size_t, void* self) {
  auto* s = static_cast<PulseLevelSource*>(self);
  float peak = 0.0f;
  bool any = false;
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    if (data) {
      const auto* samples = static_cast<const float*>(data);
      for (size_t i = 0; i < bytes / sizeof(float); ++i) {
        const float v = std::fabs(samples[i]);
        if (v > peak) peak = v;  // NaN never wins
      }
      any = true;
    }
    pa_stream_drop(stream);
  }
  if (!any) return;
  std::lock_guard<std::mutex> lock(s->peakMutex_);
  if (peak > s->peak_) s->peak_ = peak;
}

}  // namespace pelmora::sound
