// publish/acting_notes.cc
#include "publish/acting_notes.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "publish/job_end.h"
#include "publish/job_signals.h"
#include "publish/published_names.h"
#include "publish/temp_files.h"

// Carries a handshake between two processes, each note one packet: a kind byte, a value byte, then
// text. The child's order is ReportTempName, SendReady, WaitForGo, SendDoneAndWait; the parent's
// is WaitForReady, SendGo, WaitForDone, KeepReportedNames. Both sides block in ReceiveNote, and
// the WaitBounds each caller fills in decide what may cut the wait short. Names taken from 'T'
// notes stay recorded for removal until KeepReportedNames releases them.
bool SendNote(int sock, char kind, char value, int fd,
              const std::string& text) {
  // The list makes a two-byte string even when value is 0, so the text starts at byte 2 in every
  // note.
  std::string bytes = {kind, value};
  bytes += text;
  struct iovec iov = {&bytes[0], bytes.size()};
  struct msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t n;
  do {
    // With MSG_NOSIGNAL a closed other end gives an error, and so false, instead of a SIGPIPE that
    // could kill the process.
    n = sendmsg(sock, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

NoteResult ReceiveNote(int sock, Note* note, int* fd,
                       const WaitBounds& bounds) {
  for (;;) {
    struct pollfd p = {sock, POLLIN, 0};
    Waited waited = WaitForJob(&p, 1, bounds);
    if (waited == Waited::Signal) EndBySignal(TakeJobSignal());
    if (waited == Waited::Failed) return NoteResult::Ended;
    if (waited == Waited::Deadline || waited == Waited::Time)
      return NoteResult::TimedOut;
    // A hangup also leaves the loop: notes still queued are read first, and after them recvmsg
    // gives 0, which becomes Ended below.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) break;
  }
  char bytes[PATH_MAX + 2];
  struct iovec iov = {bytes, sizeof bytes};
  struct msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  // Covers the other side's end (0), an error (-1) and a packet too short for kind and value. *fd
  // is not written on this path.
  if (n < 2) return NoteResult::Ended;
  note->kind = bytes[0];
  note->value = bytes[1];
  note->text.assign(bytes + 2, static_cast<size_t>(n) - 2);
  if (fd != nullptr) *fd = -1;
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr;
       c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int got;
    std::memcpy(&got, CMSG_DATA(c), sizeof got);
    // The first descriptor goes to the caller, who then owns it; further ones are closed so that
    // they do not leak.
    if (fd != nullptr && *fd < 0) {
      *fd = got;
    } else {
      close(got);
    }
  }
  return NoteResult::Got;
}

bool ReportTempName(int sock, char index, const std::string& name) {
  return SendNote(sock, 'T', index, -1, name);
}

bool SendReady(int sock, bool warned, int ansiFd) {
  return SendNote(sock, 'R', warned ? 1 : 0, ansiFd);
}

bool WaitForGo(int sock) {
  WaitBounds forGo;
  forGo.deadline = false;
  Note note;
  return ReceiveNote(sock, &note, nullptr, forGo) == NoteResult::Got &&
         note.kind == 'G';
}

void SendDoneAndWait(int sock) {
  SendNote(sock, 'D', 0, -1);
  WaitBounds forEnd;
  forEnd.signals = false;
  forEnd.deadline = false;
  Note note;
  ReceiveNote(sock, &note, nullptr, forEnd);
}

Ready WaitForReady(int sock, const Outputs& outputs, int graceMs) {
  Ready ready;
  WaitBounds forNote;
  forNote.graceMs = graceMs;
  Note note;
  for (;;) {
    ready.result = ReceiveNote(sock, &note, &ready.ansiFd, forNote);
    if (ready.result != NoteResult::Got) return ready;
    if (note.kind == 'R') break;
    if (note.kind != 'T') {
      ready.result = NoteResult::Ended;
      return ready;
    }
    // Through unsigned char a byte of 200 stays 200; a signed char would turn it into a huge
    // index.
    size_t index = static_cast<unsigned char>(note.value);
    const Output* out = index < outputs.size() ? &outputs[index] : nullptr;
    // The name comes from a process running as the user, so it must fit one of that side's outputs
    // and stay in its directory. For last "a.txt", ".a.txt.x1" is recorded; ".b.txt.x1" and
    // ".a.txt./x" are passed over without ending the wait.
    if (out != nullptr && out->side == Side::Acting &&
        note.text.compare(0, out->last.size() + 2, "." + out->last + ".") ==
            0 &&
        note.text.find('/') == std::string::npos) {
      RecordTempName(out->dir, note.text);
      ready.reported.emplace_back(out->dir, note.text);
    }
    // A descriptor that came with a 'T' is dropped, so ansiFd can only be the one sent with 'R'.
    if (ready.ansiFd >= 0) close(ready.ansiFd);
    ready.ansiFd = -1;
  }
  ready.warned = note.value != 0;
  return ready;
}

bool SendGo(int sock) { return SendNote(sock, 'G', 0, -1); }

bool WaitForDone(int sock) {
  WaitBounds forDone;
  forDone.signals = false;
  forDone.deadline = false;
  forDone.ms = 10000;
  Note note;
  return ReceiveNote(sock, &note, nullptr, forDone) == NoteResult::Got &&
         note.kind == 'D';
}

void KeepReportedNames(const Ready& ready) {
  for (const auto& r : ready.reported) KeepTempName(r.first, r.second);
}
