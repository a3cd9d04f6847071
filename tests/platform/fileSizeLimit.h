// While it lives, files (and so POSIX regions) cannot grow beyond a few bytes, as on a full or
// restricted system; growing then fails instead of raising SIGXFSZ.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tight = saved_;
        tight.rlim_cur = 100;
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        limited_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool limited() const { return limited_; }

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
    bool limited_ = false;
};
