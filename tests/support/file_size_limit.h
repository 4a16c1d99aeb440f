#pragma once
// A full disk a test can make without root: while it lives, no file of this process grows past
// `bytes` (a write that would is cut short, then fails), as on a file system with no room left.
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace brask_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(size_t bytes) {
    previousSignal_ = signal(SIGXFSZ, SIG_IGN);  // the failed write reports EFBIG instead
    getrlimit(RLIMIT_FSIZE, &previous_);
    Set(bytes);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previousSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  void Set(size_t bytes) {
    rlimit l = previous_;
    l.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &l);
  }

 private:
  rlimit previous_{};
  sighandler_t previousSignal_ = SIG_DFL;
};

}  // namespace brask_test
