#pragma once
// While one lives, the process can open no further file: every open fails
// with EMFILE, as when a busy program has used up its descriptors. This is
// how tests make an existing file unreadable even when they run as root.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class TNoDescriptors {
public:
    TNoDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit r = saved_;
        r.rlim_cur = rlim_t(lowest);
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    ~TNoDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    TNoDescriptors(const TNoDescriptors&) = delete;
    TNoDescriptors& operator=(const TNoDescriptors&) = delete;

private:
    rlimit saved_{};
};
