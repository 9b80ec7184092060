// Output of quarn-run: a buffered writer, to standard output or to a file replaced whole.
#include "Output.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace qrun {

namespace {

// The temporary file being written, removed if the program is interrupted: a big output
// takes seconds, and Ctrl-C should not leave a hidden file behind.
char pendingFile[4096];
// The process that made it: a child (the SVG drawing) must not remove its parent's file.
pid_t pendingOwner = -1;
// The child drawing the output (startHelperProcess), 0 when there is none: a signal that
// ends this process ends it too, rather than leaving it to run on alone.
volatile std::sig_atomic_t helperProcess = 0;

void removePendingFile(int signal) {
  if (helperProcess > 0)
    ::kill(helperProcess, SIGKILL);
  if (pendingFile[0] != '\0' && ::getpid() == pendingOwner)
    ::unlink(pendingFile);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  ::raise(signal); // delivered with the default action once this handler returns
}

/// A library that gives up with exit() (Graphviz, when its memory runs out) still leaves no
/// temporary file; on every other way out the file is renamed or removed before this runs.
void removePendingFileAtExit() {
  if (pendingFile[0] != '\0' && ::getpid() == pendingOwner)
    ::unlink(pendingFile);
}

/// Takes over every signal whose default action ends the program (SIGKILL and SIGSTOP
/// cannot be caught), but only where that default is still in force: a signal ignored by
/// the caller (nohup) stays ignored, and one with a handler of its own (a sanitizer's)
/// keeps it.
void catchTerminatingSignals() {
  static bool done = false;
  if (done)
    return;
  done = true;
  std::atexit(removePendingFileAtExit);
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
                              SIGSYS,  SIGIO,   SIGSTKFLT, SIGPWR};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    signals.push_back(signal);
  for (const int signal : signals) {
    struct sigaction current;
    if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action = {};
    action.sa_handler = removePendingFile;
    sigfillset(&action.sa_mask); // no second handler while the first removes the file
    ::sigaction(signal, &action, nullptr);
  }
}

void setPendingFile(const std::string &path) {
  if (path.size() >= sizeof pendingFile)
    return; // too long to keep: it is then left behind on an interrupt
  std::memcpy(pendingFile, path.c_str(), path.size() + 1);
  pendingOwner = ::getpid();
  catchTerminatingSignals();
}

void clearPendingFile() {
  pendingFile[0] = '\0';
}

/// Whether path names a descriptor (/dev/std*, /dev/fd, /proc/self/fd), which is written
/// in place whatever it is open on.
bool namesADescriptor(const std::string &path) {
  for (const char *prefix : {"/dev/std", "/dev/fd/", "/proc/self/fd/"})
    if (path.rfind(prefix, 0) == 0)
      return true;
  return false;
}

/// The folder part of path with its slash, empty for a name alone.
std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

/// The file that opening path writes: path with the symlinks of its last part followed, so
/// that the file is replaced and the link stays (as cp and sort -o write through a link); a
/// link to nothing gives the file that opening it would create. False with errno ELOOP for
/// a chain longer than the kernel follows.
bool followLinks(const std::string &path, std::string &file) {
  file = path;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (namesADescriptor(file) || ::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return true;
    if (hops == 40) {
      errno = ELOOP;
      return false;
    }
    std::string target(std::max<size_t>(size_t(info.st_size) + 1, 256), '\0');
    ssize_t length;
    while ((length = ::readlink(file.c_str(), target.data(), target.size())) >= 0 &&
           size_t(length) == target.size())
      target.resize(target.size() * 2);
    if (length <= 0)
      return true; // gone meanwhile: what opens it says what is wrong
    target.resize(size_t(length));
    file = target[0] == '/' ? target : folderOf(file) + target;
  }
}

/// Whether the sticky bit of folder (as on /tmp) keeps this process from renaming over
/// file: there only the file's owner, the folder's owner and root may.
bool stickyForbids(const std::string &folder, const struct stat &file) {
  struct stat info;
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || (info.st_mode & S_ISVTX) == 0)
    return false;
  const uid_t self = ::geteuid();
  return self != 0 && file.st_uid != self && info.st_uid != self;
}

/// The hidden name of the temporary file for base in folder: ".BASE.XXXXXX", with BASE cut
/// (at a character of UTF-8) so that the name stays within the folder's limit.
std::string temporaryPattern(const std::string &folder, const std::string &base) {
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0)
    limit = NAME_MAX;
  const size_t room = limit > 8 ? size_t(limit) - 8 : 0; // "." and ".XXXXXX"
  size_t cut = std::min(base.size(), room);
  while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
    --cut;
  return folder + "." + base.substr(0, cut) + ".XXXXXX";
}

} // namespace

