/*
 * Answers every ioctl and read on a umockdev evdev node for tests. The constructor builds the
 * testbed and its handler, opens a raw pty and links the testbed's event0 to the pty slave, so
 * polling the node polls the slave. Type appends events to a queue and writes one byte to the
 * master. ServeLocked hands out queued events on reads, and once the queue is empty
 * DrainSignalLocked takes that byte back off the slave so the node stops polling readable. Grab
 * requests are recorded in grabCalls_ and wake WaitGrabbed through cv_; mutex_ guards the queue,
 * signalled_ and grabCalls_.
 */
#include "platform/fake_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pelmora::testing {
namespace {

// Throws with errno's text, so it must be called right after the failing call, before anything
// else can change errno.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fake keyboard: ") + what + ": " + std::strerror(errno));
}

// Splits a millisecond time into the event's seconds and microseconds, e.g. 1234 ms gives 1 s and
// 234000 µs.
input_event Event(uint16_t type, uint16_t code, int value, uint64_t ms) {
  input_event e{};
  e.input_event_sec = static_cast<decltype(e.input_event_sec)>(ms / 1000);
  e.input_event_usec = static_cast<decltype(e.input_event_usec)>(ms % 1000 * 1000);
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

// Answers an ioctl whose argument points to `size` bytes.
template <typename Fill>
void AnswerPointer(UMockdevIoctlClient* client, size_t size, Fill fill) {
  // Resolving the pointer makes the caller's memory at the argument available as data->data; if
  // that fails, the ioctl fails with EFAULT.
  GError* error = nullptr;
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
  if (!data) {
    g_clear_error(&error);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  // The value fill returns becomes the ioctl's result.
  umockdev_ioctl_client_complete(client, fill(data->data, static_cast<size_t>(data->data_len)), 0);
  g_object_unref(data);
}

}  // namespace

FakeKeyboard::FakeKeyboard() {
  testbed_ = umockdev_testbed_new();
  Check(testbed_ != nullptr, "testbed");
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
  g_signal_connect(handler_, "handle-read", G_CALLBACK(OnRead), this);

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Allocation, grant and unlock are checked together; any failure throws.
  Check(master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0, "pty");
  const std::string slaveName = ptsname(master_);
  // Non-blocking, so the read in DrainSignalLocked returns at once when the byte has not yet
  // arrived.
  slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  Check(slave_ >= 0, "pty slave");
  termios raw{};
  Check(tcgetattr(slave_, &raw) == 0, "tcgetattr");
  // Raw mode hands the single byte over without waiting for a line end.
  cfmakeraw(&raw);
  Check(tcsetattr(slave_, TCSANOW, &raw) == 0, "tcsetattr");

  GError* error = nullptr;
  // From here on, ioctls on kNode go to handler_.
  if (!umockdev_testbed_attach_ioctl(testbed_, kNode, handler_, &error)) {
    const std::string message = error ? error->message : "attach_ioctl";
    g_clear_error(&error);
    throw std::runtime_error("fake keyboard: " + message);
  }
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  const std::string inputDir = std::string(root) + "/dev/input";
  g_free(root);
  // Dropping the last 6 characters ("/input") creates the dev folder first; mkdir errors, such as
  // a folder that already exists, are ignored.
  mkdir((inputDir.substr(0, inputDir.size() - 6)).c_str(), 0755);
  mkdir(inputDir.c_str(), 0755);
  const std::string link = inputDir + "/event0";
  // A link left by an earlier instance would make symlink fail.
  unlink(link.c_str());
  Check(symlink(slaveName.c_str(), link.c_str()) == 0, "node link");
}

FakeKeyboard::~FakeKeyboard() {
  // Handlers are disconnected first, so no callback reaches this object while its members are
  // released.
  g_signal_handlers_disconnect_by_data(handler_, this);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  g_object_unref(handler_);
  g_object_unref(testbed_);
}

void FakeKeyboard::Type(const std::vector<Key>& keys) {
  std::lock_guard lock(mutex_);
  // Each key is followed by a SYN_REPORT with the same time stamp.
  for (const Key& k : keys) {
    queue_.push_back(Event(EV_KEY, k.code, k.value, k.ms));
    queue_.push_back(Event(EV_SYN, SYN_REPORT, 0, k.ms));
  }
  // Only one byte is written per batch: while signalled_ is set the byte is already on the pty,
  // and it is taken back only when the queue empties. An empty call on an empty queue writes
  // nothing.
  if (!signalled_ && !queue_.empty()) {
    const char byte = 1;
    Check(write(master_, &byte, 1) == 1, "signal byte");
    signalled_ = true;
  }
}

bool FakeKeyboard::grabbed() const {
  std::lock_guard lock(mutex_);
  // The last recorded grab call decides, so [1, 0] means released.
  return !grabCalls_.empty() && grabCalls_.back() == 1;
}

std::vector<int> FakeKeyboard::grabCalls() const {
  std::lock_guard lock(mutex_);
  return grabCalls_;
}

bool FakeKeyboard::WaitGrabbed(bool held, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Woken by the notify in HandleIoctl after every grab request, whether or not it succeeded.
  return cv_.wait_for(lock, limit, [&] { return (!grabCalls_.empty() && grabCalls_.back() == 1) == held; });
}

gboolean FakeKeyboard::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  static_cast<FakeKeyboard*>(self)->HandleIoctl(client);
  return TRUE;
}

