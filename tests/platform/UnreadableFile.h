#pragma once
// A file that the code under test cannot read for want of permission, and a
// child process to run that code in: as another user when the tests run as
// root, who reads every file.
//
// Owned by the child, the file can be made readable again with Allow, which
// changes neither its time nor its size, as when a user mends the
// permissions of a file the program already tried to read. Owned by someone
// else it is private to that owner, as a file of another user is; the child
// may still make files of its own beside it.
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TUnreadableFile {
public:
    enum TOwner { ChildOwns, OtherOwns };
    // Folder holds Path; it is opened to the child.
    TUnreadableFile(const std::string& Folder, std::string Path, TOwner Owner = ChildOwns)
        : path_(std::move(Path))
    {
        ::chmod(Folder.c_str(), 0777);
        const bool root = ::getuid() == 0;
        if (Owner == ChildOwns && root && ::chown(path_.c_str(), kOther, kOther) != 0)
            path_.clear();
        ::chmod(path_.c_str(), Owner == ChildOwns ? 0200 : root ? 0600 : 0);
    }
    ~TUnreadableFile() { ::chmod(path_.c_str(), 0644); }
    TUnreadableFile(const TUnreadableFile&) = delete;
    TUnreadableFile& operator=(const TUnreadableFile&) = delete;

    // In the child, for a file it owns: the file reads again.
    void Allow() const { ::chmod(path_.c_str(), 0600); }

    // Body's exit code in the child (97 when the file could not be set up,
    // 98 when the child could not change its user, 99 when Body threw).
    int Run(const std::function<int()>& Body) const
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int rc = 97;
            if (path_.empty())
                ::_exit(rc);
            rc = 98;
            if (::getuid() != 0 ||
                (::setgroups(0, nullptr) == 0 && ::setgid(kOther) == 0 && ::setuid(kOther) == 0)) {
                try {
                    rc = Body();
                } catch (...) {
                    rc = 99;
                }
            }
            ::_exit(rc);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    static constexpr uid_t kOther = 65534;
    std::string path_;
};