pid_t startHelperProcess() {
  catchTerminatingSignals();
  const pid_t parent = ::getpid();
  // No signal between the fork and the child's id being kept for the handlers.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t child = ::fork();
  if (child == 0) {
    // If the parent died before this, the child is already another's: it ends at once.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
      ::_exit(1);
  } else if (child > 0) {
    helperProcess = child;
  }
  const int forked = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = forked;
  return child;
}

int waitForHelperProcess(pid_t child) {
  // Waited for without reaping it, so that a handler never kills a process that has since
  // taken over its id.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  helperProcess = 0;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return status;
}

bool Sink::flush() {
  if (errorNumber != 0) {
    text.clear();
    return false;
  }
  const char *data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      errorNumber = errno;
      break;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  text.clear();
  return errorNumber == 0;
}

OutputTarget::~OutputTarget() {
  if (fd >= 0)
    ::close(fd);
  if (!temporary.empty()) {
    ::unlink(temporary.c_str());
    clearPendingFile();
  }
}

bool OutputTarget::open(const std::string &target, std::string &error) {
  path = target;
  if (path.empty()) {
    storage = Sink(STDOUT_FILENO);
    return true;
  }
  const auto fail = [&](int number) {
    error = "cannot write " + path + ": " + std::strerror(number);
    return false;
  };
  if (!followLinks(path, file))
    return fail(errno);
  struct stat existing;
  const bool exists = ::stat(file.c_str(), &existing) == 0;
  if (namesADescriptor(file) || (exists && !S_ISREG(existing.st_mode))) {
    inPlace = true; // the text stays in storage until commit()
    return true;
  }
  const std::string folder = folderOf(file);
  // A file that cannot be replaced but may be written is written over, by commit().
  const auto overwrite = [&](int number) {
    fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
      return fail(number != 0 ? number : errno);
    writtenOver = true;
    return true;
  };
  if (exists && stickyForbids(folder, existing))
    return overwrite(0);
  // A hidden name in the same folder, so that the rename stays within one file system.
  const std::string pattern = temporaryPattern(folder, file.substr(folder.size()));
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // No signal between the file's creation and its name being kept for the handlers.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int created = errno;
  if (fd >= 0)
    setPendingFile(name.data());
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0)
    return exists && (created == EACCES || created == EPERM) ? overwrite(created) : fail(created);
  temporary = name.data();
  storage = Sink(fd);
  return true;
}

bool OutputTarget::commit(std::string &error) {
  const auto fail = [&](int number) {
    error = "cannot write " + (path.empty() ? std::string("standard output") : path) + ": " +
            std::strerror(number);
    return false;
  };
  if (inPlace) {
    // As cp and sort -o do: opened only now, so that a failure before this point leaves
    // the target untouched.
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
      return fail(errno);
    Sink out(fd);
    out.text.swap(storage.text);
    const bool written = out.flush();
    const int closed = ::close(fd);
    fd = -1;
    if (!written)
      return fail(out.error());
    return closed == 0 || fail(errno);
  }
  if (writtenOver)
    return writeOver(error);
  if (!storage.flush())
    return fail(storage.error());
  if (path.empty())
    return true;

  mode_t mode;
  struct stat existing;
  if (::stat(file.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
    // As cp -p does: the owner and group where this process may give them, and without the
    // set-id bits that would otherwise pass to its own.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      if (existing.st_uid != ::geteuid())
        mode &= ~mode_t(S_ISUID);
      if (::fchown(fd, uid_t(-1), existing.st_gid) != 0)
        mode &= ~mode_t(S_ISGID);
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
    return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0)
    return fail(errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0)
    return fail(errno);
  clearPendingFile();
  temporary.clear();
  return true;
}

bool OutputTarget::writeOver(std::string &error) {
  std::string &text = storage.text;
  // The file's space is taken before its first byte changes, so that a full disk or a
  // file-size limit (the usual failures) leave it as it was. A signal waits until the
  // write is done.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  int number = 0;
  rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      text.size() > limit.rlim_cur)
    number = EFBIG;
  else if (!text.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(text.size())) != 0 &&
           errno != EOPNOTSUPP && errno != ENOSYS)
    number = errno;
  const off_t size = off_t(text.size());
  if (number == 0) {
    Sink out(fd);
    out.text.swap(text);
    if (!out.flush())
      number = out.error();
    else if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0)
      number = errno;
  }
  if (::close(fd) != 0 && number == 0)
    number = errno;
  fd = -1;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (number == 0)
    return true;
  error = "cannot write " + path + ": " + std::strerror(number);
  return false;
}

} // namespace qrun