void FakeKeyboard::HandleIoctl(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  // Only requests of the evdev type letter are answered; any other ioctl fails with ENOTTY.
  if (_IOC_TYPE(request) != 'E') {
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return;
  }
  const size_t size = _IOC_SIZE(request);
  const unsigned nr = _IOC_NR(request);
  // Compared by number only, because these requests carry the caller's buffer length in their size
  // field, and that length differs from caller to caller.
  if (nr == _IOC_NR(EVIOCGBIT(EV_KEY, 0))) {
    // The keys of a plain keyboard: Esc up to the keypad.
    AnswerPointer(client, size, [](guint8* p, size_t n) {
      std::memset(p, 0, n);
      // Sets bit code % 8 of byte code / 8 for each code in the range, stopping where the caller's
      // buffer ends.
      for (unsigned code = KEY_ESC; code <= KEY_KPDOT && code / 8 < n; ++code) p[code / 8] |= 1 << (code % 8);
      return static_cast<long>(n);
    });
  } else if (nr == _IOC_NR(EVIOCGKEY(0))) {
    AnswerPointer(client, size, [](guint8* p, size_t n) {
      std::memset(p, 0, n);  // no key held
      return static_cast<long>(n);
    });
  } else if (request == EVIOCGRAB) {
    // The argument is the value itself, as the kernel takes it.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    unsigned long value = 0;
    // Copies at most sizeof(unsigned long) bytes, so a shorter argument is not overread.
    std::memcpy(&value, arg->data, std::min<size_t>(sizeof value, static_cast<size_t>(arg->data_len)));
    std::lock_guard lock(mutex_);
    const bool held = !grabCalls_.empty() && grabCalls_.back() == 1;
    // A second grab while held fails with EBUSY, and a release while not held fails with EINVAL;
    // neither is recorded in grabCalls_.
    if (value != 0 && held) {
      umockdev_ioctl_client_complete(client, -1, EBUSY);
    } else if (value == 0 && !held) {
      umockdev_ioctl_client_complete(client, -1, EINVAL);
    } else {
      grabCalls_.push_back(value != 0 ? 1 : 0);
      umockdev_ioctl_client_complete(client, 0, 0);
    }
    cv_.notify_all();
  } else if (request == EVIOCSCLOCKID) {
    // Accepted without storing the clock choice.
    umockdev_ioctl_client_complete(client, 0, 0);
  } else {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
  }
}

gboolean FakeKeyboard::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  auto* fake = static_cast<FakeKeyboard*>(self);
  // The queue is read under the same mutex that Type holds while adding to it.
  std::lock_guard lock(fake->mutex_);
  fake->ServeLocked(client);
  return TRUE;
}

void FakeKeyboard::ServeLocked(UMockdevIoctlClient* client) {
  if (queue_.empty()) {
    // Readers open the node without blocking.
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // Only whole events are copied. With room for 10 events and 4 queued, all 4 go out; with 24
  // queued, 10 go out, and 14 stay queued along with the byte.
  const size_t room = static_cast<size_t>(arg->data_len) / sizeof(input_event);
  const size_t n = std::min(room, queue_.size());
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(arg->data + i * sizeof(input_event), &queue_.front(), sizeof(input_event));
    queue_.pop_front();
  }
  if (queue_.empty()) DrainSignalLocked();
  // The result is the byte count of the copied events.
  umockdev_ioctl_client_complete(client, static_cast<long>(n * sizeof(input_event)), 0);
}

void FakeKeyboard::DrainSignalLocked() {
  if (!signalled_) return;
  // The byte may still be on its way to the slave: wait until it is taken,
  // or a later poll would see input that is not there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    char byte;
    if (read(slave_, &byte, 1) == 1) break;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "fake keyboard: the readiness byte never reached the node\n");
      std::abort();
    }
    pollfd fd{slave_, POLLIN, 0};
    // Waits up to 100 ms for the byte before trying again.
    poll(&fd, 1, 100);
  }
  signalled_ = false;
}

}  // namespace pelmora::testing
